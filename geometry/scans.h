#pragma once

// The marches behind critical_points, contact and detached, generic over the potential so that
// the benchmarks can count evaluations with the very same code the program runs.

#include "geometry/roche.h"
#include "geometry/roche_model.h"

namespace lobeview {

inline constexpr int samples_per_axis = 10000;

// Sample i of an axis march lies i/10000 from its start; computed from the index, never summed.
inline double sample_distance(int i) {
  return static_cast<double>(i) / 10000.0;
}

// One lowest-potential march along the x axis, starting just past `start` (0 or 1).
struct CriticalPoint {
  double position;
  double potential;
};

template <class Potential>
CriticalPoint line_minimum(Potential&& potential, double start) {
  // Adding 0 leaves the quotient exact, so both marches share one formula.
  auto sample_x = [start](int i) { return sample_distance(i) + start; };
  double previous = potential(sample_x(1), 0.0, 0.0);
  for (int i = 2; i <= samples_per_axis; ++i) {
    const double x = sample_x(i);
    const double current = potential(x, 0.0, 0.0);
    if (current > previous) return {round3(x), previous};
    previous = current;
  }
  return {round3(sample_x(samples_per_axis)), previous};
}

template <class Potential>
void critical_points_with(RocheModel& model, Potential&& potential) {
  if (!in_mass_ratio_domain(model.mass_ratio)) return;
  const CriticalPoint l1 = line_minimum(potential, 0.0);
  model.x_l1 = l1.position;
  model.omega_inner = l1.potential;
  const CriticalPoint l2 = line_minimum(potential, 1.0);
  model.x_l2 = l2.position;
  model.omega_outer = l2.potential;
}

// The six measured half-axes, in the order they are scanned.
enum class Axis { Back1, Side1, Pole1, Back2, Side2, Pole2 };

struct AxisSample {
  double x, y, z;
  double extent;  // read back from the sample's own coordinate
};

inline AxisSample axis_sample(Axis axis, int i) {
  const double d = sample_distance(i);
  switch (axis) {
    case Axis::Back1: {
      const double x = -d;
      return {x, 0.0, 0.0, -x};
    }
    case Axis::Side1:
      return {0.0, d, 0.0, d};
    case Axis::Pole1:
      return {0.0, 0.0, d, d};
    case Axis::Back2: {
      const double x = 1.0 + d;
      return {x, 0.0, 0.0, x - 1.0};
    }
    case Axis::Side2:
      return {1.0, d, 0.0, d};
    case Axis::Pole2:
      return {1.0, 0.0, d, d};
  }
  return {0.0, 0.0, 0.0, 0.0};
}

struct ScanResult {
  double extent;
  double potential;  // at the sample where the march stopped
};

// Marches out from the star's centre (never evaluated) until the potential falls to the target.
template <class Potential>
ScanResult axis_scan(Potential&& potential, Axis axis, double target) {
  ScanResult result{0.0, 0.0};
  for (int i = 1; i <= samples_per_axis; ++i) {
    const AxisSample s = axis_sample(axis, i);
    result = {s.extent, potential(s.x, s.y, s.z)};
    if (target >= result.potential) break;
  }
  return result;
}

template <class Potential>
void contact_with(RocheModel& model, Potential&& potential) {
  const double omega_contact =
      model.omega_inner - (model.omega_inner - model.omega_outer) * model.fill_out;
  const ScanResult back1 = axis_scan(potential, Axis::Back1, omega_contact);
  model.back1 = back1.extent;
  model.surface_potential1 = back1.potential;
  model.side1 = axis_scan(potential, Axis::Side1, omega_contact).extent;
  model.pole1 = axis_scan(potential, Axis::Pole1, omega_contact).extent;
  const ScanResult back2 = axis_scan(potential, Axis::Back2, omega_contact);
  model.back2 = back2.extent;
  model.surface_potential2 = back2.potential;
  model.side2 = axis_scan(potential, Axis::Side2, omega_contact).extent;
  model.pole2 = axis_scan(potential, Axis::Pole2, omega_contact).extent;
}

template <class Potential>
void detached_with(RocheModel& model, Potential&& potential) {
  const double target1 = model.surface_potential1;
  const double target2 = model.surface_potential2;
  model.back1 = axis_scan(potential, Axis::Back1, target1).extent;
  model.side1 = axis_scan(potential, Axis::Side1, target1).extent;
  model.pole1 = axis_scan(potential, Axis::Pole1, target1).extent;
  model.back2 = axis_scan(potential, Axis::Back2, target2).extent;
  model.side2 = axis_scan(potential, Axis::Side2, target2).extent;
  model.pole2 = axis_scan(potential, Axis::Pole2, target2).extent;
}

// The potential of the model's current mass ratio, read afresh at each call.
inline auto model_potential(const RocheModel& model) {
  return [&model](double x, double y, double z) { return omega(model, x, y, z); };
}

}  // namespace lobeview
