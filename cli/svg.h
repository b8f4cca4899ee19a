#pragma once

// The cross-section of one case as SVG: the critical surfaces and the star surfaces as smooth
// paths traced on the exact potential, or the window's own point set.

#include <string>
#include <vector>

#include "cli/options.h"
#include "geometry/result.h"
#include "plot/plot_target.h"

namespace lobeview::cli {

enum class Plane { xz, xy };

struct PlotSettings {
  Command command = Command::lobes;
  Plane plane = Plane::xz;
  bool dots = false;
};

// A refusal carries the case's error message.
Result<std::string> plot_svg(const Case& c, const PlotSettings& settings);

// What the window's plot procedures draw, as they draw it: erasing forgets the points.
class PointRecorder : public PlotTarget {
 public:
  struct Point {
    float x, y;
    Rgb colour;
  };
  struct Caption {
    float x, y;
    std::string text;
  };
  void fill_rect(double, double, double, double, Rgb) override;
  void plot_point(float x, float y, Rgb colour) override;
  void move_text_to(float x, float y) override;
  void print_line(std::string_view text) override;

  std::vector<Point> points;
  std::vector<Caption> captions;

 private:
  float text_x_ = 0.0F, text_y_ = 0.0F;
};

// The window's points of a case: the critical surfaces, and the star surfaces for the second
// stage. `grid` is the grid part of the case's record.
struct GridPlotInput {
  double q;
  double x_l1, omega_inner, x_l2, omega_outer;
  bool stars;
  double surface_potential1, surface_potential2;
};
PointRecorder window_points(const GridPlotInput& input);

}  // namespace lobeview::cli
