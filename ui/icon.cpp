#include "ui/icon.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

#include "geometry/roche.h"

namespace lobeview {

namespace {

// The 16 standard colours; the icon uses black, red, yellow and white.
constexpr std::array<Rgb, 16> standard_colours = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};
constexpr std::uint8_t outline = 0;
constexpr std::uint8_t envelope = 9;
constexpr std::uint8_t core = 11;
constexpr std::uint8_t centre = 15;

// The frame and the depth bands, above omega_inner, shared by the pixels and the outline.
constexpr double icon_left = -0.65;
constexpr double icon_width = 2.3;
constexpr double core_depth = 0.4;
constexpr double centre_depth = 2.0;

constexpr double icon_mass_ratio = 0.5;

// The figure's critical points; the mass ratio lies well inside the domain.
CriticalPoints icon_points() {
  return *critical_points(icon_mass_ratio);
}

double potential(double x, double z) {
  return roche_potential(icon_mass_ratio, x, 0.0, z);
}

// Where the equipotential at `level` crosses the ray from a star's centre at angle theta in the
// (x, z) plane. Each lobe is star-shaped about its centre and ends at the plane through L1, so
// the ray is searched outwards up to that plane and the crossing then bisected.
std::array<double, 2> contour_point(const CriticalPoints& points, double star_x, double theta,
                                    double level) {
  const double dx = std::cos(theta);
  const double dz = std::sin(theta);
  double r_max = icon_width;
  const double towards_l1 = (points.x_l1 - star_x) * dx;
  if (towards_l1 > 0.0) r_max = std::fmin(r_max, (points.x_l1 - star_x) / dx);
  auto above = [&](double r) { return potential(star_x + r * dx, r * dz) >= level; };
  constexpr double step = 1.0 / 256;
  double inner = 0.0;
  double outer = r_max;
  for (double r = step; r < r_max; r += step) {
    if (!above(r)) {
      outer = r;
      break;
    }
    inner = r;
  }
  if (outer < r_max || !above(r_max)) {
    for (int i = 0; i < 60; ++i) {
      const double mid = 0.5 * (inner + outer);
      (above(mid) ? inner : outer) = mid;
    }
  }
  return {star_x + outer * dx, outer * dz};
}

// Fixed-point text with "." whatever the locale.
std::string fixed(double value, int digits) {
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits).ptr;
  return std::string(buffer, end);
}

// Both stars' closed contours at one depth, as one SVG path.
std::string contour_path(const CriticalPoints& points, double depth) {
  constexpr int rays = 360;
  std::string d;
  for (const double star_x : {0.0, 1.0}) {
    for (int i = 0; i < rays; ++i) {
      const double theta = 2.0 * std::numbers::pi * i / rays;
      const auto p = contour_point(points, star_x, theta, points.omega_inner + depth);
      d += i == 0 ? 'M' : 'L';
      d += fixed(p[0], 5);
      d += ' ';
      d += fixed(p[1], 5);
      d += ' ';
    }
    d += "Z ";
  }
  d.pop_back();
  return d;
}

}  // namespace

platform::IconImage lobe_icon(int size) {
  const CriticalPoints points = icon_points();

  // Pixel centres only, so no star centre is met.
  const double scale = icon_width / size;
  auto potential_at = [&](int px, int py) {
    const double x = icon_left + (px + 0.5) * scale;
    const double z = (py + 0.5 - size / 2.0) * scale;
    return potential(x, z);
  };
  auto inside = [&](int px, int py) {
    if (px < 0 || py < 0 || px >= size || py >= size) return false;
    return potential_at(px, py) >= points.omega_inner;
  };

  // The outline keeps the window icon's proportion: one pixel in 64.
  const int outline_width = std::max(1, size / window_icon_size);

  platform::IconImage icon;
  icon.size = size;
  icon.palette = standard_colours;
  icon.pixels.assign(static_cast<std::size_t>(size) * size, outline);
  icon.opaque.assign(static_cast<std::size_t>(size) * size, false);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      if (!inside(px, py)) continue;
      const auto i = static_cast<std::size_t>(py * size + px);
      icon.opaque[i] = true;
      bool edge = false;
      for (int k = 1; k <= outline_width && !edge; ++k) {
        edge = !inside(px - k, py) || !inside(px + k, py) || !inside(px, py - k) ||
               !inside(px, py + k);
      }
      const double level = potential_at(px, py) - points.omega_inner;
      icon.pixels[i] = edge                   ? outline
                       : level > centre_depth ? centre
                       : level > core_depth   ? core
                                              : envelope;
    }
  }
  return icon;
}

std::string lobe_icon_svg() {
  const CriticalPoints points = icon_points();
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"256\" height=\"256\" ";
  svg += "viewBox=\"";
  for (const double v : {icon_left, -icon_width / 2, icon_width, icon_width}) {
    svg += fixed(v, 2);
    svg += ' ';
  }
  svg.back() = '"';
  svg += ">\n";
  svg += "  <title>Roche lobes of a close binary star</title>\n";
  // The outline is one pixel of the window's icon wide.
  svg += "  <path id=\"lobes\" fill=\"#ff0000\" stroke=\"#000000\" stroke-width=\"";
  svg += fixed(icon_width / window_icon_size, 5);
  svg += "\" stroke-linejoin=\"round\" d=\"";
  svg += contour_path(points, 0.0);
  svg += "\"/>\n  <path id=\"cores\" fill=\"#ffff00\" d=\"";
  svg += contour_path(points, core_depth);
  svg += "\"/>\n  <path id=\"centres\" fill=\"#ffffff\" d=\"";
  svg += contour_path(points, centre_depth);
  svg += "\"/>\n</svg>\n";
  return svg;
}

}  // namespace lobeview
