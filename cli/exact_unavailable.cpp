// Stands in for the exact geometry where the core is built without it, so that the grid values
// still work; every exact value is refused with the reason.

#include "geometry/exact.h"

namespace lobeview::exact {
namespace {

Refusal unavailable() {
  return {"q", "the exact geometry is not part of this build; use --values grid"};
}

}  // namespace

Result<LagrangePoints> lagrange_points(double) {
  return unavailable();
}
Result<LobeReport> lobe_report(double) {
  return unavailable();
}
double eggleton_radius(double) {
  return 0.0;
}
Result<StarSurface> star_at_potential(double, int, double) {
  return unavailable();
}
Result<StarSurface> star_from_side(double, int, double) {
  return unavailable();
}
Result<StarSurface> star_from_r_equiv(double, int, double) {
  return unavailable();
}
Result<ContactEnvelope> contact_envelope(double, double) {
  return unavailable();
}
Result<double> fill_out_of_potential(double, double) {
  return unavailable();
}

}  // namespace lobeview::exact
