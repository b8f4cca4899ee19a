// The block potential's kernel, included once per instruction set by lanes_*.cpp, each compiled
// for its own target and naming its own namespace (LOBEVIEW_LANES_NAMESPACE).
//
// The lanes spell out roche_potential term by term:
//   r1 = sqrt((x*x + y*y) + z*z), r2 = sqrt(((1-x)*(1-x) + y*y) + z*z),
//   (1/r1 + q*(1/r2 - x)) + ((q+1)/2) * (x*x + y*y).
// A square computed once and used twice has the same bits as computing it twice; (q+1)/2 is the
// same for every sample and is computed once in scalar code.

#include "geometry/block_lanes.h"
#include "geometry/lanes.h"

namespace lobeview::block_lanes::LOBEVIEW_LANES_NAMESPACE {
namespace {

using namespace lanes;

inline V potential(V q, V half, V x, V y, V z) {
  const V one = set1(1.0);
  const V xx = x * x, yy = y * y, zz = z * z;
  const V r1 = sqrt((xx + yy) + zz);
  const V u = one - x;
  const V r2 = sqrt((u * u + yy) + zz);
  return (one / r1 + q * (one / r2 - x)) + half * (xx + yy);
}

}  // namespace

void axis(double q, const AxisLine& line, int first, int n, double* out) {
  const V vq = set1(q), half = set1((q + 1.0) / 2.0), steps = set1(10000.0);
  const V bx = set1(line.base_x), dx = set1(line.direction_x);
  const V by = set1(line.base_y), dy = set1(line.direction_y);
  const V bz = set1(line.base_z), dz = set1(line.direction_z);
  // Sample indices as doubles are exact integers; i / 10000 is then the scalar quotient.
  // Built in the vector unit: lanes filled one by one go through memory and stall each call.
  V index = set1(first) + lane_numbers();
  for (int k = 0; k < n; k += width) {
    const V d = index / steps;
    store(out + k, potential(vq, half, bx + dx * d, by + dy * d, bz + dz * d));
    index = index + set1(width);
  }
}

void ray(double q, double x0, double s, double c, const double* r, int n, double* out) {
  const V vq = set1(q), half = set1((q + 1.0) / 2.0);
  const V vx0 = set1(x0), vs = set1(s), vc = set1(c), zero = set1(0.0);
  for (int k = 0; k < n; k += width) {
    const V radius = load(r + k);
    store(out + k, potential(vq, half, radius * vc + vx0, zero, radius * vs));
  }
}

}  // namespace lobeview::block_lanes::LOBEVIEW_LANES_NAMESPACE
