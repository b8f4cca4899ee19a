#pragma once

// The axis marches of scans.h with their samples evaluated a block at a time. The stopping rules
// are the scalar marches' own, tested sample by sample in order over each block, so the first
// sample that meets a rule ends the march exactly where the scalar march ends; the rest of its
// block was evaluated for nothing. Generic over the block potential so that the benchmarks and
// tests can count the evaluations.

#include <algorithm>

#include "geometry/block_potential.h"
#include "geometry/roche.h"
#include "geometry/scans.h"

namespace lobeview {

// Samples per block of an axis march: long enough to keep the vector units busy, short enough
// that the evaluations past a stop stay a small fraction of a march of thousands of samples.
inline constexpr int axis_block = 16;
static_assert(axis_block % block_granule == 0);

// The x axis from `start` (0 or 1): sample_distance(i) + start, the marches of line_minimum.
inline AxisLine x_line(double start) {
  return {start, 0.0, 0.0, 1.0, 0.0, 0.0};
}

// The samples of axis_sample(axis, i).
inline AxisLine axis_line(Axis axis) {
  switch (axis) {
    case Axis::Back1:
      return {0.0, 0.0, 0.0, -1.0, 0.0, 0.0};
    case Axis::Side1:
      return {0.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    case Axis::Pole1:
      return {0.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    case Axis::Back2:
      return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    case Axis::Side2:
      return {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    case Axis::Pole2:
      return {1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  }
  return {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
}

template <class Blocks>
CriticalPoint line_minimum_blocks(const Blocks& blocks, double start) {
  const AxisLine line = x_line(start);
  double values[axis_block];
  double previous = 0.0;
  for (int first = 1; first <= samples_per_axis; first += axis_block) {
    blocks.axis(line, first, axis_block, values);
    const int n = std::min(axis_block, samples_per_axis - first + 1);
    for (int k = 0; k < n; ++k) {
      const int i = first + k;
      // Sample 1 only starts the comparison, as in line_minimum.
      if (i > 1 && values[k] > previous) return {round3(sample_distance(i) + start), previous};
      previous = values[k];
    }
  }
  return {round3(sample_distance(samples_per_axis) + start), previous};
}

template <class Blocks>
CriticalPoints critical_points_blocks(const Blocks& blocks) {
  const CriticalPoint l1 = line_minimum_blocks(blocks, 0.0);
  const CriticalPoint l2 = line_minimum_blocks(blocks, 1.0);
  return {l1.position, l1.potential, l2.position, l2.potential};
}

template <class Blocks>
ScanResult axis_scan_blocks(const Blocks& blocks, Axis axis, double target) {
  const AxisLine line = axis_line(axis);
  double values[axis_block];
  double last = 0.0;
  for (int first = 1; first <= samples_per_axis; first += axis_block) {
    blocks.axis(line, first, axis_block, values);
    const int n = std::min(axis_block, samples_per_axis - first + 1);
    for (int k = 0; k < n; ++k) {
      if (target >= values[k]) return {axis_sample(axis, first + k).extent, values[k]};
    }
    last = values[n - 1];
  }
  return {axis_sample(axis, samples_per_axis).extent, last};
}

// The block axis march of a block potential as a scan.
template <class Blocks>
auto axis_scan_blocks_of(const Blocks& blocks) {
  return [&blocks](Axis axis, double target) { return axis_scan_blocks(blocks, axis, target); };
}

template <class Blocks>
StarExtents star_extents_blocks(const Blocks& blocks, int star, double target) {
  return star_extents_by(axis_scan_blocks_of(blocks), star, target);
}

template <class Blocks>
ContactSurfaces contact_blocks(const CriticalPoints& points, double fill_out,
                               const Blocks& blocks) {
  return contact_by(points, fill_out, axis_scan_blocks_of(blocks));
}

template <class Blocks>
Extents detached_blocks(double surface_potential1, double surface_potential2,
                        const Blocks& blocks) {
  return detached_by(surface_potential1, surface_potential2, axis_scan_blocks_of(blocks));
}

}  // namespace lobeview
