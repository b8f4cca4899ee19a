#include "plot/roche_plot.h"

#include <string>

#include "text/number_text.h"

namespace lobeview {

RayPoint ray_scan(double mass_ratio, double x0, double s, double c, double r_start,
                  double threshold, MarchPath path) {
  if (path == MarchPath::Scalar) {
    return ray_scan_with(potential_of(mass_ratio), x0, s, c, r_start, threshold);
  }
  // A chain with no radius (a start past the limit, or refused) gives the untried start point.
  const RadiusChain chain(r_start);
  return ray_scan_blocks(BlockPotential(mass_ratio, path), x0, s, c, chain, 0, threshold).point;
}

void plot_pair(PlotTarget& target, double x, double z, Rgb colour) {
  const double px = plot_scale * x + plot_origin_x;
  const double py = plot_scale * z + plot_origin_y;
  target.plot_point(static_cast<float>(px), static_cast<float>(py), colour);
  target.plot_point(static_cast<float>(px), static_cast<float>(plot_height - py), colour);
}

std::string star_caption(int star, double surface_potential) {
  return "star" + std::to_string(star) + " surface potential " +
         format_number(surface_potential, 3);
}

void roche_draw(double mass_ratio, const CriticalPoints& points, PlotTarget& target,
                MarchPath path) {
  if (path == MarchPath::Scalar) return roche_draw_with(points, target, potential_of(mass_ratio));
  roche_draw_blocks(points, target, BlockPotential(mass_ratio, path));
}

void roche_draw_star(double mass_ratio, double surface_potential1, double surface_potential2,
                     PlotTarget& target, MarchPath path) {
  if (path == MarchPath::Scalar) {
    return roche_draw_star_with(surface_potential1, surface_potential2, target,
                                potential_of(mass_ratio));
  }
  roche_draw_star_blocks(surface_potential1, surface_potential2, target,
                         BlockPotential(mass_ratio, path));
}

}  // namespace lobeview
