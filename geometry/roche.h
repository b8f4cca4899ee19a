#pragma once

#include <cmath>

#include "geometry/roche_model.h"

namespace lobeview {

// The mass ratios for which both critical-point marches stop short of star 2's centre. Below
// the lower end L1 lies within one sample step of star 2 and the march would reach the centre.
inline constexpr double min_mass_ratio = 1e-11;
inline constexpr double max_mass_ratio = 0.999;

// False for NaN as well.
constexpr bool in_mass_ratio_domain(double q) {
  return q >= min_mass_ratio && q <= max_mass_ratio;
}

// Roche potential for mass ratio q, grouped exactly as the published expression so that every
// displayed potential carries the same rounding. Undefined at (0,0,0) and (1,0,0).
inline double roche_potential(double q, double x, double y, double z) {
  const double r1 = std::sqrt((x * x + y * y) + z * z);
  const double r2 = std::sqrt(((1.0 - x) * (1.0 - x) + y * y) + z * z);
  return (1.0 / r1 + q * (1.0 / r2 - x)) + ((q + 1.0) / 2.0) * (x * x + y * y);
}

inline double omega(const RocheModel& model, double x, double y, double z) {
  return roche_potential(model.mass_ratio, x, y, z);
}

// floor(v * 1000 + 0.5) / 1000, each step in double.
inline double round3(double v) {
  return std::floor(v * 1000.0 + 0.5) / 1000.0;
}

// Sets x_l1, omega_inner, x_l2 and omega_outer. Outside [min_mass_ratio, max_mass_ratio] it
// leaves the model untouched: the inner march would otherwise evaluate star 2's centre.
void critical_points(RocheModel& model);

// Measures both stars against the common potential set by fill_out; records the six extents and
// both surface potentials.
void contact(RocheModel& model);

// Measures both stars against surface_potential1 and surface_potential2; records the extents.
void detached(RocheModel& model);

}  // namespace lobeview
