// The first half of the behavioural analysis over 50,000 trades with every optional
// column filled: the signals, head versus hands, energy and tilt, and one aggregate
// read in full (as the archetype scorers and trap tests will read it).
#include <benchmark/benchmark.h>

#include <random>

#include "domain/psyche/archetype_aggregates.h"
#include "domain/psyche/head_vs_hands.h"
#include "domain/psyche/psyche_engine_internal.h"
#include "domain/psyche/trade_signals.h"
#include "domain/utils/time_utils.h"

namespace {

vp::PsycheInput makeInput(size_t n) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> r(-2.0, 3.0);
  const char* results[] = {"take", "stop", "manual_sl", "be", "trailed", "manual_tp"};
  const char* tickers[] = {"ES", "NQ", "CL"};
  const char* sessions[] = {"London", "NY AM", "Asia", ""};
  const char* mistakes[] = {"", R"(["FOMO","Late entry"])", "Revenge; moved stop", "[]"};
  const char* context[] = {"", R"(["Slippage","Revenge entry"])", "Scaled in, My tag", "News spike"};
  const char* reasons[] = {"Take profit", "Stop loss", "Manual stop", "Trailing", "EOD", "gap"};
  auto trades = std::make_shared<std::vector<vp::TradeStats>>(n);
  vp::PsycheInput in;
  const int64_t start = 1704103200000;
  for (size_t i = 0; i < n; ++i) {
    auto& t = (*trades)[i];
    t.tradeId = "t" + std::to_string(i);
    t.tradeResult = results[rng() % 6];
    t.rValueNet = r(rng);
    t.maxR = 3.0;
    t.entryTime = start + static_cast<int64_t>(i) * 1'500'000;
    t.exitTime = *t.entryTime + 600'000 + static_cast<int64_t>(rng() % 600'000);
    t.ticker = tickers[rng() % 3];
    t.direction = rng() % 2 ? "Long" : "Short";
    t.session = sessions[rng() % 4];
    t.setup = "Setup " + std::to_string(rng() % 8);
    t.plannedRiskDollars = 100;
    t.riskDollars = 80.0 + static_cast<double>(rng() % 60);
    t.plannedRr = 2;
    t.followedPlan = rng() % 3 != 0;
    t.mistakeTags = mistakes[rng() % 4];
    t.emotionBefore = rng() % 5 ? "calm" : "";
    in.exitReasonById[t.tradeId] = reasons[rng() % 6];
    in.entryPriceById[t.tradeId] = 100.0;
    in.exitPriceById[t.tradeId] = 100.0 + r(rng);
    in.stopPriceById[t.tradeId] = 99.0;
    in.targetPriceById[t.tradeId] = 102.0;
    in.stopAtrById[t.tradeId] = 0.4 + (rng() % 10) / 10.0;
    in.emotionAfterById[t.tradeId] = rng() % 4 ? "relief" : "Облегчение";
    in.tradeContextById[t.tradeId] = context[rng() % 4];
  }
  in.contextCategories = {{"my tag", "psychological"}};
  in.trades = std::move(trades);
  in.displayZone = vp::findZone("America/New_York").zone;
  return in;
}

const vp::PsycheInput& input() {
  static const auto in = makeInput(50000);
  return in;
}

const std::vector<vp::TradeSignal>& signals() {
  static const auto s = vp::buildSignals(input());
  return s;
}

void BM_PsycheBuildSignals(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(vp::buildSignals(input()));
}
BENCHMARK(BM_PsycheBuildSignals)->Unit(benchmark::kMillisecond);

void BM_PsycheHeadVsHands(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(vp::computeHeadVsHands(signals()));
}
BENCHMARK(BM_PsycheHeadVsHands)->Unit(benchmark::kMillisecond);

void BM_PsycheEnergyAndTilt(benchmark::State& st) {
  using namespace vp::psyche_detail;
  for (auto _ : st) {
    const auto bars = _energy(signals());
    const auto tilt = _tilt(signals(), bars, true);
    benchmark::DoNotOptimize(_composure(tilt));
    benchmark::DoNotOptimize(_focus(bars));
  }
}
BENCHMARK(BM_PsycheEnergyAndTilt)->Unit(benchmark::kMillisecond);

void BM_PsycheAggregateReadInFull(benchmark::State& st) {
  using vp::psyche_detail::Agg;
  for (auto _ : st) {
    const Agg a(signals(), input().displayZone);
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
