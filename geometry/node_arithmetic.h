#pragma once

// The arithmetic of the exact geometry's quadrature nodes, without a branch or a library call so
// that each loop runs in the vector units. Included by each instruction set's copy of the lane
// kernels (see ray_lanes_kernel.h), so everything here is internal to the including file.

#include <bit>
#include <cstdint>
#include <numbers>

namespace lobeview::node_arithmetic {
namespace {

// e^s - 1 for 0 <= s <= 700 without a branch, so that a rule's loop runs in the vector units:
// s = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, the first exact in its products),
// then e^r - 1 by its Taylor series to the 14th power (remainder below 1e-19) and
// 2^k (e^r - 1) + (2^k - 1), exact in its last sum for k = 0, where the digits near 0 matter.
// Within a unit or two in the last place, as the C library's expm1.
inline double expm1_node(double s) {
  constexpr double ln2_hi = 6.93147180369123816490e-01;  // the first 32 bits of ln 2
  constexpr double ln2_lo = 1.90821492927058770002e-10;  // the rest
  const int k = static_cast<int>(s * (1.0 / std::numbers::ln2) + 0.5);
  const double r = (s - k * ln2_hi) - k * ln2_lo;
  const double p =
      r *
      (1.0 +
       r * (1.0 / 2 +
            r * (1.0 / 6 +
                 r * (1.0 / 24 +
                      r * (1.0 / 120 +
                           r * (1.0 / 720 +
                                r * (1.0 / 5040 +
                                     r * (1.0 / 40320 +
                                          r * (1.0 / 362880 +
                                               r * (1.0 / 3628800 +
                                                    r * (1.0 / 39916800 +
                                                         r * (1.0 / 479001600 +
                                                              r * (1.0 / 6227020800 +
                                                                   r * (1.0 /
                                                                        87178291200))))))))))))));
  const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
  return scale * p + (scale - 1.0);
}

// node(i) for i from 0 to n - 1. In the AVX copy in blocks of eight, each in the vector units
// whole, and for a count not a multiple of eight a last block that overlaps the one before: the
// compiler's own remainder loop ran the last few nodes one by one, and a rule of 15 took twice
// as long as one of 16. So node(i) may run twice for some i: it must only write its own outputs,
// none of which is an input.
template <class Node>
inline void for_each_node(int n, Node&& node) {
#ifdef __AVX__
  constexpr int block = 8;
  if (n >= block) {
    int i = 0;
    for (; i + block <= n; i += block) {
      for (int j = 0; j < block; ++j) node(i + j);
    }
    if (i < n) {
      for (int j = 0; j < block; ++j) node(n - block + j);
    }
    return;
  }
#endif
  for (int i = 0; i < n; ++i) node(i);
}

// Sine and cosine of n angles in [-4, 4]: each angle less the nearest multiple of pi/2 (pi/2 in
// three parts, the first two exact in their products), then the Taylor series to the 17th and
// 18th power, whose remainders on [-pi/4, pi/4] are below 1e-19; within a unit or two in the last
// place, as the C library's. The outputs must not overlap x.
inline void sin_cos_nodes(int n, const double* x, double* sin_x, double* cos_x) {
  constexpr double pio2_1 = 1.57079632673412561417e+00;  // the first 33 bits of pi/2
  constexpr double pio2_2 = 6.07710050630396597660e-11;  // the next 33
  constexpr double pio2_3 = 2.02226624879595063154e-21;  // the rest
  for_each_node(n, [=](int i) {
    const int quadrant =
        static_cast<int>(x[i] * (2.0 / std::numbers::pi) + 4.5) - 4;  // the nearest
    const double k = quadrant;
    const double y = ((x[i] - k * pio2_1) - k * pio2_2) - k * pio2_3;
    const double y2 = y * y;
    const double sin_y =
        y +
        y * y2 *
            (-1.0 / 6 +
             y2 * (1.0 / 120 +
                   y2 * (-1.0 / 5040 +
                         y2 * (1.0 / 362880 + y2 * (-1.0 / 39916800 +
                                                    y2 * (1.0 / 6227020800 +
                                                          y2 * (-1.0 / 1307674368000 +
                                                                y2 * (1.0 / 355687428096000))))))));
    const double cos_y =
        1.0 - 0.5 * y2 +
        y2 * y2 *
            (1.0 / 24 +
             y2 * (-1.0 / 720 + y2 * (1.0 / 40320 +
                                      y2 * (-1.0 / 3628800 +
                                            y2 * (1.0 / 479001600 +
                                                  y2 * (-1.0 / 87178291200 +
                                                        y2 * (1.0 / 20922789888000 +
                                                              y2 * (-1.0 / 6402373705728000))))))));
    // Quadrant q: sine (cosine) is +-sin_y or +-cos_y; odd picks one exactly (the other
    // term is zero), the signs from the quadrant's bits.
    const int q = quadrant & 3;
    const double odd = q & 1;
    const double even = 1.0 - odd;
    const double sign_s = 1.0 - (q & 2);
    const double sign_c = 1.0 - ((q + 1) & 2);
    sin_x[i] = sign_s * (odd * cos_y + even * sin_y);
    cos_x[i] = sign_c * (odd * sin_y + even * cos_y);
  });
}

// A sinh-mapped Gauss-Legendre rule's nodes and weights (see append_sinh in exact.cpp):
// x = origin + toward sinh(mu (1 + t) / 2) at the rule's nodes t, with e^s - 1 from exp_minus_one.
// The outputs must not overlap the inputs.
template <class ExpMinusOne>
inline void sinh_nodes_by(ExpMinusOne exp_minus_one, int n, const double* t,
                          const double* rule_weights, double mu, double w, double origin,
                          double toward, double* x, double* weight) {
  for_each_node(n, [=](int i) {
    const double s = 0.5 * mu * (1.0 + t[i]);
    // sinh and cosh from one exponential; expm1 keeps sinh's digits near 0.
    // One division for both; (em + 2) / (em + 1) first, which stays finite as far as e^s does.
    const double em = exp_minus_one(s);
    const double inv = 1.0 / (em + 1.0);
    const double sinh_s = 0.5 * em * ((em + 2.0) * inv);
    const double cosh_s = 0.5 * ((em + 1.0) + inv);
    x[i] = origin + toward * sinh_s;
    weight[i] = rule_weights[i] * 0.5 * mu * w * cosh_s;
  });
}

// The same for mu <= 700, without a branch or a library call.
inline void sinh_nodes(int n, const double* t, const double* rule_weights, double mu, double w,
                       double origin, double toward, double* x, double* weight) {
  sinh_nodes_by([](double s) { return expm1_node(s); }, n, t, rule_weights, mu, w, origin, toward,
                x, weight);
}

}  // namespace
}  // namespace lobeview::node_arithmetic
