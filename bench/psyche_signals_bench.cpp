// The first half of the behavioural analysis over 50,000 trades with every optional
// column filled: the signals, head versus hands, energy and tilt, and one aggregate
// read in full (as the archetype scorers and trap tests will read it).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "domain/psyche/archetype_aggregates.h"
#include "domain/psyche/head_vs_hands.h"
#include "domain/psyche/psyche_engine_internal.h"
#include "domain/psyche/trade_signals.h"
#include "domain/utils/time_utils.h"
#include "psyche_input.h"

namespace psyche_signals_bench {
namespace {

const vp::PsycheInput& input() {
  static const auto in = vp::bench::makeInput(50000);
  return in;
}

const std::vector<vp::TradeSignal>& signals() {
  static const auto s = vp::buildSignals(input());
  return s;
}

// The same trades with the cells by position, as the profile holders hand them over.
const vp::PsycheInput& positionalInput() {
  static const auto in = [] {
    vp::PsycheInput copy = input();
    copy.cells = vp::psycheCellsByPosition(copy);
    return copy;
  }();
  return in;
}

// Arg 0: the by-id maps; 1: the positional table. The input is built before timing.
void BM_PsycheBuildSignals(benchmark::State& st) {
  const vp::PsycheInput& in = st.range(0) ? positionalInput() : input();
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(in.trades->size()))) return;
  for (auto _ : st) benchmark::DoNotOptimize(vp::buildSignals(in));
}
BENCHMARK(BM_PsycheBuildSignals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The signals are made before the timed runs of the cases below.
void BM_PsycheHeadVsHands(benchmark::State& st) {
  const auto& made = signals();
  if (!vp::bench::haveItems(st, "signals", static_cast<double>(made.size()))) return;
  for (auto _ : st) benchmark::DoNotOptimize(vp::computeHeadVsHands(made));
}
BENCHMARK(BM_PsycheHeadVsHands)->Unit(benchmark::kMillisecond);

void BM_PsycheEnergyAndTilt(benchmark::State& st) {
  using namespace vp::psyche_detail;
  const auto& made = signals();
  if (!vp::bench::haveItems(st, "signals", static_cast<double>(made.size()))) return;
  for (auto _ : st) {
    const auto bars = _energy(made);
    const auto tilt = _tilt(made, bars, true);
    benchmark::DoNotOptimize(_composure(tilt));
    benchmark::DoNotOptimize(_focus(bars));
  }
}
BENCHMARK(BM_PsycheEnergyAndTilt)->Unit(benchmark::kMillisecond);

void BM_PsycheAggregateReadInFull(benchmark::State& st) {
  using vp::psyche_detail::Agg;
  const auto& made = signals();
  if (!vp::bench::haveItems(st, "signals", static_cast<double>(made.size()))) return;
  for (auto _ : st) {
    const Agg a(made, input().displayZone);
    double sum = 0;
    for (const auto& v :
         {a.cvSize(), a.cvTimeBetween(), a.wr(), a.fastReentryAfterLossFrac(), a.sizeUpAfterLossFrac(),
          a.revengeTagFrac(), a.pnlDegradesAfterLoss(), a.cutWinnersFrac(), a.fomoPriceFrac(), a.highWrLowRr(),
          a.avgWinnerLtLoser(), a.reliefTagFrac(), a.heldBeyondStopFrac(), a.stopMovedFrac(),
          a.holdLosersLongerMet(), a.highDailyCountMet(), a.manySetupsMet(), a.noEdgePerSetup(),
          a.sizeUpAfterWinStreakFrac(), a.disciplineDropInStreak(), a.outsideSessionFrac(), a.sessionWrGap(),
          a.intradayDecayMet()})
      sum += v.value_or(0);
    sum += a.fomoTagFrac() + a.tagAny({"revenge"}) + a.emotionAfterAny({"облегч"}) + a._long();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PsycheAggregateReadInFull)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace psyche_signals_bench
