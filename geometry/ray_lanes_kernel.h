// The lane kernel, included once per instruction set by lanes_*.cpp, each compiled for its
// own target and naming its own namespace (LOBEVIEW_LANES_NAMESPACE): nothing here may be
// shared between the copies, so every function is internal to its namespace.

#include "geometry/lanes.h"
#include "geometry/node_arithmetic.h"
#include "geometry/ray_lanes.h"

namespace lobeview::ray_lanes::LOBEVIEW_LANES_NAMESPACE {
namespace {

using namespace lanes;

struct LaneSample {
  V value, slope, curvature, gx, gy, gz;
};

// F - target, dF/dr and d2F/dr2 along the ray and grad F: sample() of exact.cpp, term for term.
template <int Star, bool Centred>
inline LaneSample sample(const Body& body, V nx, V ny, V nz, V r) {
  const V one = set1(1.0);
  const V q = set1(body.q);
  V x = r * nx;
  if constexpr (!Centred) x = set1(body.signed_origin) + x;
  const V y = r * ny, z = r * nz;
  V rc = r, ex = nx, ey = ny, ez = nz;
  if constexpr (!Centred) {
    rc = sqrt((x * x + y * y) + z * z);
    const V inv = one / rc;
    ex = x * inv;
    ey = y * inv;
    ez = z * inv;
  }
  // (3 cos^2 - 1): a point mass's second derivative along the ray, over its distance cubed, at
  // the ray's angle from the line to the star's centre.
  const V three = set1(3.0);
  V along_c = set1(2.0);
  if constexpr (!Centred) {
    const V c = (ex * nx + ey * ny) + ez * nz;
    along_c = three * (c * c) - one;
  }
  const V planar = set1(1.0 + body.q) * (nx * nx + ny * ny);
  V f, gx, gy, gz, curvature;
  if constexpr (Star == 1) {
    const V half = set1(0.5);
    const V rm1 = rc - one;
    const V inv_rc = one / rc;
    const V dx = one - x;
    const V r2 = sqrt((dx * dx + y * y) + z * z);
    const V inv_r2 = one / r2;
    const V ir23 = inv_r2 * inv_r2 * inv_r2;
    f = rm1 * rm1 * (rc + set1(2.0)) * (half * inv_rc) - half * z * z +
        q * ((inv_r2 - x) + half * (x * x + y * y));
    const V radial = rm1 * ((rc * rc + rc) + one) * (inv_rc * inv_rc);
    gx = radial * ex + q * (dx * ir23 - one + x);
    gy = radial * ey + q * (y - y * ir23);
    gz = radial * ez - z - q * z * ir23;
    const V c2 = ((y * ny + z * nz) - dx * nx) * inv_r2;
    curvature =
        (along_c * (inv_rc * inv_rc * inv_rc) + planar) + q * ((three * (c2 * c2) - one) * ir23);
  } else {
    // tidal_remainder(x, y, z, rc^2) of exact.cpp.
    const V s2 = rc * rc;
    const V t = set1(2.0) * x + s2;
    const V r1 = sqrt(one + t);
    const V inv_r1 = one / r1;
    const V inv_1r1 = one / (one + r1);
    const V w_value = (x * (t * inv_1r1 + t) - s2) * (inv_r1 * inv_1r1);
    const V inv_r13 = inv_r1 * inv_r1 * inv_r1;
    const V w_dxi = (t * ((one + t) + r1 + one) * inv_1r1 - x) * inv_r13;
    const V w_dy = -y * inv_r13, w_dz = -z * inv_r13;
    const V inv_rc = one / rc;
    const V q1 = set1(1.0 + body.q);
    f = q * inv_rc + w_value + set1(0.5 * (1.0 + body.q)) * (x * x + y * y);
    const V qr2 = q * inv_rc * inv_rc;
    gx = -qr2 * ex + w_dxi + q1 * x;
    gy = -qr2 * ey + w_dy + q1 * y;
    gz = -qr2 * ez + w_dz;
    const V c1 = (((one + x) * nx + y * ny) + z * nz) * inv_r1;
    curvature = (along_c * (qr2 * inv_rc) + (three * (c1 * c1) - one) * inv_r13) + planar;
  }
  const V slope = (gx * nx + gy * ny) + gz * nz;
  return {f - set1(body.target), slope, curvature, gx, gy, gz};
}

// step_ray() of exact.cpp on every lane, whose brackets are all finite.
template <int Star, bool Centred>
unsigned step(const Body& body, Lanes& l) {
  unsigned done_bits = 0;
  const V zero = set1(0.0), one = set1(1.0);
  for (int k = 0; k < count; k += width) {
    const V r = load(l.r + k);
    const LaneSample s =
        sample<Star, Centred>(body, load(l.nx + k), load(l.ny + k), load(l.nz + k), r);
    store(l.value + k, s.value);
    store(l.slope + k, s.slope);
    const V inv_slope = one / s.slope;
    store(l.inv_slope + k, inv_slope);
    store(l.gradient + k, sqrt((s.gx * s.gx + s.gy * s.gy) + s.gz * s.gz));
    const V iterations = load(l.iterations + k) + set1(1.0);
    store(l.iterations + k, iterations);
    // Stopped where F is the target or after 200 steps, with r as it is.
    const Mask stopped = eq(s.value, zero) | le(set1(200.0), iterations);
    const Mask inside = lt(zero, s.value);
    const V lo = select(inside, r, load(l.lo + k));
    const V hi = select(inside, load(l.hi + k), r);
    store(l.lo + k, lo);
    store(l.hi + k, hi);
    const V u = s.value * inv_slope;
    const V chebyshev = -(u + (set1(0.5) * u) * (u * (s.curvature * inv_slope)));
    const Mask falling = lt(s.slope, zero);
    const Mask converged = falling & le(abs(chebyshev), set1(converged_step) * r);
    const V next = r + chebyshev;
    const Mask in_bracket = falling & lt(lo, next) & lt(next, hi);
    const V fallback = set1(0.5) * (lo + hi);
    const V stepped = select(in_bracket, next, fallback);
    const Mask closed = and_not(le(hi - lo, set1(4e-16) * hi), converged);
    store(l.r + k, select(stopped, r, select(converged, next, stepped)));
    done_bits |= bits(stopped | converged | closed) << k;
  }
  return done_bits;
}

}  // namespace

// Plain loops, which the compiler runs in this copy's vector unit.
void sin_cos(int n, const double* x, double* sin_x, double* cos_x) {
  node_arithmetic::sin_cos_nodes(n, x, sin_x, cos_x);
}

void sinh_nodes(int n, const double* t, const double* rule_weights, double mu, double w,
                double origin, double toward, double* x, double* weight) {
  node_arithmetic::sinh_nodes(n, t, rule_weights, mu, w, origin, toward, x, weight);
}

StepFunction step_for(const Body& body) {
  if (body.star == 1) return body.centred ? &step<1, true> : &step<1, false>;
  return body.centred ? &step<2, true> : &step<2, false>;
}

}  // namespace lobeview::ray_lanes::LOBEVIEW_LANES_NAMESPACE
