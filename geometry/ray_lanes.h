#pragma once

// Chebyshev's method (Newton's with a cubic term) on several rays of a surface at once, lane by
// lane in the vector units. Each lane does the operations of the one-ray solver in exact.cpp in
// the same order (no fused multiply-add, correctly rounded division and square root), so a
// lane's root is the scalar solver's; the lanes of one call are independent rays of one body.

namespace lobeview::ray_lanes {

inline constexpr int count = 8;

// A ray has converged when its step is at most this fraction of r: the step is cubic, so the
// root it reaches is good to rounding, and the sample it was taken from (whose gradient the
// area element uses) lies within the step of the root, which moves the area element by about
// that fraction, ten times inside the areas' bound (1e-13 cost a further sample on one ray in
// four at q = 1e-11).
inline constexpr double converged_step = 1e-11;

// The surface being solved for, in one star's frame (see exact.cpp's sample()).
struct Body {
  double q;
  double target;         // F of the surface in this star's frame
  double signed_origin;  // the rays' origin on the x axis, in this star's frame
  int star;              // 1 or 2
  bool centred;          // the rays start at the star's centre (signed_origin == 0)
};

// The state of every lane: the ray's direction in the star's frame, the iterate and its
// bracket [lo, hi] (finite: each ray's cap), and the last sample of F - target, its slope, the
// slope's reciprocal and |grad F| (the area element's parts, taken in the vector units so that
// their square root and division stay off the path from one ray to the next).
struct alignas(32) Lanes {
  double nx[count], ny[count], nz[count];
  double r[count], lo[count], hi[count], iterations[count];
  double value[count], slope[count], inv_slope[count], gradient[count];
};

// One step on every lane; returns the bit mask of the lanes whose root is now final.
using StepFunction = unsigned (*)(const Body& body, Lanes& lanes);

// The step of the fastest path this processor runs (AVX2, else SSE2, else plain code).
StepFunction step_function(const Body& body);

// The quadrature nodes' arithmetic (node_arithmetic.h) on the fastest path: sine and cosine of
// n angles in [-4, 4]; a sinh-mapped rule's n nodes and weights for mu <= 700 from the
// Gauss-Legendre rule's nodes t and weights.
using SinCosFunction = void (*)(int n, const double* x, double* sin_x, double* cos_x);
using SinhNodesFunction = void (*)(int n, const double* t, const double* rule_weights, double mu,
                                   double w, double origin, double toward, double* x,
                                   double* weight);
SinCosFunction sin_cos_function();
SinhNodesFunction sinh_nodes_function();

// Each path's step, for the tests that hold the paths to the same bits.
enum class Path { Portable, Sse2, Avx2 };
bool path_available(Path path);
StepFunction step_function(const Body& body, Path path);
SinCosFunction sin_cos_function(Path path);
SinhNodesFunction sinh_nodes_function(Path path);

}  // namespace lobeview::ray_lanes
