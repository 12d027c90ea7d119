// The weekday-by-time heatmap over 50,000 trades at 5-minute buckets: building the grid
// (index and column widths), painting a screenful of the three panels, and one hover hit
// test. A repaint should stay well inside a 16 ms frame.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QImage>
#include <QPainter>

#include <random>

#include "offscreen_app.h"
#include "presentation/screens/time_analysis/time_heatmap.h"
#include "presentation/theme/app_fonts.h"

namespace time_analysis_views_bench {
namespace {

using namespace vp;

// Times the heatmap stage by stage, from trades to cells to grid to geometry or painted canvas.
// The trades and the cells are each built once, on first use, and shared by the benchmarks; the
// fixed seed repeats the same random sequence in each run. Each benchmark prepares the stages
// before its own outside the timing loop. Those that measure text start the offscreen application
// and load the fonts first, since Qt font metrics need both.
const std::vector<TradeStats>& trades() {
  static const std::vector<TradeStats> list = [] {
    std::vector<TradeStats> out;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> day(0, 364), minute(0, 1439);
    std::normal_distribution<double> r(0.1, 1.2);
    const int64_t start = 1'735'689'600'000;  // 2025-01-01 UTC
    const char* results[] = {"take", "stop", "manual_tp", "manual_sl", "be"};
    for (int i = 0; i < 50'000; ++i) {
      TradeStats t;
      t.tradeId = std::to_string(i);
      // Days 0 to 364 and minutes 0 to 1439 keep the entries inside 2025 UTC. A week has 7 x 288 =
      // 2,016 five-minute slots, so 50,000 trades average about 25 a slot.
      const int64_t at = start + static_cast<int64_t>(day(rng)) * 86'400'000 + static_cast<int64_t>(minute(rng)) * 60'000;
      t.entryTime = at;
      // start is a whole number of days after the epoch, so the remainder is the time of day and
      // the subtraction leaves UTC midnight.
      t.entryDate = at - at % 86'400'000;
      t.rValueNet = r(rng);
      t.pnlNet = *t.rValueNet * 100;
      t.tradeResult = results[i % 5];
      out.push_back(std::move(t));
    }
    return out;
  }();
  return list;
}

const std::vector<HeatmapCell>& cells() {
  static const std::vector<HeatmapCell> list =
      computeHeatmap(trades(), timeAnalysisTzConverter(TimeAnalysisTzMode::utc, "", nullptr), 5);
  return list;
}

void BM_HeatmapCompute(benchmark::State& state) {
  // Fetched before the loop, so the first call's generation of the trades is not timed.
  const auto& t = trades();
  const auto zoned = timeAnalysisTzConverter(TimeAnalysisTzMode::utc, "", nullptr);
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(t.size()))) return;
  for (auto _ : state) benchmark::DoNotOptimize(computeHeatmap(t, zoned, 5));
}
BENCHMARK(BM_HeatmapCompute)->Unit(benchmark::kMillisecond);

void BM_HeatmapLayout(benchmark::State& state) {
  bench::offscreenApp("time_analysis_views_bench");
  loadAppFonts();
  const QFontMetricsF metrics(heatmapCellFont());
  const auto& c = cells();
  if (!vp::bench::haveItems(state, "cells", static_cast<double>(c.size()))) return;
  for (auto _ : state) {
    // The grid is rebuilt in each pass because column widths are part of the cost; the cells and
    // the font metrics are reused.
    auto grid = buildHeatmapGrid(c, false, metrics);
    HeatmapGeometry geometry(grid, 1400);
    benchmark::DoNotOptimize(geometry.height());
  }
}
BENCHMARK(BM_HeatmapLayout)->Unit(benchmark::kMillisecond);

// One screenful (1400 × 900) of the panels side by side, values shown or not.
void BM_HeatmapPaintScreenful(benchmark::State& state) {
  bench::offscreenApp("time_analysis_views_bench");
  loadAppFonts();
  HeatmapCanvas canvas;
  canvas.setGrid(buildHeatmapGrid(cells(), false, QFontMetricsF(heatmapCellFont())), state.range(0) != 0, "USD");
  // The grid must be set first, as the height asked for here is that of its rows. The canvas takes
  // its full height, while the painting below is limited to the first 900 pixels.
  canvas.resize(1400, canvas.heightForWidth(1400));
  QImage image(1400, 900, QImage::Format_ARGB32_Premultiplied);
  const QRect exposed(0, 0, 1400, 900);
  if (!vp::bench::haveItems(state, "rows", static_cast<double>(canvas.grid().rows.size()))) return;
  for (auto _ : state) {
    // Each pass starts from the same black pixels, and the fill counts in the time. The painter of
    // the pass before has ended by then, as it goes out of scope with the loop body.
    image.fill(Qt::black);
    QPainter p(&image);
    canvas.paintTo(p, exposed);
  }
}
BENCHMARK(BM_HeatmapPaintScreenful)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HeatmapHitTest(benchmark::State& state) {
  bench::offscreenApp("time_analysis_views_bench");
  loadAppFonts();
  const auto grid = buildHeatmapGrid(cells(), false, QFontMetricsF(heatmapCellFont()));
  const HeatmapGeometry geometry(grid, 1400);
  // The centre of a cell in the middle row lies clear of cell borders, so rounding cannot move the
  // point into a neighbour.
  const QPointF at = geometry.cellRect(1, grid.rows.size() / 2, 3).center();
  if (!vp::bench::haveItems(state, "rows", static_cast<double>(grid.rows.size()))) return;
  for (auto _ : state) benchmark::DoNotOptimize(geometry.hitTest(at));
}
BENCHMARK(BM_HeatmapHitTest);

}  // namespace
}  // namespace time_analysis_views_bench
