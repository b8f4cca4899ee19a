#include "ui/icon.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/roche.h"

namespace lobeview {
namespace {

constexpr std::uint8_t black = 0, red = 9, yellow = 11, white = 15;

constexpr double mass_ratio = 0.5;

CriticalPoints icon_points() {
  return *critical_points(mass_ratio);
}

// In the (x, z) plane of the figure.
double potential(double x, double z) {
  return roche_potential(mass_ratio, x, 0.0, z);
}

// Where the potential along the x axis falls to omega_inner, from `start` in direction `dir`:
// plain bisection, independent of the icon's ray search.
double axis_crossing(const CriticalPoints& points, double start, double dir) {
  double inner = 1e-9, outer = 1.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (inner + outer);
    (potential(start + dir * mid, 0.0) >= points.omega_inner ? inner : outer) = mid;
  }
  return start + dir * inner;
}

TEST(LobeIcon, WindowIconKeepsItsPixels) {
  // FNV-1a over the palette indices row by row, 0xFF for a transparent pixel, of the 64-pixel
  // icon the window has always shown; every pixel must stay as it was.
  const platform::IconImage icon = lobe_icon();
  ASSERT_EQ(icon.size, 64);
  ASSERT_EQ(icon.pixels.size(), 64u * 64u);
  std::uint64_t hash = 1469598103934665603ull;
  int opaque = 0, counts[16] = {};
  for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
    hash = (hash ^ (icon.opaque[i] ? icon.pixels[i] : 0xFF)) * 1099511628211ull;
    if (icon.opaque[i]) ++opaque, ++counts[icon.pixels[i]];
  }
  EXPECT_EQ(opaque, 746);
  EXPECT_EQ(counts[black], 116);
  EXPECT_EQ(counts[red], 142);
  EXPECT_EQ(counts[yellow], 316);
  EXPECT_EQ(counts[white], 172);
  EXPECT_EQ(hash, 0x572914ff65fe4ed7ull);
}

TEST(LobeIcon, EverySizeDrawsTheSameFigure) {
  const CriticalPoints points = icon_points();
  const double left = axis_crossing(points, 0.0, -1.0);   // star 1's back
  const double right = axis_crossing(points, 1.0, +1.0);  // star 2's back
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const platform::IconImage icon = lobe_icon(size);
    ASSERT_EQ(icon.size, size);
    ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(size * size));
    ASSERT_EQ(icon.opaque.size(), icon.pixels.size());
    auto at = [&](int px, int py) { return static_cast<std::size_t>(py * size + px); };

    // Mirror images across the line of centres, pixel for pixel.
    for (int py = 0; py < size / 2; ++py) {
      for (int px = 0; px < size; ++px) {
        ASSERT_EQ(icon.opaque[at(px, py)], icon.opaque[at(px, size - 1 - py)]);
        ASSERT_EQ(icon.pixels[at(px, py)], icon.pixels[at(px, size - 1 - py)]);
      }
    }

    // Across the middle row: the backs of both lobes within a pixel of the true crossings, and
    // the outline as thick as in the window's icon in proportion.
    const double scale = 2.3 / size;
    const int row = size / 2;
    int first = -1, last = -1;
    for (int px = 0; px < size; ++px) {
      if (!icon.opaque[at(px, row)]) continue;
      if (first < 0) first = px;
      last = px;
    }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(-0.65 + (first + 0.5) * scale, left, scale);
    EXPECT_NEAR(-0.65 + (last + 0.5) * scale, right, scale);
    const int width = std::max(1, size / 64);
    for (int k = 0; k < width; ++k) EXPECT_EQ(icon.pixels[at(first + k, row)], black);
    EXPECT_NE(icon.pixels[at(first + width, row)], black);
    // White at both centres of the larger icons, where a pixel centre lies near them.
    if (size >= 32) {
      EXPECT_EQ(icon.pixels[at(static_cast<int>(0.65 / scale), row)], white);
      EXPECT_EQ(icon.pixels[at(static_cast<int>(1.65 / scale), row)], white);
    }
  }
}

struct Polygon {
  std::vector<std::vector<std::array<double, 2>>> rings;

  // Even-odd rule.
  bool contains(double x, double y) const {
    bool in = false;
    for (const auto& ring : rings) {
      for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const auto& a = ring[i];
        const auto& b = ring[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) {
          in = !in;
        }
      }
    }
    return in;
  }
};

double number(const std::string& text) {
  double value = NAN;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

// The path with this id: "M x z L x z ... Z", one closed ring per star.
Polygon path(const std::string& svg, const std::string& id) {
  Polygon polygon;
  const std::size_t element = svg.find("<path id=\"" + id + "\"");
  EXPECT_NE(element, std::string::npos) << id;
  if (element == std::string::npos) return polygon;
  const std::size_t begin = svg.find(" d=\"", element) + 4;
  const std::string d = svg.substr(begin, svg.find('"', begin) - begin);
  std::istringstream words(d);
  std::string word;
  while (words >> word) {
    if (word == "Z") continue;
    if (word[0] == 'M') polygon.rings.emplace_back();
    EXPECT_TRUE(word[0] == 'M' || word[0] == 'L') << word;
    std::string z;
    words >> z;
    if (polygon.rings.empty()) break;
    polygon.rings.back().push_back({number(word.substr(1)), number(z)});
  }
  return polygon;
}

TEST(LobeIconSvg, ContoursLieOnTheirEquipotentials) {
  const CriticalPoints points = icon_points();
  const std::string svg = lobe_icon_svg();
  EXPECT_EQ(svg.find("<image"), std::string::npos);
  EXPECT_NE(svg.find("viewBox=\"-0.65 -1.15 2.30 2.30\""), std::string::npos);
  const struct {
    const char* id;
    double depth;
  } levels[] = {{"lobes", 0.0}, {"cores", 0.4}, {"centres", 2.0}};
  for (const auto& level : levels) {
    SCOPED_TRACE(level.id);
    const Polygon polygon = path(svg, level.id);
    ASSERT_EQ(polygon.rings.size(), 2u);
    for (std::size_t star = 0; star < 2; ++star) {
      const auto& ring = polygon.rings[star];
      ASSERT_GE(ring.size(), 100u);
      double max_error = 0.0, min_x = 9.0, max_x = -9.0;
      for (const auto& [x, z] : ring) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        // Each star's ring stays on its own side of L1; there the lobes may touch.
        EXPECT_TRUE(star == 0 ? x <= points.x_l1 + 1e-5 : x >= points.x_l1 - 1e-5) << x;
        if (std::abs(x - points.x_l1) < 1e-5) continue;
        max_error =
            std::max(max_error, std::abs(potential(x, z) - points.omega_inner - level.depth));
      }
      EXPECT_LT(max_error, 1e-3);
      if (level.depth == 0.0) {
        // The lobes reach from their backs to L1.
        EXPECT_NEAR(star == 0 ? min_x : max_x,
                    star == 0 ? axis_crossing(points, 0.0, -1.0) : axis_crossing(points, 1.0, 1.0),
                    1e-4);
        EXPECT_NEAR(star == 0 ? max_x : min_x, points.x_l1, 2e-3);
      }
    }
  }
}

TEST(LobeIconSvg, AgreesWithThePixelsAwayFromTheEdges) {
  const CriticalPoints points = icon_points();
  const std::string svg = lobe_icon_svg();
  const Polygon lobes = path(svg, "lobes");
  const Polygon cores = path(svg, "cores");
  const Polygon centres = path(svg, "centres");
  constexpr int size = 256;
  const platform::IconImage icon = lobe_icon(size);
  const double scale = 2.3 / size;
  int compared = 0;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      const double x = -0.65 + (px + 0.5) * scale;
      const double z = -1.15 + (py + 0.5) * scale;
      const double depth = potential(x, z) - points.omega_inner;
      const bool near_a_contour =
          std::abs(depth) < 0.02 || std::abs(depth - 0.4) < 0.02 || std::abs(depth - 2.0) < 0.05;
      const auto i = static_cast<std::size_t>(py * size + px);
      if (near_a_contour || (icon.opaque[i] && icon.pixels[i] == black)) continue;
      const std::uint8_t colour = !lobes.contains(x, z)    ? 0xFF
                                  : centres.contains(x, z) ? white
                                  : cores.contains(x, z)   ? yellow
                                                           : red;
      ASSERT_EQ(icon.opaque[i] ? icon.pixels[i] : 0xFF, colour) << px << "," << py;
      ++compared;
    }
  }
  EXPECT_GT(compared, size * size / 2);
}

}  // namespace
}  // namespace lobeview
