#include "ui/form1.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/roche.h"
#include "plot/roche_plot.h"
#include "text/number_text.h"
#include "ui/control_table.h"
#include "ui/icon.h"

namespace lobeview {

namespace {

using C = Control;

std::vector<platform::ControlSetup> control_setups() {
  std::vector<platform::ControlSetup> setups;
  setups.reserve(control_table.size());
  for (const ControlRow& row : control_table) {
    setups.push_back(row.setup);
    setups.back().has_handler = row.handler != nullptr;
  }
  return setups;
}

// The second-stage panel, in the order it is hidden.
constexpr std::array second_stage_panel = {
    C::Label11,   C::Label12,   C::Label13,   C::Label14,   C::Label15,   C::Label16,  C::Label17,
    C::Label18,   C::Text12,    C::Text13,    C::Text14,    C::Text15,    C::Text16,   C::Option1,
    C::Option2,   C::Command5,  C::Command6,  C::Command7,  C::Command8,  C::Command9, C::Command10,
    C::Command11, C::Command12, C::Command13, C::Command14, C::Command15,
};

constexpr char mass_ratio_refusal[] =
    "The mass ratio must be a number from 1E-11 to 0.999; larger values are taken as 0.999.";

// A limit of a stepper: a constant or one of the model's limit fields.
struct Bound {
  double constant;
  double RocheModel::*field = nullptr;
  double value(const RocheModel& m) const { return field != nullptr ? m.*field : constant; }
};

constexpr Bound side1_max{0.0, &RocheModel::side1_max};
constexpr Bound side2_max{0.0, &RocheModel::side2_max};

// Which side a stepper's limit holds; the words are strict except where marked.
enum class LimitTest { Below, AtOrBelow, Above };

// One "-" or "+" button: which box and field it steps, by how much, and the one limit it holds.
struct StepperRow {
  Control button;
  Control box;
  double RocheModel::*field;
  double step;
  LimitTest test;
  Bound limit;
  Bound value_then_set;
  int decimals;
  bool closes_second_stage;
};

constexpr double RocheModel::*side1 = &RocheModel::side1;
constexpr double RocheModel::*side2 = &RocheModel::side2;
constexpr double RocheModel::*fill_out = &RocheModel::fill_out;
constexpr double RocheModel::*mass_ratio = &RocheModel::mass_ratio;
constexpr auto below = LimitTest::Below;
constexpr auto above = LimitTest::Above;

// clang-format off
constexpr StepperRow steppers[] = {
    {C::Command6,  C::Text12, side1,      -0.001, below, {0.001}, {0.001}, 3, false},
    {C::Command7,  C::Text12, side1,      +0.001, above, side1_max, side1_max, 3, false},
    {C::Command8,  C::Text13, side2,      -0.001, below, {0.001}, {0.001}, 3, false},
    {C::Command9,  C::Text13, side2,      +0.001, above, side2_max, side2_max, 3, false},
    {C::Command10, C::Text14, side1,      -0.001, below, {0.001}, {0.001}, 3, false},
    {C::Command11, C::Text14, side1,      +0.001, above, side1_max, side1_max, 3, false},
    {C::Command12, C::Text15, side2,      -0.001, below, {0.001}, {0.001}, 3, false},
    {C::Command13, C::Text15, side2,      +0.001, above, side2_max, side2_max, 3, false},
    {C::Command14, C::Text16, fill_out,   -0.01,  below, {0.0}, {0.0}, 2, false},
    {C::Command15, C::Text16, fill_out,   +0.01,  above, {1.0}, {1.0}, 2, false},
    // Zero itself is replaced too, and by 0.01 rather than by the limit.
    {C::Command16, C::Text1,  mass_ratio, -0.01,  LimitTest::AtOrBelow, {0.0}, {0.01}, 2, true},
    {C::Command17, C::Text1,  mass_ratio, +0.01,  above, {max_mass_ratio}, {max_mass_ratio}, 2, true},
};
// clang-format on

bool limit_applies(LimitTest test, double value, double limit) {
  switch (test) {
    case LimitTest::Below:
      return value < limit;
    case LimitTest::AtOrBelow:
      return value <= limit;
    case LimitTest::Above:
      return value > limit;
  }
  return false;
}

// A side radius held under its limit. The limit bounds the magnitude: the potential is symmetric
// in y, so a negative radius acts as its magnitude and must not escape the limit.
struct SideInput {
  double value;
  bool capped;
};

SideInput capped_side(double typed, double limit) {
  if (std::fabs(typed) > limit) return {limit, true};
  return {typed, false};
}

std::string side_refusal(int star, double limit) {
  std::string text = "The star" + std::to_string(star) +
                     " side radius must be greater than 0 and at most " + format_number(limit, 3) +
                     ", the side radius of its Roche lobe.";
  if (limit <= 0.0) text += " At this mass ratio that lobe is too small to measure.";
  return text;
}

}  // namespace

Form1::Form1()
    : window_(form1_setup, control_setups(), lobe_icon(),
              [this](int control) { on_event(control); }) {}

void Form1::on_event(int control) {
  const auto handler = control_table[static_cast<std::size_t>(control)].handler;
  if (handler != nullptr) (this->*handler)();
}

void Form1::start() {
  Form_Load();
  const platform::TwipRect designed = window_.outer_geometry();
  window_.show();
  // The toolkit learns the size of the border and title bar only once the window is shown.
  const platform::TwipRect shown = window_.outer_geometry();
  if (shown.width != designed.width || shown.height != designed.height) Form_Load();
  window_.set_focus(index_of(C::Text1));
}

void Form1::show(std::initializer_list<Control> controls) {
  for (Control c : controls) window_.set_visible(index_of(c), true);
}

void Form1::hide(std::initializer_list<Control> controls) {
  for (Control c : controls) window_.set_visible(index_of(c), false);
}

void Form1::hide_second_stage() {
  for (Control c : second_stage_panel) window_.set_visible(index_of(c), false);
}

double Form1::read_box(Control box) const {
  return read_number(window_.text(index_of(box)));
}

void Form1::write_box(Control box, double value, int decimals) {
  window_.set_text(index_of(box), format_number(value, decimals));
}

void Form1::write_extents() {
  write_box(C::Text6, model_.back1, 3);
  write_box(C::Text7, model_.side1, 3);
  write_box(C::Text8, model_.pole1, 3);
  write_box(C::Text9, model_.back2, 3);
  write_box(C::Text10, model_.side2, 3);
  write_box(C::Text11, model_.pole2, 3);
}

void Form1::Form_Load() {
  // Single precision and unrounded; only the move itself comes down to whole pixels.
  const platform::TwipRect outer = window_.outer_geometry();
  const float left = (window_.screen_width() - outer.width) / 2.0F;
  const float top = (window_.screen_height() - outer.height) / 2.0F;
  window_.move_to(left, top);
}

void Form1::Command1_Click() {
  const double typed = read_box(C::Text1);
  const bool clamp = typed > max_mass_ratio;
  // Below the domain the L1 march would reach star 2's centre: refuse and keep everything.
  if (!in_mass_ratio_domain(clamp ? max_mass_ratio : typed)) {
    text1_change();
    window_.refuse(index_of(C::Text1), mass_ratio_refusal);
    return;
  }
  window_.clear_refusal(index_of(C::Text1));

  window_.set_busy_pointer(true);
  show({C::Command2, C::Command3, C::Command4});
  hide_second_stage();
  model_.mass_ratio = typed;
  if (clamp) {
    model_.mass_ratio = max_mass_ratio;
    window_.set_text(index_of(C::Text1), "0.999");
    // The rewrite closed the second stage; box, model and results now agree on 0.999.
    show({C::Command2, C::Command3, C::Command4});
  }
  critical_points(model_);
  write_box(C::Text2, model_.x_l1, 3);
  write_box(C::Text3, model_.omega_inner, 5);
  write_box(C::Text4, model_.x_l2, 3);
  write_box(C::Text5, model_.omega_outer, 5);
  model_.fill_out = 0.0;
  contact(model_);
  write_extents();
  model_.side1_max = round3(model_.side1);
  model_.side2_max = round3(model_.side2);
  write_box(C::Text12, model_.side1, 3);
  write_box(C::Text13, model_.side2, 3);
  write_box(C::Text14, model_.side1, 3);
  write_box(C::Text15, model_.side2, 3);
  window_.set_busy_pointer(false);
  roche_draw(model_, window_.picture(index_of(C::Picture1)));
}

void Form1::text1_change() {
  hide({C::Command2, C::Command3, C::Command4});
  hide_second_stage();
  // A refusal explained the text that has just been replaced.
  window_.clear_refusal(index_of(C::Text1));
}

void Form1::Command2_Click() {
  show({C::Label11, C::Label12, C::Label13});
  hide({C::Label14, C::Label15, C::Label16, C::Label17, C::Label18});
  show({C::Text12, C::Text13});
  hide({C::Text14, C::Text15, C::Text16});
  hide({C::Option1, C::Option2});
  show({C::Command5, C::Command6, C::Command7, C::Command8, C::Command9});
  hide({C::Command10, C::Command11, C::Command12, C::Command13, C::Command14, C::Command15});
  window_.set_focus(index_of(C::Text12));
  model_.config_mode = ConfigMode::Detached;
}

void Form1::Command3_Click() {
  hide({C::Label11, C::Label12, C::Label13});
  show({C::Label14, C::Label15, C::Label16, C::Label17});
  hide({C::Label18});
  hide({C::Text12, C::Text13});
  show({C::Text14, C::Text15});
  hide({C::Text16});
  show({C::Option1, C::Option2});
  show({C::Command5});
  hide({C::Command6, C::Command7, C::Command8, C::Command9});
  show({C::Command10, C::Command11});
  hide({C::Command12, C::Command13, C::Command14, C::Command15});
  window_.set_selected(index_of(C::Option2), true);
  window_.set_selected(index_of(C::Option1), false);
  window_.set_enabled(index_of(C::Text14), true);
  window_.set_enabled(index_of(C::Text15), false);
  write_box(C::Text14, model_.side1_max, 3);
  write_box(C::Text15, model_.side2_max, 3);
  window_.set_focus(index_of(C::Text14));
  model_.config_mode = ConfigMode::SemiDetached;
}

void Form1::Command4_Click() {
  hide({C::Label11, C::Label12, C::Label13, C::Label14, C::Label15, C::Label16, C::Label17});
  show({C::Label18});
  hide({C::Text12, C::Text13, C::Text14, C::Text15});
  show({C::Text16});
  hide({C::Option1, C::Option2});
  show({C::Command5});
  hide({C::Command6, C::Command7, C::Command8, C::Command9, C::Command10, C::Command11,
        C::Command12, C::Command13});
  show({C::Command14, C::Command15});
  window_.set_focus(index_of(C::Text16));
  model_.config_mode = ConfigMode::Contact;
}

void Form1::Option1_Click() {
  window_.set_selected(index_of(C::Option1), true);
  window_.set_selected(index_of(C::Option2), false);
  window_.set_enabled(index_of(C::Text14), false);
  window_.set_enabled(index_of(C::Text15), true);
  hide({C::Command10, C::Command11});
  show({C::Command12, C::Command13});
  write_box(C::Text14, model_.side1_max, 3);
  window_.set_focus(index_of(C::Text15));
}

void Form1::Option2_Click() {
  window_.set_selected(index_of(C::Option2), true);
  window_.set_selected(index_of(C::Option1), false);
  window_.set_enabled(index_of(C::Text14), true);
  window_.set_enabled(index_of(C::Text15), false);
  show({C::Command10, C::Command11});
  hide({C::Command12, C::Command13});
  write_box(C::Text15, model_.side2_max, 3);
  window_.set_focus(index_of(C::Text14));
}

void Form1::Command5_Click() {
  if (model_.config_mode == ConfigMode::Contact) {
    model_.fill_out = read_box(C::Text16);
    if (model_.fill_out > 1.0) {
      model_.fill_out = 1.0;
      window_.set_text(index_of(C::Text16), "1.0");
    }
    contact(model_);
    write_extents();
    draw_stars();
    return;
  }

  const bool semi = model_.config_mode == ConfigMode::SemiDetached;
  const Control box1 = semi ? C::Text14 : C::Text12;
  const Control box2 = semi ? C::Text15 : C::Text13;
  const SideInput side1 = capped_side(read_box(box1), model_.side1_max);
  const SideInput side2 = capped_side(read_box(box2), model_.side2_max);
  // In the semi-detached panel the lobe-filling star takes omega_inner instead of its side.
  const bool star1_fills = semi && window_.selected(index_of(C::Option1));
  const bool star2_fills = semi && !star1_fills;
  // A side radius of 0, or one whose square underflows, would put the surface point on the
  // star's centre, where the potential is undefined.
  if (!star1_fills && side1.value * side1.value == 0.0) {
    window_.refuse(index_of(box1), side_refusal(1, model_.side1_max));
    return;
  }
  if (!star2_fills && side2.value * side2.value == 0.0) {
    window_.refuse(index_of(box2), side_refusal(2, model_.side2_max));
    return;
  }
  window_.clear_refusal(index_of(box1));
  window_.clear_refusal(index_of(box2));

  model_.side1 = side1.value;
  if (side1.capped) write_box(box1, model_.side1, 3);
  model_.side2 = side2.value;
  if (side2.capped) write_box(box2, model_.side2, 3);
  model_.surface_potential1 =
      star1_fills ? model_.omega_inner : omega(model_, 0.0, -model_.side1, 0.0);
  model_.surface_potential2 =
      star2_fills ? model_.omega_inner : omega(model_, 1.0, -model_.side2, 0.0);
  detached(model_);
  write_extents();
  draw_stars();
}

void Form1::draw_stars() {
  PlotTarget& picture = window_.picture(index_of(C::Picture1));
  roche_draw(model_, picture);
  roche_draw_star(model_, picture);
}

void Form1::run_stepper(Control button) {
  for (const StepperRow& s : steppers) {
    if (s.button != button) continue;
    double& field = model_.*s.field;
    field = read_box(s.box) + s.step;
    if (limit_applies(s.test, field, s.limit.value(model_))) field = s.value_then_set.value(model_);
    write_box(s.box, field, s.decimals);
    if (s.closes_second_stage) text1_change();
    return;
  }
}

void Form1::Command6_Click() {
  run_stepper(C::Command6);
}
void Form1::Command7_Click() {
  run_stepper(C::Command7);
}
void Form1::Command8_Click() {
  run_stepper(C::Command8);
}
void Form1::Command9_Click() {
  run_stepper(C::Command9);
}
void Form1::Command10_Click() {
  run_stepper(C::Command10);
}
void Form1::Command11_Click() {
  run_stepper(C::Command11);
}
void Form1::Command12_Click() {
  run_stepper(C::Command12);
}
void Form1::Command13_Click() {
  run_stepper(C::Command13);
}
void Form1::Command14_Click() {
  run_stepper(C::Command14);
}
void Form1::Command15_Click() {
  run_stepper(C::Command15);
}
void Form1::Command16_Click() {
  run_stepper(C::Command16);
}
void Form1::Command17_Click() {
  run_stepper(C::Command17);
}

}  // namespace lobeview
