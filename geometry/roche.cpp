#include "geometry/roche.h"

#include "geometry/scans.h"

namespace lobeview {

void critical_points(RocheModel& model) {
  critical_points_with(model, model_potential(model));
}

void contact(RocheModel& model) {
  contact_with(model, model_potential(model));
}

void detached(RocheModel& model) {
  detached_with(model, model_potential(model));
}

}  // namespace lobeview
