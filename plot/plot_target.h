#pragma once

#include <cstdint>
#include <string_view>

namespace lobeview {

struct Rgb {
  std::uint8_t red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb black{0, 0, 0};
inline constexpr Rgb light_red{255, 0, 0};
inline constexpr Rgb bright_white{255, 255, 255};
inline constexpr Rgb grey{192, 192, 192};

// Plot frame: 4000 units across and 2000 down over the drawing surface, y growing downward.
inline constexpr double plot_width = 4000.0;
inline constexpr double plot_height = 2000.0;

// What the plots need from the plot area. The area keeps what is drawn.
class PlotTarget {
 public:
  virtual ~PlotTarget() = default;
  // Fills the rectangle with corners (x1, y1) and (x2, y2) in plot units.
  virtual void fill_rect(double x1, double y1, double x2, double y2, Rgb colour) = 0;
  // One pixel at plot coordinates.
  virtual void plot_point(float x, float y, Rgb colour) = 0;
  // Puts the text position at plot coordinates.
  virtual void move_text_to(float x, float y) = 0;
  // One line of text whose top-left corner is the text position, which then moves to the left
  // edge one line lower.
  virtual void print_line(std::string_view text) = 0;
};

}  // namespace lobeview
