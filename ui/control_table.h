#pragma once

#include <array>

#include "platform/window.h"
#include "ui/controls.h"

namespace lobeview {

class Form1;

// One row of the window's control table: where the control stands, what it shows at start and
// which handler its event runs (none for a null handler; the setup's has_handler follows it).
struct ControlRow {
  Control id;
  platform::ControlSetup setup;
  void (Form1::*handler)();
};

extern const std::array<ControlRow, control_count> control_table;

inline constexpr platform::WindowSetup form1_setup{"Lobeview Ver 2.10", 8040, 7860};

}  // namespace lobeview
