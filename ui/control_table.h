#pragma once

#include <array>

#include "platform/window.h"
#include "ui/controls.h"

namespace lobeview {

// One row of the window's control table: where the control stands, what it shows at start and
// what its event does.
struct ControlRow {
  Control id;
  platform::ControlSetup setup;
  Action action;
};

extern const std::array<ControlRow, control_count> control_table;

inline constexpr platform::WindowSetup main_window_setup{"Lobeview Ver 2.10", 8040, 7860};

}  // namespace lobeview
