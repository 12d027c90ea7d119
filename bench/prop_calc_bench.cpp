// The prop-firm projection over 50,000 trades: cold (the trade facts worked out too) and
// after an input change, with the facts of the trade list cached as the calculator keeps them.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <random>

#include "domain/statistics/prop_calculator.h"

namespace prop_calc_bench {
namespace {

std::vector<vp::TradeStats> makeTrades(size_t n) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> r(-1.2, 2.0);
  const char* tickers[] = {"ES", "NQ", "MES", "CL", "GC", "RTY"};
  std::vector<vp::TradeStats> out(n);
  const int64_t start = 1704103200000;
  for (size_t i = 0; i < n; ++i) {
    auto& t = out[i];
    t.tradeId = "t" + std::to_string(i);
    t.rValueNet = r(rng);
    t.entryTime = start + static_cast<int64_t>(i) * 1'800'000;
    t.exitTime = *t.entryTime + 900'000;
    t.ticker = tickers[rng() % 6];
    t.riskDollars = 40.0 + static_cast<double>(rng() % 300);
  }
  return out;
}

const std::vector<vp::TradeStats>& trades() {
  static const auto t = makeTrades(50000);
  return t;
}

void BM_PropCalcCold(benchmark::State& st) {
  vp::PropCalcInput in;
  const auto& list = trades();  // made before the timed runs
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(list.size()))) return;
  for (auto _ : st) benchmark::DoNotOptimize(vp::computePropCalc(in, list));
}
BENCHMARK(BM_PropCalcCold)->Unit(benchmark::kMillisecond);

void BM_PropCalcKeystroke(benchmark::State& st) {
  const vp::PropCalcTradeFacts facts = vp::propCalcTradeFacts(trades());
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(trades().size()))) return;
  vp::PropCalcInput in;
  int k = 0;
  for (auto _ : st) {
    in.riskPerTrade = 250 + (++k % 100);
    benchmark::DoNotOptimize(vp::computePropCalc(in, facts));
  }
}
BENCHMARK(BM_PropCalcKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace prop_calc_bench
