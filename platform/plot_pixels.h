#pragma once

// Where plot units land on the plot area's backing image. The image and its vector copies both
// place every fill, point and caption through these, so the copies match the image pixel for
// pixel.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "plot/plot_target.h"

namespace lobeview::platform {

struct PixelGrid {
  int width, height;  // device pixels of the drawing surface

  double scale_x() const { return width / plot_width; }
  double scale_y() const { return height / plot_height; }

  // Device pixels [left, right) x [top, bottom): every pixel the rectangle touches, clipped.
  struct Span {
    int left, top, right, bottom;
  };
  Span fill_span(double x1, double y1, double x2, double y2) const {
    const int left = std::max(0, floor_pixel(std::min(x1, x2), scale_x()));
    const int top = std::max(0, floor_pixel(std::min(y1, y2), scale_y()));
    const int right = std::min(width, ceil_pixel(std::max(x1, x2), scale_x()));
    const int bottom = std::min(height, ceil_pixel(std::max(y1, y2), scale_y()));
    return {left, top, std::max(left, right), bottom};
  }

  struct Pixel {
    int x, y;
  };
  // The pixel a point falls in; none outside the surface.
  std::optional<Pixel> point_pixel(float x, float y) const {
    const double px = std::floor(static_cast<double>(x) * scale_x());
    const double py = std::floor(static_cast<double>(y) * scale_y());
    if (px < 0.0 || py < 0.0 || px >= width || py >= height) return std::nullopt;
    return Pixel{static_cast<int>(px), static_cast<int>(py)};
  }

  // A caption's top-left corner in logical pixels (device pixels over the pixel ratio).
  struct Corner {
    double x, y;
  };
  Corner text_corner(double x, double y, double pixel_ratio) const {
    return {x * scale_x() / pixel_ratio, y * scale_y() / pixel_ratio};
  }

 private:
  static int floor_pixel(double v, double scale) { return static_cast<int>(std::floor(v * scale)); }
  static int ceil_pixel(double v, double scale) { return static_cast<int>(std::ceil(v * scale)); }
};

// One drawing call as the plot area received it. A caption keeps the text position it was
// printed at, so a replay needs no font arithmetic of its own.
struct PlotOp {
  enum class Kind { fill, point, text };
  Kind kind;
  double x1, y1, x2, y2;  // a fill's corners; a point's or a caption's position in (x1, y1)
  Rgb colour;
  std::string text;
};

}  // namespace lobeview::platform
