// The combination optimiser at the largest scale its screen allows: 5,000 trades,
// six varying factors (tickers, direction, session, style, stop type, entry quality)
// giving about 150,000 value combinations.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <random>

#include "domain/statistics/optimizer/combinatorial_optimizer.h"

namespace optimizer_bench {
namespace {

std::vector<vp::TradeStats> makeTrades() {
  std::mt19937 rng(42);
  std::vector<vp::TradeStats> out;
  out.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    vp::TradeStats t;
    t.tradeId = std::to_string(i);
    t.rValueNet = std::uniform_real_distribution<double>(-1.2, 2.0)(rng);
    t.tradeResult = *t.rValueNet > 0 ? "take" : "stop";
    t.ticker = "T" + std::to_string(rng() % 50);
    t.direction = rng() % 2 ? "long" : "short";
    t.session = "S" + std::to_string(rng() % 8);
    t.style = "St" + std::to_string(rng() % 12);
    t.stopType = "Stop" + std::to_string(rng() % 6);
    t.entryQuality = static_cast<int64_t>(rng() % 5);
    out.push_back(std::move(t));
  }
  return out;
}

void BM_HyperEdge(benchmark::State& state) {
  const auto trades = makeTrades();
  const int64_t minTrades = state.range(0);
  if (!vp::bench::haveItems(state, "trades", static_cast<double>(trades.size()))) return;
  int64_t evaluated = 0;
  for (auto _ : state) {
    auto result = vp::hyperEdge(trades, minTrades);
    evaluated = result.evaluatedCount;
    benchmark::DoNotOptimize(result);
    if (!vp::bench::requireDone(state, evaluated > 0, "no combination was evaluated")) break;
  }
  state.counters["combinations"] = static_cast<double>(evaluated);
}

}  // namespace

// 10 is the screen's default minimum; 0 admits every combination (no early skip).
BENCHMARK(BM_HyperEdge)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);
}  // namespace optimizer_bench
