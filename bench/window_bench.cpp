// The window's calculation commands end to end, offscreen: computation, box writes and drawing
// into the plot area's backing image.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include "bench/evaluation_cost.h"
#include "geometry/scans.h"
#include "platform/window.h"
#include "plot/roche_plot.h"
#include "ui/form1.h"

namespace lobeview::bench {
namespace {

struct NullTarget : PlotTarget {
  void fill_rect(double, double, double, double, Rgb) override {}
  void plot_point(float, float, Rgb) override {}
  void print_line(std::string_view) override {}
  void set_busy_pointer(bool) override {}
};

// Evaluations of one first stage for the model's mass ratio, through the program's own marches.
double first_stage_evaluations(RocheModel model) {
  long count = 0;
  auto counted = [&](double x, double y, double z) {
    ++count;
    return omega(model, x, y, z);
  };
  NullTarget target;
  critical_points_with(model, counted);
  model.fill_out = 0.0;
  contact_with(model, counted);
  roche_draw_with(model, target, counted);
  return static_cast<double>(count);
}

// Evaluations of one second stage for a model whose surface potentials are already set.
double second_stage_evaluations(RocheModel model, bool contact_pair) {
  long count = contact_pair ? 0 : 2;  // the side radii's potentials
  auto counted = [&](double x, double y, double z) {
    ++count;
    return omega(model, x, y, z);
  };
  NullTarget target;
  if (contact_pair) {
    contact_with(model, counted);
  } else {
    detached_with(model, counted);
  }
  roche_draw_with(model, target, counted);
  roche_draw_star_with(model, target, counted);
  return static_cast<double>(count);
}

void BM_Command1_Click(benchmark::State& state) {
  Form1 form;
  form.start();
  form.Command1_Click();
  const double n = first_stage_evaluations(form.model());
  report(state, n, ns_per_call(state, [&] { form.Command1_Click(); }));
}
BENCHMARK(BM_Command1_Click)->Unit(benchmark::kMicrosecond);

void BM_Command5_Click(benchmark::State& state) {
  Form1 form;
  form.start();
  form.Command1_Click();
  const int config = static_cast<int>(state.range(0));
  if (config == 0) form.Command2_Click();
  if (config == 1) form.Command3_Click();
  if (config == 2) form.Command4_Click();
  form.Command5_Click();
  const double n = second_stage_evaluations(form.model(), config == 2);
  report(state, n, ns_per_call(state, [&] { form.Command5_Click(); }));
  state.SetLabel(config == 0 ? "detached" : config == 1 ? "semi detach" : "contact");
}
BENCHMARK(BM_Command5_Click)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lobeview::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  lobeview::platform::Application app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
