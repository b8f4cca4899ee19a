#pragma once

#include <cstdint>

namespace lobeview {

// The active second-stage configuration; stored as a 16-bit integer.
enum class ConfigMode : std::int16_t { Detached = 0, SemiDetached = 1, Contact = 2 };

// Every input and result of the program. The window owns the one instance; a default-constructed
// record is all zero, as the program starts.
struct RocheModel {
  double mass_ratio = 0.0;
  double x_l1 = 0.0;
  double x_l2 = 0.0;
  double omega_inner = 0.0;
  double omega_outer = 0.0;
  double back1 = 0.0;
  double side1 = 0.0;
  double pole1 = 0.0;
  double back2 = 0.0;
  double side2 = 0.0;
  double pole2 = 0.0;
  double fill_out = 0.0;
  ConfigMode config_mode = ConfigMode::Detached;
  double surface_potential1 = 0.0;
  double surface_potential2 = 0.0;
  double side1_max = 0.0;
  double side2_max = 0.0;
};

}  // namespace lobeview
