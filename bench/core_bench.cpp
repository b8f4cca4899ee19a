#include <benchmark/benchmark.h>

#include "bench/evaluation_cost.h"
#include "geometry/roche.h"
#include "geometry/scans.h"

namespace lobeview::bench {
namespace {

RocheModel first_stage_model() {
  RocheModel model;
  model.mass_ratio = 0.3;
  critical_points(model);
  contact(model);
  return model;
}

// Counts evaluations by running the very marches of the program with a counting potential.
template <class Procedure>
double evaluations_of(RocheModel model, Procedure&& procedure) {
  long count = 0;
  procedure(model, [&](double x, double y, double z) {
    ++count;
    return omega(model, x, y, z);
  });
  return static_cast<double>(count);
}

void BM_omega(benchmark::State& state) {
  const RocheModel model = first_stage_model();
  double x = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(omega(model, x, 0.2, 0.1));
    x += 1e-9;
  }
  state.counters["bare_ns_per_eval"] = bare_ns_per_evaluation();
}
BENCHMARK(BM_omega);

void BM_critical_points(benchmark::State& state) {
  RocheModel model = first_stage_model();
  const double n =
      evaluations_of(model, [](RocheModel& m, auto&& f) { critical_points_with(m, f); });
  report(state, n, ns_per_call(state, [&] {
           critical_points(model);
           benchmark::DoNotOptimize(model.omega_inner);
         }));
}
BENCHMARK(BM_critical_points);

void BM_contact_fill_out_zero(benchmark::State& state) {
  RocheModel model = first_stage_model();
  model.fill_out = 0.0;
  const double n = evaluations_of(model, [](RocheModel& m, auto&& f) { contact_with(m, f); });
  report(state, n, ns_per_call(state, [&] {
           contact(model);
           benchmark::DoNotOptimize(model.side2);
         }));
}
BENCHMARK(BM_contact_fill_out_zero);

void BM_critical_points_and_contact(benchmark::State& state) {
  RocheModel model = first_stage_model();
  const double n = evaluations_of(model, [](RocheModel& m, auto&& f) {
    critical_points_with(m, f);
    contact_with(m, f);
  });
  report(state, n, ns_per_call(state, [&] {
           critical_points(model);
           contact(model);
           benchmark::DoNotOptimize(model.side2);
         }));
}
BENCHMARK(BM_critical_points_and_contact);

void BM_detached(benchmark::State& state) {
  RocheModel model = first_stage_model();
  model.surface_potential1 = omega(model, 0.0, -0.3, 0.0);
  model.surface_potential2 = model.omega_inner;
  const double n = evaluations_of(model, [](RocheModel& m, auto&& f) { detached_with(m, f); });
  report(state, n, ns_per_call(state, [&] {
           detached(model);
           benchmark::DoNotOptimize(model.side1);
         }));
}
BENCHMARK(BM_detached);

}  // namespace
}  // namespace lobeview::bench

BENCHMARK_MAIN();
