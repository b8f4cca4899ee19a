#pragma once

namespace lobeview {

// Every control of the main window, in the order of the control table.
enum class Control : int {
  // top input row
  Label1,
  Text1,
  Command16,
  Command17,
  Command1,
  // result grid
  Label2,
  Text2,
  Label3,
  Text3,
  Label4,
  Text4,
  Label5,
  Text5,
  Label6,
  Label7,
  Label8,
  Label9,
  Label10,
  Text6,
  Text7,
  Text8,
  Text9,
  Text10,
  Text11,
  // plot area
  Picture1,
  // configuration buttons
  Command2,
  Command3,
  Command4,
  // second-stage panel
  Label11,
  Label12,
  Label13,
  Text12,
  Text13,
  Command6,
  Command7,
  Command8,
  Command9,
  Label14,
  Label15,
  Label16,
  Label17,
  Option1,
  Option2,
  Text14,
  Text15,
  Command10,
  Command11,
  Command12,
  Command13,
  Label18,
  Text16,
  Command14,
  Command15,
  Command5,
};

inline constexpr int control_count = 54;

constexpr int index_of(Control c) {
  return static_cast<int>(c);
}

}  // namespace lobeview
