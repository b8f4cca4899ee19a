/*
 * Defines the window's controls as compile-time data: where each one stands, how it starts and
 * which action it triggers. Entries are written as flat Row values, which make() splits into the
 * setup handed to the platform layer and the action kept beside it. The resulting array is checked
 * during compilation to be in Control order, so a control's index is also its position in the
 * table, and is then published as control_table.
 */
#include "ui/control_table.h"

namespace lobeview {

namespace {

using platform::ControlKind;
using A = Action;
using C = Control;

// Short names keep each entry on one line. Result stands for ResultBox, the kind used for
// calculated values; those entries all start disabled, while TextBox entries take user input.
constexpr auto Button = ControlKind::Button;
constexpr auto TextBox = ControlKind::TextBox;
constexpr auto Result = ControlKind::ResultBox;
constexpr auto Label = ControlKind::Label;
constexpr auto Option = ControlKind::OptionButton;
constexpr auto Picture = ControlKind::PictureBox;

// Named values for the two neighbouring bools of an entry. The compiler cannot tell them apart:
// `hidden, enabled` written as `enabled, hidden` still compiles, but gives a control that is shown
// and disabled.
constexpr bool shown = true;
constexpr bool hidden = false;
constexpr bool enabled = true;
constexpr bool disabled = false;

// Entries fill this struct by position, so reordering members changes the meaning of every entry,
// and silently where neighbours share a type, as the four measures do.
struct Row {
  Control id;
  const char* name;  // the toolkit's object name
  ControlKind kind;
  // For boxes this is the starting text, such as "0.3" in mass_ratio_box or "0.00000" in the
  // result boxes.
  const char* caption;
  // At 15 twips a pixel, a left of 1800 is pixel 120. Step buttons overlap their neighbours by one
  // pixel on purpose of layout: mass_ratio_box ends at 1800 + 735 = 2535, while mass_ratio_down
  // starts at 2520.
  int left, top, width, height;  // twips
  bool shown;
  bool enabled;
  // Position in the focus chain, independent of the entry's place in the table: mass_ratio_label
  // comes first but has tab 2, while mass_ratio_box has 0. The values run from 0 to 53 without
  // repeats, and a new control needs one of its own.
  int tab;
  // Empty for labels only. It has to distinguish controls whose captions are alike, such as the
  // two "Calculation" buttons and the many "-" and "+" buttons.
  const char* accessible_name;
  // All step buttons share Action::step, so the action alone does not say which box to change or
  // in which direction; the control's id is needed as well.
  Action action;
  // Last and defaulted so that entries can leave it out. Only semi_star2_fills sets it, which
  // agrees with semi_side2_box starting disabled; changing the initial choice means changing both
  // option entries and both side boxes.
  bool selected = false;
};

// Being constexpr lets the whole table be built and its order verified during compilation.
constexpr ControlRow make(const Row& r) {
  // The setup takes `selected` before `tab`, unlike Row, where it comes last. Its final member is
  // only a flag saying whether the control has an action; the action itself stays outside the
  // setup, in the surrounding ControlRow.
  return {r.id,
          {r.name, r.kind, r.caption, r.left, r.top, r.width, r.height, r.shown, r.enabled,
           r.selected, r.tab, r.accessible_name, r.action != Action::none},
          r.action};
}

// clang-format off
constexpr std::array<ControlRow, control_count> rows = {
  // top input row
  make({C::mass_ratio_label, "mass_ratio_label", Label, "mass ratio", 480, 120, 1215, 255, shown, enabled, 2, "", A::none}),
  make({C::mass_ratio_box, "mass_ratio_box", TextBox, "0.3", 1800, 120, 735, 405, shown, enabled, 0, "mass ratio", A::mass_ratio_edited}),
  make({C::mass_ratio_down, "mass_ratio_down", Button, "-", 2520, 120, 255, 375, shown, enabled, 52, "decrease mass ratio", A::step}),
  make({C::mass_ratio_up, "mass_ratio_up", Button, "+", 2760, 120, 255, 375, shown, enabled, 53, "increase mass ratio", A::step}),
  make({C::calculate, "calculate", Button, "Calculation", 3360, 120, 1335, 375, shown, enabled, 1, "Calculation", A::calculate}),
  // result grid
  make({C::l1_label, "l1_label", Label, "L1", 120, 600, 375, 375, shown, enabled, 3, "", A::none}),
  make({C::l1_box, "l1_box", Result, "0.00000", 480, 600, 1215, 405, shown, disabled, 4, "L1", A::none}),
  make({C::omega_inner_label, "omega_inner_label", Label, "omega inner", 1920, 600, 1335, 375, shown, enabled, 5, "", A::none}),
  make({C::omega_inner_box, "omega_inner_box", Result, "0.00000", 3360, 600, 1335, 405, shown, disabled, 6, "omega inner", A::none}),
  make({C::l2_label, "l2_label", Label, "L2", 120, 1200, 375, 375, shown, enabled, 7, "", A::none}),
  make({C::l2_box, "l2_box", Result, "0.00000", 480, 1200, 1215, 405, shown, disabled, 8, "L2", A::none}),
  make({C::omega_outer_label, "omega_outer_label", Label, "omega outer", 1920, 1200, 1455, 375, shown, enabled, 9, "", A::none}),
  make({C::omega_outer_box, "omega_outer_box", Result, "0.00000", 3360, 1200, 1335, 405, shown, disabled, 10, "omega outer", A::none}),
  make({C::star1_label, "star1_label", Label, "star1", 5760, 120, 615, 375, shown, enabled, 11, "", A::none}),
  make({C::star2_label, "star2_label", Label, "star2", 7080, 120, 615, 375, shown, enabled, 12, "", A::none}),
  make({C::back_label, "back_label", Label, "back", 5040, 480, 735, 375, shown, enabled, 13, "", A::none}),
  make({C::side_label, "side_label", Label, "side", 5040, 840, 735, 375, shown, enabled, 14, "", A::none}),
  make({C::pole_label, "pole_label", Label, "pole", 5040, 1200, 735, 375, shown, enabled, 15, "", A::none}),
  make({C::star1_back_box, "star1_back_box", Result, "0.00000", 5640, 480, 975, 405, shown, disabled, 16, "star1 back", A::none}),
  make({C::star1_side_box, "star1_side_box", Result, "0.00000", 5640, 840, 975, 405, shown, disabled, 17, "star1 side", A::none}),
  make({C::star1_pole_box, "star1_pole_box", Result, "0.00000", 5640, 1200, 975, 405, shown, disabled, 18, "star1 pole", A::none}),
  make({C::star2_back_box, "star2_back_box", Result, "0.00000", 6840, 480, 975, 405, shown, disabled, 19, "star2 back", A::none}),
  make({C::star2_side_box, "star2_side_box", Result, "0.00000", 6840, 840, 975, 405, shown, disabled, 20, "star2 side", A::none}),
  make({C::star2_pole_box, "star2_pole_box", Result, "0.00000", 6840, 1200, 975, 405, shown, disabled, 21, "star2 pole", A::none}),
  // plot area
  make({C::plot, "plot", Picture, "", 0, 1680, 8000, 4000, shown, enabled, 22, "cross-section plot", A::none}),
  // configuration buttons
  make({C::detached_button, "detached_button", Button, "detached", 120, 5760, 1695, 375, hidden, enabled, 23, "detached", A::open_detached_panel}),
  make({C::semi_button, "semi_button", Button, "semi detach", 3120, 5760, 1695, 375, hidden, enabled, 24, "semi detach", A::open_semi_panel}),
  make({C::contact_button, "contact_button", Button, "contact", 6240, 5760, 1695, 375, hidden, enabled, 25, "contact", A::open_contact_panel}),
  // second-stage panel: detached
  make({C::detached_side_label, "detached_side_label", Label, "side", 960, 6360, 615, 375, hidden, enabled, 26, "", A::none}),
  make({C::detached_star1_label, "detached_star1_label", Label, "star1", 240, 6720, 615, 375, hidden, enabled, 27, "", A::none}),
  make({C::detached_star2_label, "detached_star2_label", Label, "star2", 240, 7320, 615, 375, hidden, enabled, 28, "", A::none}),
  make({C::detached_side1_box, "detached_side1_box", TextBox, "0.20", 840, 6720, 975, 405, hidden, enabled, 29, "detached star1 side", A::none}),
  make({C::detached_side2_box, "detached_side2_box", TextBox, "0.30", 840, 7320, 975, 405, hidden, enabled, 30, "detached star2 side", A::none}),
  make({C::detached_side1_down, "detached_side1_down", Button, "-", 1800, 6720, 255, 375, hidden, enabled, 42, "decrease detached star1 side", A::step}),
  make({C::detached_side1_up, "detached_side1_up", Button, "+", 2040, 6720, 255, 375, hidden, enabled, 43, "increase detached star1 side", A::step}),
  make({C::detached_side2_down, "detached_side2_down", Button, "-", 1800, 7320, 255, 375, hidden, enabled, 44, "decrease detached star2 side", A::step}),
  make({C::detached_side2_up, "detached_side2_up", Button, "+", 2040, 7320, 255, 375, hidden, enabled, 45, "increase detached star2 side", A::step}),
  // second-stage panel: semi-detached
  make({C::semi_fill_label, "semi_fill_label", Label, "fill", 3600, 6360, 375, 375, hidden, enabled, 31, "", A::none}),
  make({C::semi_side_label, "semi_side_label", Label, "side", 4200, 6360, 615, 375, hidden, enabled, 32, "", A::none}),
  make({C::semi_star1_label, "semi_star1_label", Label, "star1", 2880, 6720, 735, 375, hidden, enabled, 33, "", A::none}),
  make({C::semi_star2_label, "semi_star2_label", Label, "star2", 2880, 7320, 735, 375, hidden, enabled, 34, "", A::none}),
  make({C::semi_star1_fills, "semi_star1_fills", Option, "", 3600, 6720, 255, 375, hidden, enabled, 35, "star1 fills its Roche lobe", A::star1_fills}),
  make({C::semi_star2_fills, "semi_star2_fills", Option, "", 3600, 7320, 255, 375, hidden, enabled, 36, "star2 fills its Roche lobe", A::star2_fills, true}),
  make({C::semi_side1_box, "semi_side1_box", TextBox, "0.20", 4080, 6720, 975, 405, hidden, enabled, 37, "semi detach star1 side", A::none}),
  make({C::semi_side2_box, "semi_side2_box", TextBox, "0.30", 4080, 7320, 975, 405, hidden, disabled, 38, "semi detach star2 side", A::none}),
  make({C::semi_side1_down, "semi_side1_down", Button, "-", 5040, 6720, 255, 375, hidden, enabled, 46, "decrease semi detach star1 side", A::step}),
  make({C::semi_side1_up, "semi_side1_up", Button, "+", 5280, 6720, 255, 375, hidden, enabled, 47, "increase semi detach star1 side", A::step}),
  make({C::semi_side2_down, "semi_side2_down", Button, "-", 5040, 7320, 255, 375, hidden, enabled, 48, "decrease semi detach star2 side", A::step}),
  make({C::semi_side2_up, "semi_side2_up", Button, "+", 5280, 7320, 255, 375, hidden, enabled, 49, "increase semi detach star2 side", A::step}),
  // second-stage panel: contact and the calculation of the star surfaces
  make({C::fill_out_label, "fill_out_label", Label, "fill out", 6240, 6360, 855, 375, hidden, enabled, 39, "", A::none}),
  make({C::fill_out_box, "fill_out_box", TextBox, "0.0", 6240, 6720, 975, 405, hidden, enabled, 40, "fill out", A::none}),
  make({C::fill_out_down, "fill_out_down", Button, "-", 7200, 6720, 255, 375, hidden, enabled, 50, "decrease fill out", A::step}),
  make({C::fill_out_up, "fill_out_up", Button, "+", 7440, 6720, 255, 375, hidden, enabled, 51, "increase fill out", A::step}),
  make({C::calculate_stars, "calculate_stars", Button, "Calculation", 6240, 7320, 1695, 375, hidden, enabled, 41, "Calculation of the star surfaces", A::calculate_stars}),
};
// clang-format on

constexpr bool in_control_order(const std::array<ControlRow, control_count>& table) {
  // Compares each entry's id with its position. Swapping the first two entries would put
  // mass_ratio_box, index 1, at position 0 and return false; leaving out an entry in the middle
  // shifts all later ones and fails in the same way.
  for (int i = 0; i < control_count; ++i) {
    if (index_of(table[static_cast<std::size_t>(i)].id) != i) return false;
  }
  return true;
}
// Code that indexes the table by control would otherwise pick up a neighbour's setup with no
// error, so a misplaced entry stops the build instead.
static_assert(in_control_order(rows), "rows must follow the order of Control");

}  // namespace

// A copy of a compile-time constant, so it is initialised before any dynamic initialisation runs
// and can be read from other static initialisers.
const std::array<ControlRow, control_count> control_table = rows;

}  // namespace lobeview
