#include "geometry/exact.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace lobeview::exact {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------------
// Messages

std::string number_text(double v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

Refusal refuse(std::string input, const std::string& range, double got) {
  std::string message = input + " must be " + range + "; got " + number_text(got);
  return Refusal{std::move(input), std::move(message)};
}

std::string star_name(const char* name, int star) {
  return std::string(name) + (star == 1 ? "1" : "2");
}

bool mass_ratio_ok(double q) {
  return q >= min_mass_ratio && q <= max_mass_ratio;  // false for NaN
}

Refusal mass_ratio_refusal(double q) {
  return refuse("q", "from 1e-11 to 1", q);
}

// ---------------------------------------------------------------------------------------------
// Gauss-Legendre rules on [-1, 1], built once (immutable afterwards, so safe to share).

struct Rule {
  std::vector<double> nodes, weights;
};

Rule build_gauss_legendre(int n) {
  Rule rule;
  rule.nodes.resize(n);
  rule.weights.resize(n);
  for (int i = 0; i < (n + 1) / 2; ++i) {
    double x = std::cos(pi * (i + 0.75) / (n + 0.5));
    double dp = 0.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1.0, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / dp;
      x -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    {
      double p0 = 1.0, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (x * p1 - p0) / (x * x - 1.0);
    }
    const double w = 2.0 / ((1.0 - x * x) * dp * dp);
    rule.nodes[i] = -x;
    rule.nodes[n - 1 - i] = x;
    rule.weights[i] = w;
    rule.weights[n - 1 - i] = w;
  }
  if (n % 2 == 1) rule.nodes[n / 2] = 0.0;
  return rule;
}

constexpr int max_rule = 160;

const Rule& gauss_legendre(int n) {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> all(max_rule + 1);
    for (int k = 1; k <= max_rule; ++k) all[k] = build_gauss_legendre(k);
    return all;
  }();
  return rules[std::clamp(n, 1, max_rule)];
}

// ---------------------------------------------------------------------------------------------
// The potential, measured from one star's centre so that no digits are lost near it.
//
// Star 1's frame: Omega = 3/2 + F1 with
//   F1 = (r-1)^2 (r+2) / (2r) - z^2/2 + q (1/r2 - x + (x^2+y^2)/2),
// exact regrouping of 1/r + (x^2+y^2)/2, which keeps the digits where the surface nears the
// corotation radius (star 1's lobe at small q).
// Star 2's frame (xi = x - 1): Omega = (3-q)/2 + F2 with
//   F2 = q/s + W + (1+q)/2 (xi^2 + y^2),   W = 1/r1 - 1 + xi,
// where W's constant and linear terms cancel analytically (see tidal_remainder).
// F2 = F1 + q/2 everywhere, so targets move between the frames without subtraction.

struct Direction {
  double cos_theta, sin_theta, cos_phi, sin_phi;
};

struct Sample {
  double value;        // F - target
  double slope;        // d F / d r along the ray
  double area_factor;  // |grad F| / |d F / d r|: the surface element over r^2 dOmega
};

// 1/r1 - 1 + xi with r1 = sqrt(1 + t), t = 2 xi + s^2, and its gradient.
struct Tidal {
  double value;
  double dxi, dy, dz;
};

Tidal tidal_remainder(double xi, double y, double z, double s2) {
  const double t = 2.0 * xi + s2;
  const double r1 = std::sqrt(1.0 + t);
  const double d = r1 * (1.0 + r1);
  const double value = (xi * (t / (1.0 + r1) + t) - s2) / d;
  const double r13 = r1 * (1.0 + t);
  const double dxi = (t * ((1.0 + t) + r1 + 1.0) / (1.0 + r1) - xi) / r13;
  return {value, dxi, -y / r13, -z / r13};
}

struct Body {
  double q;
  int star;       // 1 or 2
  double target;  // F of the surface in this star's frame
};

// The ray from the star's centre at polar angle theta from the companion's direction.
Sample sample(const Body& body, const Direction& d, double r) {
  const double q = body.q;
  const double nx = body.star == 1 ? d.cos_theta : -d.cos_theta;
  const double ny = d.sin_theta * d.cos_phi;
  const double nz = d.sin_theta * d.sin_phi;
  const double x = r * nx, y = r * ny, z = r * nz;
  double f, gx, gy, gz;
  if (body.star == 1) {
    const double rm1 = r - 1.0;
    const double dx = 1.0 - x;
    const double r2sq = (dx * dx + y * y) + z * z;
    const double r2 = std::sqrt(r2sq);
    const double ir23 = 1.0 / (r2 * r2sq);
    f = rm1 * rm1 * (r + 2.0) / (2.0 * r) - 0.5 * z * z +
        q * ((1.0 / r2 - x) + 0.5 * (x * x + y * y));
    const double radial = rm1 * ((r * r + r) + 1.0) / (r * r);
    gx = radial * nx + q * (dx * ir23 - 1.0 + x);
    gy = radial * ny + q * (y - y * ir23);
    gz = radial * nz - z - q * z * ir23;
  } else {
    const double s2 = r * r;
    const Tidal w = tidal_remainder(x, y, z, s2);
    f = q / r + w.value + 0.5 * (1.0 + q) * (x * x + y * y);
    const double qr2 = q / s2;
    gx = -qr2 * nx + w.dxi + (1.0 + q) * x;
    gy = -qr2 * ny + w.dy + (1.0 + q) * y;
    gz = -qr2 * nz + w.dz;
  }
  const double slope = (gx * nx + gy * ny) + gz * nz;
  const double gradient = std::sqrt((gx * gx + gy * gy) + gz * gz);
  const double factor = slope != 0.0 ? gradient / std::fabs(slope) : 1.0;
  return {f - body.target, slope, factor};
}

struct RayRoot {
  double r;
  double area_factor;
  double slope;
};

// The surface along one ray: the root of F(r) = target between lo (inside, F above target) and
// hi (outside; infinite when unknown), by Newton's method kept inside the bracket.
RayRoot solve_ray(const Body& body, const Direction& d, double guess, double lo, double hi) {
  double r = guess;
  if (!(r > lo && r < hi)) r = std::isfinite(hi) ? 0.5 * (lo + hi) : std::max(2.0 * lo, 1e-300);
  Sample s{};
  for (int iteration = 0; iteration < 200; ++iteration) {
    s = sample(body, d, r);
    if (s.value == 0.0) break;
    if (s.value > 0.0) {
      lo = r;
    } else {
      hi = r;
    }
    double next = r - s.value / s.slope;
    if (!(s.slope < 0.0) || !(next > lo && next < hi)) {
      next = std::isfinite(hi) ? 0.5 * (lo + hi) : 1.5 * r;
    }
    const double step = next - r;
    r = next;
    if (std::fabs(step) <= 1e-14 * r) break;
    if (std::isfinite(hi) && hi - lo <= 4e-16 * hi) break;
  }
  return {r, s.area_factor, s.slope};
}

// A one-dimensional root along the x axis in a star's frame: toward the companion (cos = 1) or
// away from it (cos = -1).
RayRoot axis_root(const Body& body, double cos_theta, double guess, double lo, double hi) {
  return solve_ray(body, {cos_theta, 0.0, 1.0, 0.0}, guess, lo, hi);
}

// ---------------------------------------------------------------------------------------------
// Lagrangian points, each solved for its distance from the nearer star so that star 2's
// neighbourhood keeps relative precision at small q.

template <class Function>
double monotone_root(Function&& g, double lo, double hi, double guess) {
  // g is decreasing with g(lo) > 0 > g(hi); returns (value, derivative) pairs.
  double u = guess;
  if (!(u > lo && u < hi)) u = 0.5 * (lo + hi);
  for (int iteration = 0; iteration < 200; ++iteration) {
    const auto [value, derivative] = g(u);
    if (value == 0.0) return u;
    if (value > 0.0) {
      lo = u;
    } else {
      hi = u;
    }
    double next = u - value / derivative;
    if (!(derivative < 0.0) || !(next > lo && next < hi)) next = 0.5 * (lo + hi);
    const double step = next - u;
    u = next;
    if (std::fabs(step) <= 1e-17 * u || hi - lo <= 2e-16 * u) break;
  }
  return u;
}

struct Points {
  double u1, u2, v3;        // |L1 - star 2|, |L2 - star 2|, |L3 - star 1|
  double f_l1, f_l2, f_l3;  // F1 (Omega - 3/2) at each
  // Second derivatives at L1, for the cone's opening.
  double hxx, hyy, hzz;
};

Points solve_points(double q) {
  Points p{};
  const double h = std::cbrt(q / 3.0);
  // dOmega/dx at x = 1 - u, sign flipped so that it decreases in u... written as a function of
  // u that decreases: G(u) = -u(3 - 3u + u^2)/(1-u)^2 + q (1/u^2 - u).
  p.u1 = monotone_root(
      [q](double u) {
        const double w = 1.0 - u;
        const double value = -u * ((3.0 - 3.0 * u) + u * u) / (w * w) + q * (1.0 / (u * u) - u);
        const double derivative = -(2.0 / (w * w * w) + 2.0 * q / (u * u * u) + (1.0 + q));
        return std::pair{value, derivative};
      },
      0.0, 1.0, q < 0.1 ? h * (1.0 - h / 3.0) : 0.5);
  // At x = 1 + u: dOmega/dx = u(3 + 3u + u^2)/(1+u)^2 + q (u - 1/u^2), increasing in u.
  p.u2 = monotone_root(
      [q](double u) {
        const double w = 1.0 + u;
        const double value = u * ((3.0 + 3.0 * u) + u * u) / (w * w) + q * (u - 1.0 / (u * u));
        const double derivative = 2.0 / (w * w * w) + 2.0 * q / (u * u * u) + (1.0 + q);
        return std::pair{-value, -derivative};
      },
      0.0, 2.0, q < 0.1 ? h * (1.0 + h / 3.0) : 0.7);
  // At x = -v: dOmega/dx = 1/v^2 - q/(1+v)^2 - q - (1+q) v, decreasing in v.
  p.v3 = monotone_root(
      [q](double v) {
        const double w = 1.0 + v;
        const double value = 1.0 / (v * v) - q / (w * w) - q - (1.0 + q) * v;
        const double derivative = -2.0 / (v * v * v) + 2.0 * q / (w * w * w) - (1.0 + q);
        return std::pair{value, derivative};
      },
      0.25, 2.0, 1.0 - 7.0 * q / 12.0);
  const double u1 = p.u1, u2 = p.u2, v3 = p.v3;
  p.f_l1 = u1 * u1 * (3.0 - u1) / (2.0 * (1.0 - u1)) + q * ((1.0 / u1 - 0.5) + 0.5 * u1 * u1);
  p.f_l2 = u2 * u2 * (3.0 + u2) / (2.0 * (1.0 + u2)) + q * ((1.0 / u2 - 0.5) + 0.5 * u2 * u2);
  p.f_l3 = (v3 - 1.0) * (v3 - 1.0) * (v3 + 2.0) / (2.0 * v3) +
           q * ((1.0 / (1.0 + v3) + v3) + 0.5 * v3 * v3);
  const double x1 = 1.0 - u1;
  const double a = 1.0 / (x1 * x1 * x1) + q / (u1 * u1 * u1);
  p.hxx = 2.0 * a + (1.0 + q);
  p.hyy = -a + (1.0 + q);
  p.hzz = -a;
  return p;
}

LagrangePoints public_points(double q, const Points& p) {
  LagrangePoints lp{};
  lp.x_l1 = 1.0 - p.u1;
  lp.x_l2 = 1.0 + p.u2;
  lp.x_l3 = -p.v3;
  lp.omega_l1 = 1.5 + p.f_l1;
  lp.omega_l2 = 1.5 + p.f_l2;
  lp.omega_l3 = 1.5 + p.f_l3;
  lp.omega_l4 = 1.5 + q;
  return lp;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

// Distances from a star's centre: to L1 (the lobe's point) and to the Lagrangian point behind it.
struct Geometry {
  double q;
  Points points;
  double to_l1(int star) const { return star == 1 ? 1.0 - points.u1 : points.u1; }
  double behind(int star) const { return star == 1 ? points.v3 : points.u2; }
  double frame_target(int star, double f1) const { return star == 1 ? f1 : f1 + 0.5 * q; }
};

struct Integrals {
  double volume = 0.0;
  double area = 0.0;
  double volume_slope = 0.0;  // dV / d target
};

// The theta nodes of one sweep, mapped from [-1, 1] to [a, b].
struct Sweep {
  std::vector<double> theta, weight;
};

Sweep theta_sweep(double a, double b, int n) {
  const Rule& rule = gauss_legendre(n);
  Sweep sweep;
  sweep.theta.resize(n);
  sweep.weight.resize(n);
  const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
  for (int i = 0; i < n; ++i) {
    sweep.theta[i] = mid + half * rule.nodes[i];
    sweep.weight[i] = half * rule.weights[i];
  }
  return sweep;
}

struct SurfaceSpec {
  Body body;
  double hi_cap;  // the surface lies within this distance in every direction (detached)
  double plane;   // contact: the distance to the dividing plane; 0 for a closed surface
  bool lobe;      // a Roche lobe: a true cone at L1
  double cone_slope2_y, cone_slope2_z;  // lobe: (dr/dtheta / r)^2 at L1 along y and z
};

// One sweep in theta at fixed phi: from the front (theta = a) to the back (theta = pi), each
// ray's guess extrapolated from the two before it.
struct SweepResult {
  Integrals sum;
  double r_at_side = 0.0;  // the root nearest theta = pi/2, a guess for the side and pole
  double theta_at_side = 0.0;
};

SweepResult integrate_sweep(const SurfaceSpec& spec, const Sweep& sweep, double cos_phi,
                            double sin_phi, double front_guess) {
  SweepResult out;
  double r_prev = 0.0, r_prev2 = 0.0, t_prev = 0.0, t_prev2 = 0.0;
  double best = inf;
  const int n = static_cast<int>(sweep.theta.size());
  for (int i = 0; i < n; ++i) {
    const double theta = sweep.theta[i];
    const Direction d{std::cos(theta), std::sin(theta), cos_phi, sin_phi};
    double guess;
    if (i == 0) {
      guess = front_guess;
      if (spec.lobe) {
        const double s2 =
            spec.cone_slope2_y * cos_phi * cos_phi + spec.cone_slope2_z * sin_phi * sin_phi;
        guess = spec.hi_cap * (1.0 - theta * std::sqrt(s2));
      }
    } else if (i == 1) {
      guess = r_prev;
    } else {
      guess = r_prev + (r_prev - r_prev2) * (theta - t_prev) / (t_prev - t_prev2);
    }
    double hi = spec.hi_cap;
    if (spec.plane > 0.0 && d.cos_theta > 0.0) hi = std::min(hi, spec.plane / d.cos_theta);
    const RayRoot root = solve_ray(spec.body, d, guess, 0.0, hi);
    const double w = sweep.weight[i] * d.sin_theta;
    const double r2 = root.r * root.r;
    out.sum.volume += w * r2 * root.r / 3.0;
    out.sum.area += w * r2 * root.area_factor;
    out.sum.volume_slope += w * r2 / root.slope;
    if (std::fabs(theta - 0.5 * pi) < best) {
      best = std::fabs(theta - 0.5 * pi);
      out.r_at_side = root.r;
      out.theta_at_side = theta;
    }
    r_prev2 = r_prev;
    t_prev2 = t_prev;
    r_prev = root.r;
    t_prev = theta;
  }
  return out;
}

struct QuadratureSize {
  int theta_fine, theta_coarse;
  int phi_intervals;  // on the quarter [0, pi/2]; even
};

QuadratureSize default_size() {
  static const QuadratureSize size = [] {
    QuadratureSize s{64, 44, 16};
    if (const char* e = std::getenv("LV_SIZE"))
      std::sscanf(e, "%d,%d,%d", &s.theta_fine, &s.theta_coarse, &s.phi_intervals);
    return s;
  }();
  return size;
}

// The quarter phi in [0, pi/2] (the y and z mirrors give the rest), trapezoid rule with
// intervals of pi / (2 m); node j = m is the pole's plane.
struct PhiNode {
  double cos_phi, sin_phi, weight, coarse_weight;  // coarse: every other node, twice the step
};

std::vector<PhiNode> phi_nodes(int m) {
  std::vector<PhiNode> nodes(m + 1);
  const double step = 0.5 * pi / m;
  for (int j = 0; j <= m; ++j) {
    const double phi = j * step;
    double c = std::cos(phi), s = std::sin(phi);
    if (j == 0) c = 1.0, s = 0.0;
    if (j == m) c = 0.0, s = 1.0;
    const double end = (j == 0 || j == m) ? 0.5 : 1.0;
    nodes[j] = {c, s, end * step, j % 2 == 0 ? 2.0 * end * step : 0.0};
  }
  return nodes;
}

struct PartResult {
  Surface surface;
  double volume_slope;
};

double equivalent_radius(double volume) {
  return std::cbrt(3.0 * volume / (4.0 * pi));
}

// Combines the sweeps of the fine rule (every phi node) and the coarse theta rule (even phi
// nodes) into the four-quadrant totals and their error estimates.
struct Totals {
  Integrals fine, phi_coarse, theta_coarse;
  void add(const PhiNode& node, const Integrals& sweep, const Integrals* coarse_sweep) {
    fine.volume += node.weight * sweep.volume;
    fine.area += node.weight * sweep.area;
    fine.volume_slope += node.weight * sweep.volume_slope;
    if (coarse_sweep) {
      phi_coarse.volume += node.coarse_weight * sweep.volume;
      phi_coarse.area += node.coarse_weight * sweep.area;
      theta_coarse.volume += node.coarse_weight * coarse_sweep->volume;
      theta_coarse.area += node.coarse_weight * coarse_sweep->area;
    }
  }
  void finish(Surface& s, double& volume_slope) const {
    s.volume = 4.0 * fine.volume;
    s.area = 4.0 * fine.area;
    volume_slope = 4.0 * fine.volume_slope;
    s.volume_error = 4.0 * (std::fabs(fine.volume - phi_coarse.volume) +
                            std::fabs(phi_coarse.volume - theta_coarse.volume));
    s.area_error = 4.0 * (std::fabs(fine.area - phi_coarse.area) +
                          std::fabs(phi_coarse.area - theta_coarse.area));
    s.r_equiv = equivalent_radius(s.volume);
  }
};

// A closed surface around one star at frame target `target` (F1 + the frame's offset), inside
// or on its lobe.
PartResult closed_surface(const Geometry& g, int star, double f1_target, bool lobe,
                          const QuadratureSize& size) {
  const double q = g.q;
  const Body body{q, star, g.frame_target(star, f1_target)};
  const double d = g.to_l1(star);
  PartResult out{};
  Surface& s = out.surface;
  s.point = lobe ? d : axis_root(body, 1.0, 0.9 * d, 0.0, d).r;
  s.back = axis_root(body, -1.0, std::min(s.point, g.behind(star)), 0.0, g.behind(star)).r;

  SurfaceSpec spec{body, d, 0.0, lobe, 0.0, 0.0};
  if (lobe) {
    const Points& p = g.points;
    spec.cone_slope2_y = -p.hyy / p.hxx;
    spec.cone_slope2_z = -p.hzz / p.hxx;
  }
  const Sweep fine = theta_sweep(0.0, pi, size.theta_fine);
  const Sweep coarse = theta_sweep(0.0, pi, size.theta_coarse);
  const std::vector<PhiNode> nodes = phi_nodes(size.phi_intervals);
  Totals totals;
  double side_guess = s.point, pole_guess = s.point;
  for (std::size_t j = 0; j < nodes.size(); ++j) {
    const PhiNode& node = nodes[j];
    const SweepResult a = integrate_sweep(spec, fine, node.cos_phi, node.sin_phi, s.point);
    SweepResult b;
    if (j % 2 == 0) b = integrate_sweep(spec, coarse, node.cos_phi, node.sin_phi, s.point);
    totals.add(node, a.sum, j % 2 == 0 ? &b.sum : nullptr);
    if (j == 0) side_guess = a.r_at_side;
    if (j + 1 == nodes.size()) pole_guess = a.r_at_side;
  }
  totals.finish(s, out.volume_slope);
  s.side = solve_ray(body, {0.0, 1.0, 1.0, 0.0}, side_guess, 0.0, d).r;
  s.pole = solve_ray(body, {0.0, 1.0, 0.0, 1.0}, pole_guess, 0.0, d).r;
  return out;
}

// The dividing circle's radius on the plane x = x_l1 at angle phi, measured in star 2's frame.
double rim_radius(const Geometry& g, double target2, double cos_phi, double sin_phi, double guess) {
  const double q = g.q;
  const double u = g.points.u1;
  const double xi = -u;
  auto eval = [&](double rho) {
    const double y = rho * cos_phi, z = rho * sin_phi;
    const double s2 = u * u + rho * rho;
    const double s = std::sqrt(s2);
    const Tidal w = tidal_remainder(xi, y, z, s2);
    const double value = q / s + w.value + 0.5 * (1.0 + q) * (xi * xi + y * y) - target2;
    const double qs3 = q / (s2 * s);
    const double gy = -qs3 * y + w.dy + (1.0 + q) * y;
    const double gz = -qs3 * z + w.dz;
    return std::pair{value, gy * cos_phi + gz * sin_phi};
  };
  double lo = 0.0, hi = inf, rho = guess;
  for (int iteration = 0; iteration < 200; ++iteration) {
    const auto [value, slope] = eval(rho);
    if (value == 0.0) break;
    if (value > 0.0) {
      lo = rho;
    } else {
      hi = rho;
    }
    double next = rho - value / slope;
    if (!(slope < 0.0) || !(next > lo && next < hi)) {
      next = std::isfinite(hi) ? 0.5 * (lo + hi) : 2.0 * std::max(rho, 1e-8);
    }
    const double step = next - rho;
    rho = next;
    if (std::fabs(step) <= 1e-15 * rho) break;
    if (std::isfinite(hi) && hi - lo <= 4e-16 * hi) break;
  }
  return rho;
}

struct Envelope {
  PartResult part1, part2;
};

Envelope contact_parts(const Geometry& g, double f1_target, const QuadratureSize& size) {
  const double q = g.q;
  const Points& p = g.points;
  const double target2 = g.frame_target(2, f1_target);
  const double depth = p.f_l1 - f1_target;  // how far below L1's potential, >= 0
  const std::vector<PhiNode> nodes = phi_nodes(size.phi_intervals);
  std::vector<double> rims(nodes.size(), 0.0);
  if (depth > 0.0) {
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      const PhiNode& node = nodes[j];
      const double curvature =
          -(p.hyy * node.cos_phi * node.cos_phi + p.hzz * node.sin_phi * node.sin_phi);
      const double guess = std::sqrt(2.0 * depth / curvature);
      rims[j] = rim_radius(g, target2, node.cos_phi, node.sin_phi, guess);
    }
  }
  Envelope env;
  for (int star = 1; star <= 2; ++star) {
    const Body body{q, star, g.frame_target(star, f1_target)};
    const double d = g.to_l1(star);
    PartResult& out = star == 1 ? env.part1 : env.part2;
    Surface& s = out.surface;
    s.point = d;
    const double behind = g.behind(star);
    const double behind_f1 = star == 1 ? p.f_l3 : p.f_l2;
    s.back = f1_target <= behind_f1 ? behind : axis_root(body, -1.0, behind * 0.9, 0.0, behind).r;
    SurfaceSpec spec{body, behind, d, depth == 0.0, 0.0, 0.0};
    if (spec.lobe) {
      spec.hi_cap = d;
      spec.plane = 0.0;
      spec.cone_slope2_y = -p.hyy / p.hxx;
      spec.cone_slope2_z = -p.hzz / p.hxx;
    }
    Totals totals;
    double cone = 0.0, cone_coarse = 0.0;
    double side_guess = d, pole_guess = d;
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      const PhiNode& node = nodes[j];
      const double rho = rims[j];
      const double theta_c = std::atan2(rho, d);
      const double front = std::hypot(d, rho);
      const SweepResult a = integrate_sweep(spec, theta_sweep(theta_c, pi, size.theta_fine),
                                            node.cos_phi, node.sin_phi, front);
      SweepResult b;
      if (j % 2 == 0) {
        b = integrate_sweep(spec, theta_sweep(theta_c, pi, size.theta_coarse), node.cos_phi,
                            node.sin_phi, front);
      }
      totals.add(node, a.sum, j % 2 == 0 ? &b.sum : nullptr);
      const double disc = d * rho * rho / 6.0;
      cone += node.weight * disc;
      cone_coarse += node.coarse_weight * disc;
      if (j == 0) side_guess = a.r_at_side;
      if (j + 1 == nodes.size()) pole_guess = a.r_at_side;
    }
    totals.fine.volume += cone;
    totals.phi_coarse.volume += cone_coarse;
    totals.theta_coarse.volume += cone_coarse;
    totals.finish(s, out.volume_slope);
    const double cap = spec.hi_cap;
    s.side = solve_ray(body, {0.0, 1.0, 1.0, 0.0}, side_guess, 0.0, cap).r;
    s.pole = solve_ray(body, {0.0, 1.0, 0.0, 1.0}, pole_guess, 0.0, cap).r;
  }
  return env;
}

Result<Geometry> geometry_for(double q) {
  if (!mass_ratio_ok(q)) return mass_ratio_refusal(q);
  return Geometry{q, solve_points(q)};
}

Result<int> star_ok(int star) {
  if (star != 1 && star != 2) {
    return Refusal{"star", "star must be 1 or 2; got " + std::to_string(star)};
  }
  return star;
}

}  // namespace

Result<LagrangePoints> lagrange_points(double q) {
  if (!mass_ratio_ok(q)) return mass_ratio_refusal(q);
  return public_points(q, solve_points(q));
}

double eggleton_radius(double p) {
  if (!(p > 0.0) || !std::isfinite(p)) return 0.0;
  const double p13 = std::cbrt(p);
  const double p23 = p13 * p13;
  return 0.49 * p23 / (0.6 * p23 + std::log1p(p13));
}

Result<LobeReport> lobe_report(double q) {
  const Result<Geometry> g = geometry_for(q);
  if (!g) return g.refusal();
  LobeReport report{};
  report.q = q;
  report.points = public_points(q, g->points);
  const QuadratureSize size = default_size();
  report.star1 = closed_surface(*g, 1, g->points.f_l1, true, size).surface;
  report.star2 = closed_surface(*g, 2, g->points.f_l1, true, size).surface;
  report.r_eggleton1 = eggleton_radius(1.0 / q);
  report.r_eggleton2 = eggleton_radius(q);
  return report;
}

Result<StarSurface> star_at_potential(double q, int star, double potential) {
  const Result<Geometry> g = geometry_for(q);
  if (!g) return g.refusal();
  if (const Result<int> s = star_ok(star); !s) return s.refusal();
  const double omega_l1 = 1.5 + g->points.f_l1;
  if (!(potential >= omega_l1) || !std::isfinite(potential)) {
    return refuse(star_name("potential", star),
                  "at least the inner critical potential " + number_text(omega_l1) + " and finite",
                  potential);
  }
  const double f1 = std::max(potential - 1.5, g->points.f_l1);
  const bool lobe = f1 == g->points.f_l1;
  StarSurface out{};
  out.potential = potential;
  out.surface = closed_surface(*g, star, f1, lobe, default_size()).surface;
  return out;
}

namespace {

// The lobe's side radius, the bound for a side radius.
double lobe_side(const Geometry& g, int star) {
  const Body body{g.q, star, g.frame_target(star, g.points.f_l1)};
  const double d = g.to_l1(star);
  return solve_ray(body, {0.0, 1.0, 1.0, 0.0}, 0.8 * d, 0.0, d).r;
}

// F1 at the point a side radius away from the star's centre along y.
double f1_at_side(const Geometry& g, int star, double side) {
  const Body body{g.q, star, 0.0};
  const double f = sample(body, {0.0, 1.0, 1.0, 0.0}, side).value;
  return star == 1 ? f : f - 0.5 * g.q;
}

}  // namespace

Result<StarSurface> star_from_side(double q, int star, double side) {
  const Result<Geometry> g = geometry_for(q);
  if (!g) return g.refusal();
  if (const Result<int> s = star_ok(star); !s) return s.refusal();
  const double limit = lobe_side(*g, star);
  if (!(side > 0.0 && side < limit)) {
    return refuse(star_name("side", star),
                  "greater than 0 and less than the lobe's side radius " + number_text(limit),
                  side);
  }
  const double f1 = std::max(f1_at_side(*g, star, side), g->points.f_l1);
  StarSurface out{};
  out.potential = 1.5 + f1;
  out.surface = closed_surface(*g, star, f1, f1 == g->points.f_l1, default_size()).surface;
  return out;
}

Result<StarSurface> star_from_r_equiv(double q, int star, double r_equiv) {
  const Result<Geometry> g = geometry_for(q);
  if (!g) return g.refusal();
  if (const Result<int> s = star_ok(star); !s) return s.refusal();
  const QuadratureSize size = default_size();
  const PartResult lobe = closed_surface(*g, star, g->points.f_l1, true, size);
  const double limit = lobe.surface.r_equiv;
  if (!(r_equiv > 0.0 && r_equiv <= limit)) {
    return refuse(star_name("r_equiv", star),
                  "greater than 0 and at most the lobe's equivalent radius " + number_text(limit),
                  r_equiv);
  }
  StarSurface out{};
  if (r_equiv >= limit * (1.0 - 1e-15)) {
    out.potential = 1.5 + g->points.f_l1;
    out.surface = lobe.surface;
    return out;
  }
  // Newton's method on 1 / r_equiv, nearly linear in the potential for small stars, kept
  // between the lobe's potential and one known to be too high.
  const double goal = 1.0 / r_equiv;
  double lo = g->points.f_l1;  // r_equiv too large here
  double hi = inf;
  double f1 = std::max(f1_at_side(*g, star, std::min(r_equiv, lobe_side(*g, star))), lo);
  PartResult part = lobe;
  for (int iteration = 0; iteration < 60; ++iteration) {
    part = closed_surface(*g, star, f1, f1 == g->points.f_l1, size);
    const double r = part.surface.r_equiv;
    const double value = 1.0 / r - goal;  // increasing in f1
    if (value == 0.0) break;
    if (value < 0.0) {
      lo = f1;
    } else {
      hi = f1;
    }
    // d(1/r)/d f1 = -(1/r^2) dr/dV dV/df1, dr/dV = r / (3V)
    const double derivative =
        -(1.0 / (r * r)) * (r / (3.0 * part.surface.volume)) * part.volume_slope;
    double next = f1 - value / derivative;
    if (!(derivative > 0.0) || !(next > lo && next < hi)) {
      next = std::isfinite(hi) ? 0.5 * (lo + hi) : 2.0 * f1 - lo + 1e-3;
    }
    const double step = next - f1;
    f1 = next;
    if (std::fabs(step) <= 1e-15 * std::fabs(f1) + 1e-300) {
      part = closed_surface(*g, star, f1, false, size);
      break;
    }
  }
  out.potential = 1.5 + f1;
  out.surface = part.surface;
  return out;
}

Result<ContactEnvelope> contact_envelope(double q, double fill_out) {
  const Result<Geometry> g = geometry_for(q);
  if (!g) return g.refusal();
  if (!(fill_out >= 0.0 && fill_out <= 1.0)) return refuse("fill_out", "from 0 to 1", fill_out);
  const Points& p = g->points;
  const double f1 = p.f_l1 - fill_out * (p.f_l1 - p.f_l2);
  const Envelope env = contact_parts(*g, f1, default_size());
  ContactEnvelope out{};
  out.fill_out = fill_out;
  out.potential = 1.5 + f1;
  out.star1 = env.part1.surface;
  out.star2 = env.part2.surface;
  out.volume = out.star1.volume + out.star2.volume;
  out.area = out.star1.area + out.star2.area;
  return out;
}

Result<double> fill_out_of_potential(double q, double potential) {
  const Result<Geometry> g = geometry_for(q);
  if (!g) return g.refusal();
  const Points& p = g->points;
  const double omega_l1 = 1.5 + p.f_l1, omega_l2 = 1.5 + p.f_l2;
  if (!(potential >= omega_l2 && potential <= omega_l1)) {
    return refuse("potential",
                  "from the outer critical potential " + number_text(omega_l2) +
                      " to the inner one " + number_text(omega_l1),
                  potential);
  }
  const double f = (p.f_l1 - (potential - 1.5)) / (p.f_l1 - p.f_l2);
  return std::clamp(f, 0.0, 1.0);
}

}  // namespace lobeview::exact
