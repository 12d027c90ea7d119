// The compare and distributions tabs over 50,000 trades: cutting both slices for each kind
// of configuration, both summaries with the table's cells, the overlay's chart layout and
// paint, and the three distribution holders recomputed after a mode switch.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "domain/utils/time_utils.h"
#include "offscreen_app.h"
#include "presentation/screens/compare/compare_equity_overlay.h"
#include "presentation/screens/compare/compare_table_model.h"
#include "state/providers/compare_provider.h"
#include "state/providers/distributions_provider.h"
#include "state/providers/metric_mode_provider.h"

namespace compare_bench {
namespace {

namespace state = vp::state;
using vp::TradeStats;

// 50,000 trades over about two years, several a day, entry-ordered as the domain list is.
const state::TradeStatsListPtr& trades() {
  // Built on first use and shared by all benchmarks here. The fixed seed repeats the same results
  // on every run, while the dates move with the current time, so that the configurations relative
  // to today still find trades.
  static const state::TradeStatsListPtr list = [] {
    std::mt19937 rng(7);
    std::normal_distribution<double> r(0.2, 1.3);
    state::TradeStatsList out;
    // 50,000 steps of 21 minutes make about 729.2 days, so the list starts 730 days back and its
    // last trade still lies in the past, a little under a day ago.
    const int64_t start = vp::nowMs() - 730LL * 86'400'000;
    for (int i = 0; i < 50'000; ++i) {
      TradeStats t;
      t.tradeId = "t" + std::to_string(i);
      t.entryTime = start + int64_t(i) * 1'260'000;  // 21 minutes apart
      // Cuts the time down to midnight UTC: 90,000,000 ms less its remainder of 3,600,000 gives
      // 86,400,000.
      t.entryDate = *t.entryTime - *t.entryTime % 86'400'000;
      // 15 minutes later and so before the next entry, 21 minutes on: no two trades overlap.
      t.exitTime = *t.entryTime + 900'000;
      t.rValueNet = r(rng);
      // A fixed 125 per R keeps the money, the R value and the result below in agreement: 2 R is
      // 250 and a take, while zero or less is a stop.
      t.pnlNet = *t.rValueNet * 125;
      t.tradeResult = *t.rValueNet > 0 ? "take" : "stop";
      t.direction = i % 2 ? "Long" : "Short";
      out.push_back(std::move(t));
    }
    return std::make_shared<const state::TradeStatsList>(std::move(out));
  }();
  return list;
}

// Arg: 0 period (this quarter), 1 trading days (30), 2 trades (999), 3 custom (a year each).
state::CompareConfig configFor(int64_t arg) {
  const int64_t now = vp::nowMs();
  switch (arg) {
    case 0:
      return state::ComparePeriodConfig{vp::Period::thisQuarter};
    case 1:
      return state::CompareTradingDaysConfig{30};
    case 2:
      return state::CompareTradesConfig{999};
    default:
      // The two ranges meet at 365 days ago, so each holds about half of the list. Any argument
      // other than 0, 1 or 2 ends up here.
      return state::CompareCustomConfig{vp::DateRange{now - 730LL * 86'400'000, now - 365LL * 86'400'000},
                                        vp::DateRange{now - 365LL * 86'400'000, now}};
  }
}

void BM_CompareSlices(benchmark::State& st) {
  const auto config = configFor(st.range(0));
  for (auto _ : st) {
    // Both slices are cut from the whole list on each pass, and their sizes are used so that the
    // work cannot be optimized away.
    auto a = state::_resolveSlice1(*trades(), config);
    auto b = state::_resolveSlice2(*trades(), config);
    benchmark::DoNotOptimize(a.size() + b.size());
  }
}
BENCHMARK(BM_CompareSlices)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Two halves of the list, as a custom configuration over two years gives them.
void BM_CompareSummariesAndTable(benchmark::State& st) {
  const auto config = configFor(3);
  // The slices are cut before the loop, which leaves only the summaries and the table's cells in
  // the measured time.
  const auto a = state::_resolveSlice1(*trades(), config);
  const auto b = state::_resolveSlice2(*trades(), config);
  const std::set<std::string> columns = {"NET_RISK_RESULT", "PNL_NET", "TRADE_RESULT"};
  for (auto _ : st) {
    const auto s1 = vp::StatisticsEngine::computeSummary(a);
    const auto s2 = vp::StatisticsEngine::computeSummary(b);
    auto cols = vp::compare::_buildColumns(s1, s2, false, std::nullopt, columns);
    benchmark::DoNotOptimize(cols.data());
  }
}
BENCHMARK(BM_CompareSummariesAndTable)->Unit(benchmark::kMillisecond);

void BM_CompareOverlayLayoutAndPaint(benchmark::State& st) {
  // Qt needs an application object before text can be drawn with a QPainter, even into an image.
  vp::bench::offscreenApp("compare_bench");
  const auto config = configFor(3);
  const auto c1 = vp::StatisticsEngine::computeEquityCurve(state::_resolveSlice1(*trades(), config));
  const auto c2 = vp::StatisticsEngine::computeEquityCurve(state::_resolveSlice2(*trades(), config));
  QImage image(1100, 300, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : st) {
    // Built anew on each pass because its series are moved into the renderer below. The renderer
    // is new as well, so no layout is carried over from the pass before.
    auto chart = vp::compareOverlayChart(c1, c2, false, std::nullopt);
    vp::charts::LineChartRenderer r;
    r.setOptions(chart.options);
    r.setSeries(std::move(chart.series));
    // Ends with the pass, which frees the image for the next painter; only one may be active on it
    // at a time. The image is not cleared, so each pass paints over the last.
    QPainter p(&image);
    r.paint(p, QRectF(0, 0, 1100, 300));
  }
}
BENCHMARK(BM_CompareOverlayLayoutAndPaint)->Unit(benchmark::kMillisecond);

void BM_DistributionHolders(benchmark::State& st) {
  // The override feeds the prepared list straight to the providers in place of the one they would
  // otherwise derive.
  state::ProviderContainer c({state::domainTradeStatsProvider.overrideWithValue(trades())});
  vp::MetricMode mode = vp::MetricMode::r;
  for (auto _ : st) {
    // Flips on every pass, first to pnl and then back to r, so that each set differs from the one
    // before and leaves the holders something to recompute.
    mode = mode == vp::MetricMode::r ? vp::MetricMode::pnl : vp::MetricMode::r;
    c.notifier(state::distributionMetricModeProvider).set(mode);
    // The reads come after the switch, so they ask for the values of the new mode, and they stay
    // inside the loop so that their cost is measured.
    benchmark::DoNotOptimize(c.read(state::pnlDistributionFullProvider).size());
    benchmark::DoNotOptimize(c.read(state::streakDistributionProvider).longestWin);
    benchmark::DoNotOptimize(c.read(state::winLossComparisonProvider).ratio);
  }
}
BENCHMARK(BM_DistributionHolders)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace compare_bench
