#pragma once

// The Roche geometry to the limit of double arithmetic, beside the window's 1e-4 grid marches.
// Same frame and potential as the grid: star 1 at the origin, star 2 (mass ratio q = M2/M1) at
// (1, 0, 0), separation 1, roche_potential(q, x, y, z). Every function takes values, returns a
// value or a Refusal, keeps no state and may be called from many threads at once.

#include "geometry/result.h"

namespace lobeview::exact {

inline constexpr double min_mass_ratio = 1e-11;
inline constexpr double max_mass_ratio = 1.0;

struct LagrangePoints {
  double x_l1, x_l2, x_l3;  // on the x axis; L4 and L5 lie at (1/2, ±sqrt(3)/2, 0)
  double omega_l1, omega_l2, omega_l3, omega_l4;  // omega_l5 equals omega_l4
};

// A closed surface around one star, measured from that star's centre.
struct Surface {
  double back;   // along the x axis away from the companion
  double side;   // along +y
  double pole;   // along +z
  double point;  // along the x axis toward the companion (a lobe's: the distance to L1)
  double volume;
  double area;
  double r_equiv;  // (3 volume / 4 pi)^(1/3)
  // Estimated quadrature errors of volume and area (a bound, not a signed correction): the
  // differences from coarser rules.
  double volume_error;
  double area_error;
};

struct LobeReport {
  double q;
  LagrangePoints points;
  Surface star1, star2;             // the two Roche lobes (surfaces at omega_l1)
  double r_eggleton1, r_eggleton2;  // Eggleton's approximation, for comparison only
};

// One star's surface at a given potential, for detached and semi-detached stars.
struct StarSurface {
  double potential;
  Surface surface;
};

// A common envelope, split by the plane x = x_l1 into the two stars' parts. A part's point is
// its distance from its star's centre to the dividing plane; its area leaves out the disc.
struct ContactEnvelope {
  double fill_out;
  double potential;
  Surface star1, star2;
  double volume, area;  // of the whole envelope
};

Result<LagrangePoints> lagrange_points(double q);
Result<LobeReport> lobe_report(double q);

// Eggleton's r_L / a for a star whose mass over its companion's is p (1/q for star 1, q for 2).
double eggleton_radius(double p);

// The largest surface potential taken: the star's radius is then about 1e-50 of the separation.
inline constexpr double max_star_potential = 1e50;

// star is 1 or 2. The surface of a star at a potential from omega_l1 to max_star_potential.
Result<StarSurface> star_at_potential(double q, int star, double potential);
// The potential at (0, side, 0) or (1, side, 0): 0 < side < the lobe's side radius.
Result<StarSurface> star_from_side(double q, int star, double side);
// The potential whose surface has this equivalent radius: 0 < r_equiv <= the lobe's.
Result<StarSurface> star_from_r_equiv(double q, int star, double r_equiv);

// Fill-out f in [0, 1]: potential = omega_l1 - f (omega_l1 - omega_l2).
Result<ContactEnvelope> contact_envelope(double q, double fill_out);
// The inverse: the fill-out of a potential from omega_l2 to omega_l1.
Result<double> fill_out_of_potential(double q, double potential);

}  // namespace lobeview::exact
