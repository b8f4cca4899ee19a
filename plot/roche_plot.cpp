#include "plot/roche_plot.h"

#include <string>

#include "text/number_text.h"

namespace lobeview {

RayPoint ray_scan(const RocheModel& model, double x0, double s, double c, double r_start,
                  double threshold) {
  return ray_scan_with(model_potential(model), x0, s, c, r_start, threshold);
}

void plot_pair(PlotTarget& target, double x, double z, Rgb colour) {
  const double px = 1000.0 * x + 1500.0;
  const double py = 1000.0 * z + 1000.0;
  target.plot_point(static_cast<float>(px), static_cast<float>(py), colour);
  target.plot_point(static_cast<float>(px), static_cast<float>(plot_height - py), colour);
}

std::string star_caption(int star, double surface_potential) {
  return "star" + std::to_string(star) + " surface potential " +
         format_number(surface_potential, 3);
}

void roche_draw(const RocheModel& model, PlotTarget& target) {
  roche_draw_with(model, target, model_potential(model));
}

void roche_draw_star(const RocheModel& model, PlotTarget& target) {
  roche_draw_star_with(model, target, model_potential(model));
}

}  // namespace lobeview
