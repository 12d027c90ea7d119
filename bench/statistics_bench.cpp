// Summary and detailed breakdown over 100,000 trades.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <random>

#include "domain/statistics/distributions.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/time_analysis.h"

namespace statistics_bench {
namespace {

// Times the statistics calculations over one list of generated trades. The list is built on first
// use and then only read, so the cases work on the same data and its making stays out of the timed
// loops. Each case hands it to the functions under test and reports its rate in trades.
std::vector<vp::TradeStats> makeTrades(size_t n) {
  // The fixed seed repeats the same sequence in each run. The fields draw from it in turn, so
  // adding, removing or moving a draw changes the values drawn after it.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> r(-3, 4);
  const char* codes[] = {"take", "stop", "breakeven", "manual_tp", "manual_sl", "trailed"};
  // One entry is a JSON list in text form, so the input mixes single values with lists.
  const char* sessions[] = {"London", "NY", R"(["London","NY"])", "Asia"};
  const char* styles[] = {"Scalp", "Swing", "Breakout"};
  const char* mistakes[] = {"FOMO", R"(["Late","FOMO"])", "Oversize"};
  const char* setups[] = {"ORB", "Pullback", "Reversal", "Gap"};
  std::vector<vp::TradeStats> out(n);
  const int64_t base = 1704103200000;
  for (size_t i = 0; i < n; ++i) {
    auto& t = out[i];
    t.tradeId = "T" + std::to_string(i);
    t.tradeResult = codes[rng() % 6];
    t.rValueNet = r(rng);
    // Needs rValueNet set just above. A net R of 1.5 gives a net P&L of 150, a maxR of 2.5 and,
    // with the 1.5 fee added back, a gross of 151.5.
    t.pnlNet = *t.rValueNet * 100;
    t.maxR = *t.rValueNet + 1;
    t.maeR = -0.5;
    t.direction = rng() % 2 ? "Long" : "Short";
    t.session = sessions[rng() % 4];
    t.style = styles[rng() % 3];
    t.entryQuality = static_cast<int64_t>(rng() % 5 + 1);
    // Only trades 0, 3, 6 and so on get tags, 33,334 of the 100,000; the others keep the field's
    // default.
    if (i % 3 == 0) t.mistakeTags = mistakes[rng() % 3];
    t.setup = setups[rng() % 4];
    t.emotionBefore = rng() % 2 ? "Calm" : "Anxious";
    t.followedPlan = rng() % 2 == 0;
    t.plannedRr = 2;
    t.totalFee = 1.5;
    t.pnlGross = *t.pnlNet + 1.5;
    t.riskDollars = 100;
    t.higherTfBias = rng() % 2 ? "bullish" : "bearish";
    // Entries are ten minutes apart, 144 a day, so 100,000 trades spread over about 694 days.
    t.entryTime = base + static_cast<int64_t>(i) * 600000;
    t.entryDate = *t.entryTime / 86400000 * 86400000;  // midnight, as the trade store writes it
    // Between 0 and 3,599,999 ms after the entry, so a trade can still be open when later ones
    // begin.
    t.exitTime = *t.entryTime + static_cast<int64_t>(rng() % 3600000);
  }
  return out;
}

const std::vector<vp::TradeStats>& trades() {
  static const auto value = makeTrades(100000);
  return value;
}

void BM_ComputeSummary(benchmark::State& state) {
  const auto& ts = trades();
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(ts.size()))) return;
  for (auto _ : state) benchmark::DoNotOptimize(vp::StatisticsEngine::computeSummary(ts));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ts.size()));
}
BENCHMARK(BM_ComputeSummary)->Unit(benchmark::kMillisecond);

void BM_ComputeDetailedBreakdown(benchmark::State& state) {
  const auto& ts = trades();
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(ts.size()))) return;
  for (auto _ : state) benchmark::DoNotOptimize(vp::StatisticsEngine::computeDetailedBreakdown(ts));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ts.size()));
}
BENCHMARK(BM_ComputeDetailedBreakdown)->Unit(benchmark::kMillisecond);

void BM_TimeAnalysisAndHistogram(benchmark::State& state) {
  const auto& ts = trades();
  // Made once outside the loop, so the passes time its use and not its construction.
  auto zoned = vp::timeAnalysisTzConverter(vp::TimeAnalysisTzMode::custom, "Europe/Berlin", nullptr);
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(ts.size()))) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::computeTimeAnalysis(ts, 60, zoned));
    benchmark::DoNotOptimize(vp::computeDollarPnlDistribution(ts));
  }
  // Counts a trade once per pass, although two calculations go over the list.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ts.size()));
}
BENCHMARK(BM_TimeAnalysisAndHistogram)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace statistics_bench
