// The hyper-edge search at the hub's scale: 20,000 and 50,000 trades with 50 and 150
// tickers and every other factor varying (direction, session, style, stop type, entry
// quality, weekday, hour), at the screen's default minimum of 10.
//   BM_HyperEdgeSearch: the search itself, as the worker runs it.
//   BM_HyperEdgeStart: what the UI thread spends when a search starts (the holder made
//     and the runner started); the search in flight is dropped when the holder goes.
//   BM_HyperEdgeThroughHolder: a minimum written, then the event loop pumped until the
//     result shows; `longest_ui_stall_ms` is the longest single step of the UI thread
//     (the write, or one turn of the loop, the result's delivery included).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "domain/utils/time_utils.h"
#include "state/providers/hyper_edge_provider.h"

namespace hyper_edge_bench {
namespace {

namespace state = vp::state;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "hyper_edge_bench";
  static char* argv[] = {name, nullptr};
  static auto* created = new QCoreApplication(argc, argv);
  return *created;
}

state::TradeStatsListPtr trades(int count, int tickers) {
  static std::map<std::pair<int, int>, state::TradeStatsListPtr> made;
  auto& slot = made[{count, tickers}];
  if (slot) return slot;
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> r(-1.2, 2.0);
  state::TradeStatsList out;
  out.reserve(count);
  const int64_t start = vp::nowMs() - 900LL * 86'400'000;
  for (int i = 0; i < count; ++i) {
    vp::TradeStats t;
    t.tradeId = "t" + std::to_string(i);
    t.entryTime = start + int64_t(i) * 1'555'000;  // about 25 minutes apart, all hours
    t.entryDate = *t.entryTime - *t.entryTime % 86'400'000;
    t.rValueNet = r(rng);
    t.pnlNet = *t.rValueNet * 100;
    t.tradeResult = *t.rValueNet > 0 ? "take" : "stop";
    t.ticker = "T" + std::to_string(rng() % tickers);
    t.direction = rng() % 2 ? "Long" : "Short";
    t.session = "S" + std::to_string(rng() % 8);
    t.style = "St" + std::to_string(rng() % 12);
    t.stopType = "Stop" + std::to_string(rng() % 6);
    t.entryQuality = static_cast<int64_t>(rng() % 5 + 1);
    out.push_back(std::move(t));
  }
  slot = std::make_shared<const state::TradeStatsList>(std::move(out));
  return slot;
}

void BM_HyperEdgeSearch(benchmark::State& st) {
  const auto list = trades(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(list->size()))) return;
  int64_t evaluated = 0;
  for (auto _ : st) {
    auto result = vp::hyperEdge(*list, state::kDefaultMinTradesFilter);
    evaluated = result.evaluatedCount;
    benchmark::DoNotOptimize(result);
    if (!vp::bench::requireDone(st, evaluated > 0, "no combination was evaluated")) break;
  }
  st.counters["combinations"] = static_cast<double>(evaluated);
}
// The 50,000-trade searches take most of a minute each: with VP_BENCH_FULL set only.
BENCHMARK(BM_HyperEdgeSearch)
    ->Args({20'000, 50})
    ->Args({20'000, 150})
    ->Apply([](benchmark::internal::Benchmark* b) {
      if (std::getenv("VP_BENCH_FULL")) b->Args({50'000, 50})->Args({50'000, 150});
    })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_HyperEdgeStart(benchmark::State& st) {
  app();
  const auto list = trades(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  state::ProviderContainer c({state::domainTradeStatsProvider.overrideWithValue(list)});
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(list->size()))) return;
  int64_t minTrades = state::kDefaultMinTradesFilter;
  for (auto _ : st) {
    minTrades = minTrades == 10 ? 11 : 10;
    c.notifier(state::minTradesFilterProvider).set(minTrades);
    benchmark::DoNotOptimize(c.read(state::hyperEdgeProvider).isLoading());
  }
  c.invalidate(state::hyperEdgeProvider);
  QThreadPool::globalInstance()->waitForDone();
}
BENCHMARK(BM_HyperEdgeStart)
    ->Args({20'000, 50})
    ->Args({50'000, 150})
    ->Unit(benchmark::kMicrosecond);

void BM_HyperEdgeThroughHolder(benchmark::State& st) {
  app();
  const auto list = trades(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  state::ProviderContainer c({state::domainTradeStatsProvider.overrideWithValue(list)});
  bool done = false;
  state::Subscription sub = c.listen(state::hyperEdgeProvider, [&](const auto& v) { done = !v.isLoading(); });
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(list->size()))) return;
  int64_t minTrades = state::kDefaultMinTradesFilter;
  double longestStall = 0;
  for (auto _ : st) {
    done = false;
    minTrades = minTrades == 10 ? 11 : 10;
    QElapsedTimer turn;
    turn.start();
    c.notifier(state::minTradesFilterProvider).set(minTrades);
    longestStall = std::max(longestStall, turn.nsecsElapsed() / 1e6);
    while (!done) {
      turn.restart();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      longestStall = std::max(longestStall, turn.nsecsElapsed() / 1e6);
    }
  }
  st.counters["longest_ui_stall_ms"] = longestStall;
}
BENCHMARK(BM_HyperEdgeThroughHolder)
    ->Args({20'000, 50})
    ->Args({50'000, 150})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hyper_edge_bench
