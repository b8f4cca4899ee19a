#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "geometry/roche.h"

namespace lobeview::bench {

// Nanoseconds for one potential evaluation in a bare loop over march-like samples: the floor
// against which every procedure's cost per evaluation is compared. Best of several rounds.
inline double bare_ns_per_evaluation() {
  static const double cost = [] {
    constexpr int sweeps = 200;
    constexpr int per_round = sweeps * 10000;
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
      double sum = 0.0;
      const auto start = std::chrono::steady_clock::now();
      for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (int i = 1; i <= 10000; ++i) {
          sum += roche_potential(0.3, static_cast<double>(i) / 10000.0, 0.0, 0.0);
        }
      }
      benchmark::DoNotOptimize(sum);
      const std::chrono::duration<double, std::nano> elapsed =
          std::chrono::steady_clock::now() - start;
      best = std::min(best, elapsed.count() / per_round);
    }
    return best;
  }();
  return cost;
}

// Reports the evaluation count and how far the measured time per call exceeds the cost of that
// many bare evaluations (1.0 means no overhead beyond the arithmetic).
inline void report(benchmark::State& state, double evaluations, double ns_per_call) {
  state.counters["evaluations"] = evaluations;
  state.counters["bare_ns_per_eval"] = bare_ns_per_evaluation();
  state.counters["ratio_to_bare"] = ns_per_call / (evaluations * bare_ns_per_evaluation());
}

// Nanoseconds of one call of the body, by the same clock as the bare loop.
template <class Body>
double call_ns(Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

// The best call over the benchmark's iterations.
template <class Body>
double ns_per_call(benchmark::State& state, Body&& body) {
  double best = 1e18;
  for (auto _ : state) best = std::min(best, call_ns(body));
  return best;
}

// The best call over a number of rounds, for a floor measured beside a benchmark.
template <class Body>
double best_ns(Body&& body, int rounds) {
  double best = 1e18;
  for (int i = 0; i < rounds; ++i) best = std::min(best, call_ns(body));
  return best;
}

}  // namespace lobeview::bench
