/*
 * Routes blocks of march samples to the AVX2, SSE2 or plain scalar kernel, by the path fixed when
 * a BlockPotential is built. available_paths and fastest_path tell which paths can be given, after
 * asking the processor about AVX2. The kernels take the mass ratio with each call and write
 * straight into the caller's array, so an evaluation leaves the BlockPotential unchanged.
 */
#include "geometry/block_potential.h"

#include <cassert>

#include "geometry/roche.h"
#include "geometry/scans.h"

// The kernels are built for x86-64 unless the build asks for what a processor without them runs
// (to test it here).
#ifdef LOBEVIEW_LANES_X86_64
#include "geometry/block_lanes.h"
#endif

namespace lobeview {
namespace {

// Plain code, one sample after another: the block marches on any processor.
void axis_portable(double q, const AxisLine& line, int first, int n, double* out) {
  for (int k = 0; k < n; ++k) {
    const double d = sample_distance(first + k);
    out[k] =
        roche_potential(q, line.base_x + line.direction_x * d, line.base_y + line.direction_y * d,
                        line.base_z + line.direction_z * d);
  }
}

void ray_portable(double q, double x0, double s, double c, const double* r, int n, double* out) {
  for (int k = 0; k < n; ++k) out[k] = roche_potential(q, r[k] * c + x0, 0.0, r[k] * s);
}

#ifdef LOBEVIEW_LANES_X86_64

// The processor is asked on the first call and the answer kept; C++ runs that initialisation once
// even if threads race to it.
bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif  // LOBEVIEW_LANES_X86_64

}  // namespace

std::string_view path_name(MarchPath path) {
  switch (path) {
    case MarchPath::Scalar:
      return "scalar";
    case MarchPath::Portable:
      return "portable";
    case MarchPath::Sse2:
      return "sse2";
    case MarchPath::Avx2:
      return "avx2";
  }
  return "unknown";
}

std::vector<MarchPath> available_paths() {
  std::vector<MarchPath> paths{MarchPath::Scalar, MarchPath::Portable};
#ifdef LOBEVIEW_LANES_X86_64
  // SSE2 is part of every x86-64 processor, so it needs no check.
  paths.push_back(MarchPath::Sse2);
  if (cpu_has_avx2()) paths.push_back(MarchPath::Avx2);
#endif
  return paths;
}

MarchPath fastest_path() {
#ifdef LOBEVIEW_LANES_X86_64
  return cpu_has_avx2() ? MarchPath::Avx2 : MarchPath::Sse2;
#else
  // Without vector kernels the blocks gain nothing over the one-at-a-time marches.
  return MarchPath::Scalar;
#endif
}

BlockPotential::BlockPotential(double mass_ratio, MarchPath path)
    : mass_ratio_(mass_ratio), path_(path) {
  // With asserts compiled out, Scalar would reach the default branches below and run the portable
  // loops.
  assert(path != MarchPath::Scalar);
}

void BlockPotential::axis(const AxisLine& line, int first, int n, double* out) const {
  // The vector kernels store whole vectors: with four lanes, n = 6 would also write out[6] and
  // out[7].
  assert(n % block_granule == 0);
  switch (path_) {
#ifdef LOBEVIEW_LANES_X86_64
    case MarchPath::Avx2:
      return block_lanes::avx2::axis(mass_ratio_, line, first, n, out);
    case MarchPath::Sse2:
      return block_lanes::sse2::axis(mass_ratio_, line, first, n, out);
#endif
    // Portable comes here, and so do Sse2 and Avx2 in a build without the vector kernels.
    default:
      return axis_portable(mass_ratio_, line, first, n, out);
  }
}

void BlockPotential::ray(double x0, double s, double c, const double* r, int n, double* out) const {
  assert(n % block_granule == 0);
  switch (path_) {
#ifdef LOBEVIEW_LANES_X86_64
    case MarchPath::Avx2:
      return block_lanes::avx2::ray(mass_ratio_, x0, s, c, r, n, out);
    case MarchPath::Sse2:
      return block_lanes::sse2::ray(mass_ratio_, x0, s, c, r, n, out);
#endif
    default:
      return ray_portable(mass_ratio_, x0, s, c, r, n, out);
  }
}

// A single point has no neighbours to fill the lanes, so path_ plays no part here.
double BlockPotential::operator()(double x, double y, double z) const {
  return roche_potential(mass_ratio_, x, y, z);
}

}  // namespace lobeview
