// The exact geometry's ray lanes: every path this processor runs gives the plain code's bits, and
// the roots and gradients they give are the potential's.

#include "geometry/ray_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/exact.h"
#include "geometry/roche.h"

namespace lobeview::ray_lanes {
namespace {

// A lane as it stood when its root became final.
struct Final {
  double r, value, slope, gradient, iterations;
  double nx, ny, nz;
};

struct Case {
  double q;
  int star;
  bool centred;
  double above;  // the surface's potential above omega_l1, as a fraction of omega_l1 - 3/2
};

const Case cases[] = {{0.3, 1, true, 0.0},    {0.3, 2, true, 0.2},   {0.3, 1, false, 0.05},
                      {0.3, 2, false, 0.0},   {1e-3, 1, true, 0.3},  {1e-3, 2, false, 0.02},
                      {1.0, 2, true, 0.0},    {1e-11, 1, true, 0.0}, {1e-11, 2, true, 0.01},
                      {1e-11, 1, false, 0.5}, {1e-11, 2, false, 0.0}};

struct RaySet {
  Body body;
  double to_l1;   // from the rays' origin to the plane of L1
  double behind;  // from the rays' origin to the Lagrangian point behind the star
};

RaySet ray_set(const Case& c) {
  const exact::LagrangePoints p = *exact::lagrange_points(c.q);
  const double d = c.star == 1 ? p.x_l1 : 1.0 - p.x_l1;
  const double f1 = (p.omega_l1 - 1.5) * (1.0 + c.above);
  const double target = c.star == 1 ? f1 : f1 + 0.5 * c.q;
  const double origin = c.centred ? 0.0 : 0.3 * d;
  const double behind = c.star == 1 ? -p.x_l3 : p.x_l2 - 1.0;
  return {{c.q, target, c.star == 1 ? origin : -origin, c.star, c.centred},
          d - origin,
          behind + origin};
}

// Eight rays over a quarter of the sphere, each bracketed by the plane of L1 or the point behind
// the star and started halfway, stepped until final.
std::vector<Final> solve(const RaySet& s, Path path) {
  const StepFunction step = step_function(s.body, path);
  Lanes lanes{};
  for (int k = 0; k < count; ++k) {
    const double theta = (k + 0.5) * std::numbers::pi / count;
    const double phi = 0.2 * k;
    const double cos_theta = std::cos(theta);
    lanes.nx[k] = s.body.star == 1 ? cos_theta : -cos_theta;
    lanes.ny[k] = std::sin(theta) * std::cos(phi);
    lanes.nz[k] = std::sin(theta) * std::sin(phi);
    const double cap = cos_theta > 0.0 ? std::min(s.to_l1 / cos_theta, s.behind) : s.behind;
    lanes.r[k] = 0.5 * cap;
    lanes.lo[k] = 0.0;
    lanes.hi[k] = cap;
  }
  std::vector<Final> out(count);
  unsigned pending = (1u << count) - 1;
  for (int round = 0; round < 300 && pending != 0; ++round) {
    const unsigned done = step(s.body, lanes) & pending;
    for (int k = 0; k < count; ++k) {
      if (!(done >> k & 1u)) continue;
      out[k] = {lanes.r[k],          lanes.value[k], lanes.slope[k], lanes.gradient[k],
                lanes.iterations[k], lanes.nx[k],    lanes.ny[k],    lanes.nz[k]};
    }
    pending &= ~done;
  }
  EXPECT_EQ(pending, 0u) << "lanes never finished";
  return out;
}

std::string name(const Case& c) {
  return "q=" + std::to_string(c.q) + " star " + std::to_string(c.star) +
         (c.centred ? " centred" : " offset") + " above " + std::to_string(c.above);
}

TEST(RayLanes, EveryPathGivesThePlainCodesBits) {
  for (const Case& c : cases) {
    const RaySet s = ray_set(c);
    const std::vector<Final> plain = solve(s, Path::Portable);
    for (Path path : {Path::Sse2, Path::Avx2}) {
      if (!path_available(path)) continue;
      const std::vector<Final> got = solve(s, path);
      for (int k = 0; k < count; ++k) {
        const double a[] = {got[k].r, got[k].value, got[k].slope, got[k].gradient,
                            got[k].iterations};
        const double b[] = {plain[k].r, plain[k].value, plain[k].slope, plain[k].gradient,
                            plain[k].iterations};
        for (int i = 0; i < 5; ++i) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i]))
              << name(c) << " path " << static_cast<int>(path) << " lane " << k << " field " << i;
        }
      }
    }
  }
}

std::uint64_t bits_of(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// The nodes' sine and cosine on every path: the plain code's bits, and the library's values to a
// unit or two in the last place, over the angles the rules take (0 to pi, and the mirrored halves
// of the azimuth rules) and each quadrant's edges, a count that leaves a tail past whole vectors.
TEST(NodeArithmetic, SinCosEveryPathGivesThePlainCodesBitsAndTheLibrarysValues) {
  std::vector<double> x;
  for (int i = 0; i <= 203; ++i) x.push_back(-4.0 + 8.0 * i / 203.0);
  for (double edge : {0.0, std::numbers::pi / 4, std::numbers::pi / 2, 3 * std::numbers::pi / 4,
                      std::numbers::pi, 1e-300, -1e-9}) {
    x.push_back(edge);
    x.push_back(std::nextafter(edge, 10.0));
  }
  const int n = static_cast<int>(x.size());
  std::vector<double> plain_s(n), plain_c(n);
  sin_cos_function(Path::Portable)(n, x.data(), plain_s.data(), plain_c.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(plain_s[i], std::sin(x[i]), 2.3e-16 * std::max(std::fabs(std::sin(x[i])), 1e-300))
        << "sin " << x[i];
    EXPECT_NEAR(plain_c[i], std::cos(x[i]), 2.3e-16) << "cos " << x[i];
  }
  for (Path path : {Path::Sse2, Path::Avx2}) {
    if (!path_available(path)) continue;
    std::vector<double> s(n), c(n);
    sin_cos_function(path)(n, x.data(), s.data(), c.data());
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(bits_of(s[i]), bits_of(plain_s[i]))
          << "path " << static_cast<int>(path) << " x " << x[i];
      EXPECT_EQ(bits_of(c[i]), bits_of(plain_c[i]))
          << "path " << static_cast<int>(path) << " x " << x[i];
    }
  }
}

// A sinh-mapped rule on every path: the plain code's bits, and x = origin + toward sinh(s) and
// the weight's cosh against the library, from a map nearly linear (mu small, where expm1 keeps the
// digits near the origin) to one that spans hundreds of e-foldings, whose far nodes lie near
// e^700 and once overflowed to inf.
TEST(NodeArithmetic, SinhNodesEveryPathGivesThePlainCodesBitsAndTheLibrarysValues) {
  std::vector<double> t, tw;
  const int n = 13;  // not a whole number of vectors
  for (int i = 0; i < n; ++i) {
    t.push_back(-1.0 + 2.0 * (i + 0.5) / n);
    tw.push_back(2.0 / n);
  }
  for (double mu : {1e-6, 0.7, 30.0, 699.0}) {
    const double w = 1e-3, origin = 0.0, toward = -w;  // the origin added exactly
    std::vector<double> px(n), pw(n);
    sinh_nodes_function(Path::Portable)(n, t.data(), tw.data(), mu, w, origin, toward, px.data(),
                                        pw.data());
    for (int i = 0; i < n; ++i) {
      const double s = 0.5 * mu * (1.0 + t[i]);
      const double sinh_s = std::sinh(s);
      EXPECT_NEAR((px[i] - origin) / toward, sinh_s, 1e-15 * sinh_s)
          << "mu " << mu << " node " << i;
      const double weight = tw[i] * 0.5 * mu * w * std::cosh(s);
      EXPECT_NEAR(pw[i], weight, 1e-15 * weight) << "mu " << mu << " node " << i;
    }
    for (Path path : {Path::Sse2, Path::Avx2}) {
      if (!path_available(path)) continue;
      std::vector<double> x(n), weight(n);
      sinh_nodes_function(path)(n, t.data(), tw.data(), mu, w, origin, toward, x.data(),
                                weight.data());
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(bits_of(x[i]), bits_of(px[i]))
            << "path " << static_cast<int>(path) << " mu " << mu;
        EXPECT_EQ(bits_of(weight[i]), bits_of(pw[i]))
            << "path " << static_cast<int>(path) << " mu " << mu;
      }
    }
  }
}

// Every count a rule may have, below a vector, on whole blocks and with a tail past them: each
// path writes every node, nothing past the last, and the plain code's bits (the vector paths
// take the last nodes of a count that is not a whole number of blocks in an extra block).
TEST(NodeArithmetic, EveryCountWritesEachNodeOnceWithThePlainCodesBits) {
  constexpr int most = 41;
  std::vector<double> t, tw, angle;
  for (int i = 0; i < most; ++i) {
    t.push_back(-1.0 + 2.0 * (i + 0.5) / most);
    tw.push_back(2.0 / most);
    angle.push_back(-3.9 + 7.8 * i / (most - 1));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> px(most), pw(most), ps(most), pc(most);
  sinh_nodes_function(Path::Portable)(most, t.data(), tw.data(), 30.0, 1e-3, 0.5, -1e-3, px.data(),
                                      pw.data());
  sin_cos_function(Path::Portable)(most, angle.data(), ps.data(), pc.data());
  for (Path path : {Path::Portable, Path::Sse2, Path::Avx2}) {
    if (!path_available(path)) continue;
    for (int n = 0; n < most; ++n) {
      // One past the count, to see that nothing is written there.
      std::vector<double> x(n + 1, nan), w(n + 1, nan), s(n + 1, nan), c(n + 1, nan);
      sinh_nodes_function(path)(n, t.data(), tw.data(), 30.0, 1e-3, 0.5, -1e-3, x.data(), w.data());
      sin_cos_function(path)(n, angle.data(), s.data(), c.data());
      for (int i = 0; i < n; ++i) {
        const std::string where =
            "path " + std::to_string(static_cast<int>(path)) + " n " + std::to_string(n);
        EXPECT_EQ(bits_of(x[i]), bits_of(px[i])) << where << " node " << i;
        EXPECT_EQ(bits_of(w[i]), bits_of(pw[i])) << where << " node " << i;
        EXPECT_EQ(bits_of(s[i]), bits_of(ps[i])) << where << " node " << i;
        EXPECT_EQ(bits_of(c[i]), bits_of(pc[i])) << where << " node " << i;
      }
      EXPECT_TRUE(std::isnan(x[n]) && std::isnan(w[n]) && std::isnan(s[n]) && std::isnan(c[n]))
          << "path " << static_cast<int>(path) << " wrote past n " << n;
    }
  }
}

// The potential in the window's frame at a lane's point r along its ray.
double omega_at(const RaySet& s, const Final& f, double r) {
  const double x = s.body.signed_origin + r * f.nx;
  return roche_potential(s.body.q, s.body.star == 1 ? x : 1.0 + x, r * f.ny, r * f.nz);
}

// Where the window's frame keeps the digits (q not tiny), the roots lie on the surface and the
// slope and gradient are the potential's, by central differences.
TEST(RayLanes, RootsAndGradientsAreThePotentials) {
  for (const Case& c : cases) {
    if (c.q < 1e-4) continue;
    const RaySet s = ray_set(c);
    const double omega0 = 1.5 + s.body.target - (s.body.star == 1 ? 0.0 : 0.5 * c.q);
    for (const Final& f : solve(s, Path::Portable)) {
      const double gradient = f.gradient;
      EXPECT_LT(f.slope, 0.0) << name(c);
      // The root to 1e-12 of its radius, as far as the potential's rounding shows it.
      EXPECT_NEAR(omega_at(s, f, f.r), omega0, 1e-12 * f.r * std::fabs(f.slope) + 4e-16 * omega0)
          << name(c) << " r=" << f.r;
      const double h = 1e-5 * f.r;
      const double slope = (omega_at(s, f, f.r + h) - omega_at(s, f, f.r - h)) / (2.0 * h);
      EXPECT_NEAR(f.slope, slope, 1e-7 * gradient) << name(c) << " r=" << f.r;
      // |grad| from the three axes at the lane's last sample, which lies within 1e-13 of the root.
      const double x = s.body.signed_origin + f.r * f.nx;
      const double X = s.body.star == 1 ? x : 1.0 + x, Y = f.r * f.ny, Z = f.r * f.nz;
      const double e = 1e-6;
      const double gx = (roche_potential(c.q, X + e, Y, Z) - roche_potential(c.q, X - e, Y, Z));
      const double gy = (roche_potential(c.q, X, Y + e, Z) - roche_potential(c.q, X, Y - e, Z));
      const double gz = (roche_potential(c.q, X, Y, Z + e) - roche_potential(c.q, X, Y, Z - e));
      EXPECT_NEAR(gradient, std::sqrt(gx * gx + gy * gy + gz * gz) / (2.0 * e), 1e-6 * gradient)
          << name(c) << " r=" << f.r;
    }
  }
}

}  // namespace
}  // namespace lobeview::ray_lanes
