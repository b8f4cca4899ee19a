#include "ui/control_table.h"

#include "ui/form1.h"

namespace lobeview {

namespace {

using platform::Background;
using platform::ControlKind;
using Handler = void (Form1::*)();

constexpr auto Button = ControlKind::Button;
constexpr auto TextBox = ControlKind::TextBox;
constexpr auto Label = ControlKind::Label;
constexpr auto Option = ControlKind::OptionButton;
constexpr auto Picture = ControlKind::PictureBox;
constexpr auto System = Background::System;
constexpr auto Grey = Background::Grey;
constexpr auto White = Background::White;

constexpr bool shown = true;
constexpr bool hidden = false;
constexpr bool enabled = true;
constexpr bool disabled = false;

struct Row {
  Control id;
  const char* name;
  ControlKind kind;
  const char* caption;
  int left, top, width, height;
  bool shown;
  bool enabled;
  Background background;
  int tab;
  const char* accessible_name;
  Handler handler;
  bool selected = false;
};

constexpr ControlRow make(const Row& r) {
  return {r.id,
          {r.name, r.kind, r.caption, r.left, r.top, r.width, r.height, r.shown, r.enabled,
           r.selected, r.background, r.tab, r.accessible_name, false},
          r.handler};
}

}  // namespace

namespace {

// clang-format off
constexpr std::array<ControlRow, control_count> rows = {
  // top input row
  make({Control::Label1, "Label1", Label, "mass ratio", 480, 120, 1215, 255, shown, enabled, Grey, 2, "", nullptr}),
  make({Control::Text1, "Text1", TextBox, "0.3", 1800, 120, 735, 405, shown, enabled, System, 0, "mass ratio", &Form1::text1_change}),
  make({Control::Command16, "Command16", Button, "-", 2520, 120, 255, 375, shown, enabled, System, 52, "decrease mass ratio", &Form1::Command16_Click}),
  make({Control::Command17, "Command17", Button, "+", 2760, 120, 255, 375, shown, enabled, System, 53, "increase mass ratio", &Form1::Command17_Click}),
  make({Control::Command1, "Command1", Button, "Calculation", 3360, 120, 1335, 375, shown, enabled, System, 1, "Calculation", &Form1::Command1_Click}),
  // result grid
  make({Control::Label2, "Label2", Label, "L1", 120, 600, 375, 375, shown, enabled, Grey, 3, "", nullptr}),
  make({Control::Text2, "Text2", TextBox, "0.00000", 480, 600, 1215, 405, shown, disabled, Grey, 4, "L1", nullptr}),
  make({Control::Label3, "Label3", Label, "omega inner", 1920, 600, 1335, 375, shown, enabled, Grey, 5, "", nullptr}),
  make({Control::Text3, "Text3", TextBox, "0.00000", 3360, 600, 1335, 405, shown, disabled, Grey, 6, "omega inner", nullptr}),
  make({Control::Label4, "Label4", Label, "L2", 120, 1200, 375, 375, shown, enabled, Grey, 7, "", nullptr}),
  make({Control::Text4, "Text4", TextBox, "0.00000", 480, 1200, 1215, 405, shown, disabled, Grey, 8, "L2", nullptr}),
  make({Control::Label5, "Label5", Label, "omega outer", 1920, 1200, 1455, 375, shown, enabled, Grey, 9, "", nullptr}),
  make({Control::Text5, "Text5", TextBox, "0.00000", 3360, 1200, 1335, 405, shown, disabled, Grey, 10, "omega outer", nullptr}),
  make({Control::Label6, "Label6", Label, "star1", 5760, 120, 615, 375, shown, enabled, Grey, 11, "", nullptr}),
  make({Control::Label7, "Label7", Label, "star2", 7080, 120, 615, 375, shown, enabled, Grey, 12, "", nullptr}),
  make({Control::Label8, "Label8", Label, "back", 5040, 480, 735, 375, shown, enabled, Grey, 13, "", nullptr}),
  make({Control::Label9, "Label9", Label, "side", 5040, 840, 735, 375, shown, enabled, Grey, 14, "", nullptr}),
  make({Control::Label10, "Label10", Label, "pole", 5040, 1200, 735, 375, shown, enabled, Grey, 15, "", nullptr}),
  make({Control::Text6, "Text6", TextBox, "0.00000", 5640, 480, 975, 405, shown, disabled, Grey, 16, "star1 back", nullptr}),
  make({Control::Text7, "Text7", TextBox, "0.00000", 5640, 840, 975, 405, shown, disabled, Grey, 17, "star1 side", nullptr}),
  make({Control::Text8, "Text8", TextBox, "0.00000", 5640, 1200, 975, 405, shown, disabled, Grey, 18, "star1 pole", nullptr}),
  make({Control::Text9, "Text9", TextBox, "0.00000", 6840, 480, 975, 405, shown, disabled, Grey, 19, "star2 back", nullptr}),
  make({Control::Text10, "Text10", TextBox, "0.00000", 6840, 840, 975, 405, shown, disabled, Grey, 20, "star2 side", nullptr}),
  make({Control::Text11, "Text11", TextBox, "0.00000", 6840, 1200, 975, 405, shown, disabled, Grey, 21, "star2 pole", nullptr}),
  // plot area
  make({Control::Picture1, "Picture1", Picture, "", 0, 1680, 8000, 4000, shown, enabled, White, 22, "cross-section plot", nullptr}),
  // configuration buttons
  make({Control::Command2, "Command2", Button, "detached", 120, 5760, 1695, 375, hidden, enabled, System, 23, "detached", &Form1::Command2_Click}),
  make({Control::Command3, "Command3", Button, "semi detach", 3120, 5760, 1695, 375, hidden, enabled, System, 24, "semi detach", &Form1::Command3_Click}),
  make({Control::Command4, "Command4", Button, "contact", 6240, 5760, 1695, 375, hidden, enabled, System, 25, "contact", &Form1::Command4_Click}),
  // second-stage panel: detached
  make({Control::Label11, "Label11", Label, "side", 960, 6360, 615, 375, hidden, enabled, Grey, 26, "", nullptr}),
  make({Control::Label12, "Label12", Label, "star1", 240, 6720, 615, 375, hidden, enabled, Grey, 27, "", nullptr}),
  make({Control::Label13, "Label13", Label, "star2", 240, 7320, 615, 375, hidden, enabled, Grey, 28, "", nullptr}),
  make({Control::Text12, "Text12", TextBox, "0.20", 840, 6720, 975, 405, hidden, enabled, System, 29, "detached star1 side", nullptr}),
  make({Control::Text13, "Text13", TextBox, "0.30", 840, 7320, 975, 405, hidden, enabled, System, 30, "detached star2 side", nullptr}),
  make({Control::Command6, "Command6", Button, "-", 1800, 6720, 255, 375, hidden, enabled, System, 42, "decrease detached star1 side", &Form1::Command6_Click}),
  make({Control::Command7, "Command7", Button, "+", 2040, 6720, 255, 375, hidden, enabled, System, 43, "increase detached star1 side", &Form1::Command7_Click}),
  make({Control::Command8, "Command8", Button, "-", 1800, 7320, 255, 375, hidden, enabled, System, 44, "decrease detached star2 side", &Form1::Command8_Click}),
  make({Control::Command9, "Command9", Button, "+", 2040, 7320, 255, 375, hidden, enabled, System, 45, "increase detached star2 side", &Form1::Command9_Click}),
  // second-stage panel: semi-detached
  make({Control::Label14, "Label14", Label, "fill", 3600, 6360, 375, 375, hidden, enabled, Grey, 31, "", nullptr}),
  make({Control::Label15, "Label15", Label, "side", 4200, 6360, 615, 375, hidden, enabled, Grey, 32, "", nullptr}),
  make({Control::Label16, "Label16", Label, "star1", 2880, 6720, 735, 375, hidden, enabled, Grey, 33, "", nullptr}),
  make({Control::Label17, "Label17", Label, "star2", 2880, 7320, 735, 375, hidden, enabled, Grey, 34, "", nullptr}),
  make({Control::Option1, "Option1", Option, "", 3600, 6720, 255, 375, hidden, enabled, Grey, 35, "star1 fills its Roche lobe", &Form1::Option1_Click}),
  make({Control::Option2, "Option2", Option, "", 3600, 7320, 255, 375, hidden, enabled, Grey, 36, "star2 fills its Roche lobe", &Form1::Option2_Click, true}),
  make({Control::Text14, "Text14", TextBox, "0.20", 4080, 6720, 975, 405, hidden, enabled, System, 37, "semi detach star1 side", nullptr}),
  make({Control::Text15, "Text15", TextBox, "0.30", 4080, 7320, 975, 405, hidden, disabled, System, 38, "semi detach star2 side", nullptr}),
  make({Control::Command10, "Command10", Button, "-", 5040, 6720, 255, 375, hidden, enabled, System, 46, "decrease semi detach star1 side", &Form1::Command10_Click}),
  make({Control::Command11, "Command11", Button, "+", 5280, 6720, 255, 375, hidden, enabled, System, 47, "increase semi detach star1 side", &Form1::Command11_Click}),
  make({Control::Command12, "Command12", Button, "-", 5040, 7320, 255, 375, hidden, enabled, System, 48, "decrease semi detach star2 side", &Form1::Command12_Click}),
  make({Control::Command13, "Command13", Button, "+", 5280, 7320, 255, 375, hidden, enabled, System, 49, "increase semi detach star2 side", &Form1::Command13_Click}),
  // second-stage panel: contact and the shared calculation button
  make({Control::Label18, "Label18", Label, "fill out", 6240, 6360, 855, 375, hidden, enabled, Grey, 39, "", nullptr}),
  make({Control::Text16, "Text16", TextBox, "0.0", 6240, 6720, 975, 405, hidden, enabled, System, 40, "fill out", nullptr}),
  make({Control::Command14, "Command14", Button, "-", 7200, 6720, 255, 375, hidden, enabled, System, 50, "decrease fill out", &Form1::Command14_Click}),
  make({Control::Command15, "Command15", Button, "+", 7440, 6720, 255, 375, hidden, enabled, System, 51, "increase fill out", &Form1::Command15_Click}),
  make({Control::Command5, "Command5", Button, "Calculation", 6240, 7320, 1695, 375, hidden, enabled, System, 41, "Calculation of the star surfaces", &Form1::Command5_Click}),
};
// clang-format on

constexpr bool in_control_order(const std::array<ControlRow, control_count>& table) {
  for (int i = 0; i < control_count; ++i) {
    if (index_of(table[static_cast<std::size_t>(i)].id) != i) return false;
  }
  return true;
}
static_assert(in_control_order(rows), "rows must follow the order of Control");

}  // namespace

const std::array<ControlRow, control_count> control_table = rows;

}  // namespace lobeview
