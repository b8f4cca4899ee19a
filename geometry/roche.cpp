#include "geometry/roche.h"

#include "geometry/block_marches.h"
#include "geometry/scans.h"

namespace lobeview {

std::optional<CriticalPoints> critical_points(double mass_ratio, MarchPath path) {
  if (!in_mass_ratio_domain(mass_ratio)) return std::nullopt;
  if (path == MarchPath::Scalar) return critical_points_with(potential_of(mass_ratio));
  return critical_points_blocks(BlockPotential(mass_ratio, path));
}

ContactSurfaces contact(double mass_ratio, const CriticalPoints& points, double fill_out,
                        MarchPath path) {
  if (path == MarchPath::Scalar) return contact_with(points, fill_out, potential_of(mass_ratio));
  return contact_blocks(points, fill_out, BlockPotential(mass_ratio, path));
}

Extents detached(double mass_ratio, double surface_potential1, double surface_potential2,
                 MarchPath path) {
  if (path == MarchPath::Scalar) {
    return detached_with(surface_potential1, surface_potential2, potential_of(mass_ratio));
  }
  return detached_blocks(surface_potential1, surface_potential2, BlockPotential(mass_ratio, path));
}

}  // namespace lobeview
