#include "plot/roche_plot.h"

#include <string>

#include "geometry/scans.h"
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

namespace {

constexpr double star_centres[] = {0.0, 1.0};

}  // namespace

void roche_draw(const RocheModel& model, PlotTarget& target) {
  target.set_busy_pointer(true);
  target.fill_rect(0.0, 0.0, plot_width, plot_height, bright_white);
  for (const double x0 : star_centres) {
    for (int d = 0; d < rays_per_star; ++d) {
      const RayDirection ray = ray_direction(d);
      const RayPoint inner = ray_scan(model, x0, ray.s, ray.c, radius_step, model.omega_inner);
      plot_pair(target, inner.x, inner.z, black);
      if (!inner.stopped) continue;
      const RayPoint outer = ray_scan(model, x0, ray.s, ray.c, inner.r, model.omega_outer);
      plot_pair(target, outer.x, outer.z, black);
    }
  }
  target.set_busy_pointer(false);
}

void roche_draw_star(const RocheModel& model, PlotTarget& target) {
  target.set_busy_pointer(true);
  // The white point moves the text position to the top-left corner.
  target.plot_point(0.0F, 0.0F, bright_white);
  target.print_line("star1 surface potential " + format_number(model.surface_potential1, 3));
  target.print_line("star2 surface potential " + format_number(model.surface_potential2, 3));
  const double thresholds[] = {model.surface_potential1, model.surface_potential2};
  for (int star = 0; star < 2; ++star) {
    for (int d = 0; d < rays_per_star; ++d) {
      const RayDirection ray = ray_direction(d);
      const RayPoint point =
          ray_scan(model, star_centres[star], ray.s, ray.c, radius_step, thresholds[star]);
      plot_pair(target, point.x, point.z, light_red);
    }
  }
  target.set_busy_pointer(false);
}

}  // namespace lobeview
