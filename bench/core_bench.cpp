#include <benchmark/benchmark.h>

#include <optional>

#include "bench/evaluation_cost.h"
#include "geometry/roche.h"
#include "geometry/scans.h"

namespace lobeview::bench {
namespace {

constexpr double q = 0.3;

const CriticalPoints& points() {
  static const CriticalPoints p = *critical_points(q);
  return p;
}

// Counts evaluations by running the very marches of the program with a counting potential.
template <class Procedure>
double evaluations_of(Procedure&& procedure) {
  long count = 0;
  procedure([&](double x, double y, double z) {
    ++count;
    return roche_potential(q, x, y, z);
  });
  return static_cast<double>(count);
}

void BM_omega(benchmark::State& state) {
  double x = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(roche_potential(q, x, 0.2, 0.1));
    x += 1e-9;
  }
  state.counters["bare_ns_per_eval"] = bare_ns_per_evaluation();
}
BENCHMARK(BM_omega);

void BM_critical_points(benchmark::State& state) {
  const double n = evaluations_of([](auto&& f) { critical_points_with(f); });
  report(state, n, ns_per_call(state, [&] { benchmark::DoNotOptimize(critical_points(q)); }));
}
BENCHMARK(BM_critical_points);

void BM_contact_fill_out_zero(benchmark::State& state) {
  const double n = evaluations_of([](auto&& f) { contact_with(points(), 0.0, f); });
  report(state, n,
         ns_per_call(state, [&] { benchmark::DoNotOptimize(contact(q, points(), 0.0)); }));
}
BENCHMARK(BM_contact_fill_out_zero);

void BM_critical_points_and_contact(benchmark::State& state) {
  const double n = evaluations_of([](auto&& f) { contact_with(critical_points_with(f), 0.0, f); });
  report(state, n, ns_per_call(state, [&] {
           const std::optional<CriticalPoints> p = critical_points(q);
           benchmark::DoNotOptimize(contact(q, *p, 0.0));
         }));
}
BENCHMARK(BM_critical_points_and_contact);

void BM_detached(benchmark::State& state) {
  const double potential1 = roche_potential(q, 0.0, -0.3, 0.0);
  const double potential2 = points().omega_inner;
  const double n = evaluations_of([&](auto&& f) { detached_with(potential1, potential2, f); });
  report(state, n, ns_per_call(state, [&] {
           benchmark::DoNotOptimize(detached(q, potential1, potential2));
         }));
}
BENCHMARK(BM_detached);

}  // namespace
}  // namespace lobeview::bench

BENCHMARK_MAIN();
