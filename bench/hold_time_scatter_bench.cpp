// The hold-time scatter at the size of the Time Analysis tab: one paint of 50,000 dots
// (grid, dots, axes, trend line) into an image, and one hover hit test through the bucket
// grid. A repaint should stay well inside a frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <random>

#include "offscreen_app.h"
#include "presentation/screens/time_analysis/hold_time_charts.h"

namespace hold_time_scatter_bench {
namespace {

std::vector<vp::HoldTimePoint> randomPoints(size_t n) {
  std::mt19937_64 rng(5);
  std::exponential_distribution<double> hold(1.0 / 45);
  std::normal_distribution<double> r(0.1, 1.4);
  std::vector<vp::HoldTimePoint> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double v = r(rng);
    out[i] = {hold(rng), v, v * 120, i % 3 == 0 ? std::nullopt : std::optional<std::string>(v > 0 ? "take" : "stop")};
  }
  return out;
}

void BM_ScatterPaint(benchmark::State& state) {
  vp::bench::offscreenApp("hold_time_scatter_bench");
  vp::HoldTimeScatterPlot plot;
  plot.resize(640, 220);
  plot.setData(randomPoints(50'000), {-0.004, 0.3}, false, std::nullopt);
  state.counters["points"] = 50'000;
  QImage img(640, 220, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::black);
    QPainter p(&img);
    plot.paintChart(p);
  }
}
BENCHMARK(BM_ScatterPaint)->Unit(benchmark::kMillisecond);

void BM_ScatterHover(benchmark::State& state) {
  vp::bench::offscreenApp("hold_time_scatter_bench");
  vp::HoldTimeScatterPlot plot;
  plot.resize(640, 220);
  plot.setData(randomPoints(50'000), {-0.004, 0.3}, false, std::nullopt);
  plot.pointAt(QPointF(0, 0));  // lays the dots out once, as the first paint does
  state.counters["points"] = 50'000;
  double x = 60;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plot.pointAt(QPointF(x, 110)));
    x = x > 620 ? 60 : x + 7;
  }
}
BENCHMARK(BM_ScatterHover)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hold_time_scatter_bench
