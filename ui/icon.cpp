#include "ui/icon.h"

#include <array>
#include <cmath>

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

}  // namespace

platform::IconImage lobe_icon() {
  constexpr int size = 64;
  constexpr double mass_ratio = 0.5;
  const double omega_inner = critical_points(mass_ratio)->omega_inner;

  // x from -0.65 to 1.65 across, z centred; pixel centres only, so no star centre is met.
  const double scale = 2.3 / size;
  auto potential_at = [&](int px, int py) {
    const double x = -0.65 + (px + 0.5) * scale;
    const double z = (py + 0.5 - size / 2.0) * scale;
    return roche_potential(mass_ratio, x, 0.0, z);
  };
  auto inside = [&](int px, int py) {
    if (px < 0 || py < 0 || px >= size || py >= size) return false;
    return potential_at(px, py) >= omega_inner;
  };

  platform::IconImage icon;
  icon.size = size;
  icon.palette = standard_colours;
  icon.pixels.assign(size * size, outline);
  icon.opaque.assign(size * size, false);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      if (!inside(px, py)) continue;
      const auto i = static_cast<std::size_t>(py * size + px);
      icon.opaque[i] = true;
      const bool edge =
          !inside(px - 1, py) || !inside(px + 1, py) || !inside(px, py - 1) || !inside(px, py + 1);
      const double level = potential_at(px, py) - omega_inner;
      icon.pixels[i] = edge ? outline : level > 2.0 ? centre : level > 0.4 ? core : envelope;
    }
  }
  return icon;
}

}  // namespace lobeview
