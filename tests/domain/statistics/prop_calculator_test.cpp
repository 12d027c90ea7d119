/*
 * Checks the calculator that turns trades measured in R, plus an account's limits, into risk caps,
 * replay statuses and a verdict. Most tests build a short list of specs, convert it to TradeStats
 * and compare the result with figures worked out by hand. Others compare the part that depends on
 * the trades alone with StatisticsEngine or with a separate calculation in the test. Exits are
 * grouped into days of the local zone, so the fixture sets New York before each test.
 */
#include "domain/statistics/prop_calculator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <tuple>

#include "domain/statistics/statistics_engine.h"
#include "domain/utils/time_utils.h"

namespace vp {
namespace {

constexpr int64_t kPropCalculatorDay = 86'400'000;
// This is 10:30 in New York, far enough from midnight for trades spaced by minutes to stay on one
// local day.
const int64_t kMonday = 1767627000000;  // 2026-01-05T15:30:00Z

// Specs are written as brace lists, so the field order is part of every test: {1.0, kMonday, "ES",
// 140.0}. A spec with only an R closes on the same Monday.
struct T {
  std::optional<double> r;
  std::optional<int64_t> exit = kMonday;
  std::optional<std::string> ticker = std::nullopt;
  std::optional<double> riskDollars = std::nullopt;
};

std::vector<TradeStats> trades(const std::vector<T>& specs) {
  std::vector<TradeStats> out;
  int i = 0;
  for (const auto& s : specs) {
    TradeStats t;
    // Starting at 100 keeps the ids three digits long up to 900 trades, so their text order equals
    // the list order.
    t.tradeId = "t" + std::to_string(100 + i);
    t.rValueNet = s.r;
    // The minute per index gives trades with the same base exit distinct times in list order.
    t.exitTime = s.exit ? std::optional<int64_t>(*s.exit + i * 60'000) : std::nullopt;
    t.entryTime = t.exitTime;
    t.ticker = s.ticker;
    t.riskDollars = s.riskDollars;
    out.push_back(t);
    ++i;
  }
  return out;
}

// n trades on one day: every fourth a loss of 1 R, the others wins of 1 R.
std::vector<TradeStats> steady(int n) {
  std::vector<T> specs;
  // For n = 20 the losses are at 3, 7, 11, 15 and 19: 15 wins, 5 losses, +10 R in total.
  for (int i = 0; i < n; ++i) specs.push_back({i % 4 == 3 ? -1.0 : 1.0});
  return trades(specs);
}

class PropCalc : public ::testing::Test {
 protected:
  void SetUp() override { setLocalZoneForTesting(findZone("America/New_York").zone); }
  void TearDown() override { setLocalZoneForTesting(nullptr); }
  PropCalcInput input;
};

TEST_F(PropCalc, WithoutRTradesOnlyTheCountsAreFilled) {
  EXPECT_EQ(computePropCalc(input, std::vector<TradeStats>{}), PropCalcResult::empty());
  const auto noR = computePropCalc(input, trades({{std::nullopt}, {std::nullopt, kMonday + kPropCalculatorDay, "ES", 100.0},
                                                  {std::nullopt, std::nullopt}}));
  // Two of the three trades have an exit, on two different days; the one without an exit adds
  // nothing to the counts.
  EXPECT_EQ(noR, PropCalcResult::empty().copyWith(2, 2));
  // The ES trade has a ticker and a risk, yet gets no row: without a single R trade the
  // instruments are left empty. Beside R trades, GC does get one in InstrumentsAndRounding.
  EXPECT_TRUE(noR.instruments.empty());
  EXPECT_EQ(noR.rounding, RoundingAnalysisResult::empty());
  EXPECT_EQ(noR.verdictReason, "Not enough trades to project a prop firm pass.");
  EXPECT_TRUE(std::isinf(noR.recommendedRisk));
}

TEST_F(PropCalc, TwentyRTradesCanPassAndNineteenCannot) {
  const auto pass = computePropCalc(input, steady(20));
  EXPECT_EQ(pass.rTradeCount, 20);
  EXPECT_DOUBLE_EQ(pass.winRate, 0.75);
  EXPECT_DOUBLE_EQ(pass.payoffRatio, 1);
  // A payoff of 1 breaks even at a win rate of 0.5, and 0.75 lies 0.25 above that.
  EXPECT_DOUBLE_EQ(pass.edge, 0.25);
  // The loss probability is 0.25, and ln 0.01 / ln 0.25 = 3.32 rounds up to 4.
  EXPECT_EQ(pass.streak99, 4);
  // Three wins separate the losses, so equity never falls more than 1 R below its peak.
  EXPECT_DOUBLE_EQ(pass.strategyDrawdownR, 1);
  EXPECT_DOUBLE_EQ(pass.worstDayR, 10);  // the only day, in profit: its magnitude still caps
  EXPECT_DOUBLE_EQ(pass.dllRiskCap, 2800.0 / 10 * 0.7);
  // 2800 / 10 * 0.7 = 196: the recommendation equals the daily cap, which is the binding one here.
  EXPECT_DOUBLE_EQ(pass.recommendedRisk, 196);
  EXPECT_DOUBLE_EQ(pass.tradesPerMonth, 20 * 30.44);  // one exit day
  // The average trade makes 0.5 R, so 20 trades a day at 300 bring 3000, and 9000 takes three
  // days.
  EXPECT_EQ(pass.daysToTarget, 3);
  EXPECT_EQ(pass.verdict, PropCalcVerdict::pass);
  EXPECT_EQ(pass.verdictReason, "Strategy can pass \u2014 expected in ~3 trading days.");
  EXPECT_EQ(pass.statusAtRisk, PropCalcStatus::inProgress);  // +10 R x 300 falls short of 9000

  // One R trade fewer crosses the minimum of 20 and replaces the projection with insufficientData.
  const auto few = computePropCalc(input, steady(19));
  EXPECT_EQ(few.verdict, PropCalcVerdict::insufficientData);
  EXPECT_EQ(few.verdictReason, "Not enough trades to project a prop firm pass.");
}

TEST_F(PropCalc, LossProbabilityAndTheStreakTable) {
  std::vector<T> winners(25, T{1.0});
  const auto allWin = computePropCalc(input, trades(winners));
  // With no losses the loss probability is 0, so there is no streak to survive, no cap from it and
  // no table.
  EXPECT_EQ(allWin.streak99, 0);
  EXPECT_TRUE(std::isinf(allWin.streakRiskCap));
  EXPECT_TRUE(allWin.streakTable.empty());

  std::vector<T> losers(25, T{-1.0});
  const auto allLose = computePropCalc(input, trades(losers));
  // With only losses p is 1 and ln p is 0, so the streak formula has no finite answer; the result
  // is the fixed 9999 and the cap stays infinite.
  EXPECT_EQ(allLose.streak99, 9999);
  EXPECT_TRUE(std::isinf(allLose.streakRiskCap));
  EXPECT_EQ(allLose.verdict, PropCalcVerdict::fail);
  EXPECT_EQ(allLose.verdictReason, "Edge sits below break-even \u2014 strategy unlikely to pass.");

  // Checked once against a short independent script (p = 1 - wins / n, then p^k and
  // ceil(ln 0.01 / ln p)); its output is the table.
  struct Row {
    int64_t length;
    double probability;
    // The reciprocal of the probability, rounded up: 7 losses in 20 give 0.35^3 = 0.042875, and 1
    // / 0.042875 = 23.3 becomes 24.
    int64_t once;
  };
  struct Case {
    int n, wins;
    int64_t streak99;
    std::vector<Row> rows;
  } cases[] = {
      {20, 13, 5, {{3, 0.04287499999999999, 24}, {7, 0.0006433929687499997, 1555}, {15, 1.4488407928292834e-07, 6902070}}},
      {20, 10, 7, {{3, 0.125, 8}, {7, 0.0078125, 128}, {15, 3.0517578125e-05, 32768}}},
      {20, 8, 10, {{3, 0.21599999999999997, 5}, {7, 0.027993599999999993, 36}, {15, 0.00047018498457599973, 2127}}},
      {20, 6, 13, {{3, 0.3429999999999999, 3}, {7, 0.08235429999999996, 13}, {15, 0.004747561509942996, 211}}},
      {50, 9, 24, {{3, 0.5513680000000001, 2}, {7, 0.24928547056768013, 5}, {15, 0.05095746158564277, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wins);
    std::vector<T> specs;
    for (int i = 0; i < c.n; ++i) specs.push_back({i < c.wins ? 1.0 : -1.0});
    const auto r = computePropCalc(input, trades(specs));
    EXPECT_EQ(r.streak99, c.streak99);
    ASSERT_EQ(r.streakTable.size(), 10u);  // maximum drawdown 4400 at 300: 15 losses
    // Lengths 3, 7 and 15 all occur in the table for 15 losses. The assertion on the iterator
    // stops the test before a missing length could be dereferenced.
    for (const auto& want : c.rows) {
      auto it = std::find_if(r.streakTable.begin(), r.streakTable.end(),
                             [&](const StreakRow& s) { return s.length == want.length; });
      ASSERT_NE(it, r.streakTable.end());
      EXPECT_DOUBLE_EQ(it->probability, want.probability);
      EXPECT_EQ(it->oncePerTrades, want.once);
      EXPECT_DOUBLE_EQ(it->lossAmount, 300.0 * static_cast<double>(want.length));
      // Can pass 100: the drawdown limit is 4400 / 300 = 14.67 losses, rounded up to 15, and 15
      // losses cost 4500, or 102.3 percent.
      EXPECT_DOUBLE_EQ(it->mddPercent, 300.0 * static_cast<double>(want.length) / 4400 * 100);
    }
  }

  // At most ten lengths, spread evenly from 3 to the maximum and rounded, with the maximum capped
  // at 50. For 15 the step is 12 / 9 = 1.33, so 4.33 becomes 4 and 5.67 becomes 6. A maximum of 3
  // leaves one length, and 400 gives the same list as 50.
  struct Lengths {
    int64_t maxLosses;
    std::vector<int64_t> lengths;
  } lengths[] = {
      {15, {3, 4, 6, 7, 8, 10, 11, 12, 14, 15}}, {13, {3, 4, 5, 6, 7, 9, 10, 11, 12, 13}},
      {12, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},   {50, {3, 8, 13, 19, 24, 29, 34, 40, 45, 50}},
      {3, {3}},                                   {400, {3, 8, 13, 19, 24, 29, 34, 40, 45, 50}},
  };
  for (const auto& l : lengths) EXPECT_EQ(streakLengths(l.maxLosses), l.lengths) << l.maxLosses;
}

TEST_F(PropCalc, ReplaysStopAtTheirLimitsExactly) {
  // Limits are inclusive. At 300 per R, +1, -1, -1 peaks at 300 and ends at -300, exactly 600
  // down, which fails. The target is judged on the final equity: +3 R reaches 900, but -2 R the
  // next day leaves 300, short of 600. With a drawdown limit of 0 even a new peak fails, since its
  // gap of 0 meets the limit.
  struct Case {
    const char* what;
    std::vector<T> specs;
    double maxDrawdown, dailyLossLimit, target;
    PropCalcStatus expected;
  } cases[] = {
      {"equity exactly the drawdown below its peak", {{1.0}, {-1.0}, {-1.0}}, 600, 10000, 9000,
       PropCalcStatus::ddFail},
      {"a day of exactly the daily limit", {{-1.0}, {-1.0}, {1.0, kMonday + kPropCalculatorDay}}, 10000, 600, 9000,
       PropCalcStatus::dllFail},
      {"equity exactly at the target", {{1.0}, {1.0}}, 10000, 10000, 600, PropCalcStatus::passed},
      {"a target reached and lost again", {{3.0}, {-2.0, kMonday + kPropCalculatorDay}}, 10000, 10000, 600,
       PropCalcStatus::inProgress},
      {"no maximum drawdown fails on the first R trade", {{1.0}, {1.0}}, 0, 10000, 9000, PropCalcStatus::ddFail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's input is reused between cases, so each case sets all three limits.
    input.maxDrawdown = c.maxDrawdown;
    input.dailyLossLimit = c.dailyLossLimit;
    input.profitTarget = c.target;
    EXPECT_EQ(computePropCalc(input, trades(c.specs)).statusAtRisk, c.expected);
  }
  // The input still has the last case's drawdown limit of 0, under which a risk of 300 failed at
  // once. Zero risk takes precedence and stays in progress, and it yields no streak table.
  input.riskPerTrade = 0;
  EXPECT_EQ(computePropCalc(input, trades({{1.0}})).statusAtRisk, PropCalcStatus::inProgress);
  EXPECT_TRUE(computePropCalc(input, trades({{1.0}})).streakTable.empty());
}

TEST_F(PropCalc, InstrumentsAndRounding) {
  // Contracts are the whole number that fits into a risk of 300: NQ at 100 gives 3 and uses all of
  // it, MES at 160 gives 1 and uses 53.3 percent. The empty ticker and the trade without a dollar
  // risk are left out, while GC counts without an R.
  const auto r = computePropCalc(input, trades({{1.0, kMonday, "MES", 160.0},
                                                {1.0, kMonday, "NQ", 100.0},
                                                {-1.0, kMonday, "NQ", 100.0},
                                                {std::nullopt, kMonday, "GC", 90.0},
                                                {1.0, kMonday, "", 50.0},
                                                {1.0, kMonday, "CL", std::nullopt}}));
  ASSERT_EQ(r.instruments.size(), 3u);
  EXPECT_EQ(r.instruments[0].ticker, "NQ");  // most trades first
  EXPECT_EQ(r.instruments[0].contracts, 3);
  EXPECT_DOUBLE_EQ(r.instruments[0].utilizationPct, 100);
  EXPECT_EQ(r.instruments[1].ticker, "MES");  // equal counts keep their first appearance
  EXPECT_EQ(r.instruments[1].contracts, 1);
  EXPECT_NEAR(r.instruments[1].utilizationPct, 53.333, 0.001);
  EXPECT_EQ(r.instruments[2].ticker, "GC");

  // At a risk of 300, a winner at 140 per contract takes 2 and leaves 20 unused, which is missed
  // gain. The loser at 155 takes 1 and leaves 145, which is saved loss. Smart rounding lifts 1.94
  // contracts to 2 and so loses another 155, but leaves 2.14 at 2. At 400 not even one contract
  // fits, so that trade has the fields but is not analysed.
  const auto rounding = computePropCalc(input, trades({{1.0, kMonday, "ES", 140.0},
                                                       {-1.0, kMonday, "ES", 155.0},
                                                       {2.0, kMonday, "ES", 400.0}}))
                            .rounding;
  EXPECT_EQ(rounding.tradesWithRequiredFields, 3);
  EXPECT_EQ(rounding.tradesAnalysed, 2);
  EXPECT_DOUBLE_EQ(rounding.floorMissed, 20);
  EXPECT_DOUBLE_EQ(rounding.floorSaved, 145);
  EXPECT_DOUBLE_EQ(rounding.floorNet, 125);
  EXPECT_DOUBLE_EQ(rounding.smartExtraGain, 0);
  EXPECT_DOUBLE_EQ(rounding.smartExtraLoss, 155);
  EXPECT_DOUBLE_EQ(rounding.smartNet, -155);

  const auto above = computePropCalc(input, trades({{1.0, kMonday, "ES", 400.0}})).rounding;
  EXPECT_EQ(above, RoundingAnalysisResult::empty().copyWithRisk(300).copyWithTradesWithRequiredFields(1));
}

TEST_F(PropCalc, TheCachedTradePartGivesTheSameResultAsAColdRun) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-1, 1);
  const char* tickers[] = {"ES", "NQ", "CL", ""};
  std::vector<T> specs;
  // The different moduli scatter missing R values, exits and risks over the list, sometimes
  // together: index 0 lacks all three. Seven neighbouring indexes share a day.
  for (int i = 0; i < 400; ++i)
    specs.push_back({i % 17 ? std::optional<double>(unit(rng) * 3) : std::nullopt,
                     i % 23 ? std::optional<int64_t>(kMonday + (i / 7) * kPropCalculatorDay) : std::nullopt, tickers[i % 4],
                     i % 5 ? std::optional<double>(50 + (rng() % 400)) : std::nullopt});
  const auto list = trades(specs);
  // Computed once and reused for all 50 inputs, so nothing in the facts may depend on the input.
  const PropCalcTradeFacts facts = propCalcTradeFacts(list);
  for (int k = 0; k < 50; ++k) {
    PropCalcInput in;
    in.profitTarget = 1000 + static_cast<double>(rng() % 20000);
    // The drawdown, the daily limit and the risk can each come out as 0, and the safety margin
    // runs from -1.5 to 1.5, so both paths must also agree on extreme settings.
    in.maxDrawdown = static_cast<double>(rng() % 8000);
    in.dailyLossLimit = static_cast<double>(rng() % 5000);
    in.safetyMargin = unit(rng) * 1.5;
    in.riskPerTrade = static_cast<double>(rng() % 900);
    in.roundingTolerance = (unit(rng) + 1) / 4;
    EXPECT_EQ(computePropCalc(in, facts), computePropCalc(in, list)) << k;
  }
}

// The replays walk the R trades in the engine's chronological order: exit time, ties by
// id, trades without an exit or an R left out, whatever order the list comes in.
TEST_F(PropCalc, ChronologicalRFollowsTheEnginesOrder) {
  std::mt19937_64 rng(3);
  std::vector<TradeStats> list;
  for (int i = 0; i < 300; ++i) {
    TradeStats t;
    // 7919 shares no factor with 1000, so the 300 indexes give 300 different ids: 1 becomes 919, 2
    // becomes 838.
    t.tradeId = "t" + std::to_string(i * 7919 % 1000);  // unique, not in list order
    t.rValueNet = i % 11 ? std::optional<double>(static_cast<double>(i % 7) - 3) : std::nullopt;
    // Only 40 exit hours serve over 270 trades, so ties are certain and the id has to decide
    // between them.
    t.exitTime = i % 13 ? std::optional<int64_t>(kMonday + static_cast<int64_t>(rng() % 40) * 3'600'000) : std::nullopt;
    list.push_back(t);
  }
  // The second value is only filler: the days are not compared with it but checked for rising
  // order at the end.
  std::vector<std::pair<double, int64_t>> expected;
  for (const auto& t : StatisticsEngine::chronological(list))
    if (auto r = t.effectiveNetR()) expected.emplace_back(*r, 0);
  const PropCalcTradeFacts facts = propCalcTradeFacts(list);
  ASSERT_EQ(facts.chronologicalR.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(facts.chronologicalR[i].first, expected[i].first) << i;
  // Days rise with the order.
  for (size_t i = 1; i < facts.chronologicalR.size(); ++i)
    EXPECT_LE(facts.chronologicalR[i - 1].second, facts.chronologicalR[i].second) << i;
}

TEST_F(PropCalc, HugeAndEmptyInputsNeverOverflow) {
  input.profitTarget = std::numeric_limits<double>::infinity();
  input.maxDrawdown = std::numeric_limits<double>::infinity();
  const auto r = computePropCalc(input, steady(40));
  // An infinite number of days has no int64_t value, and a plain cast would be undefined, so the
  // result saturates.
  EXPECT_EQ(r.daysToTarget, std::numeric_limits<int64_t>::max());
  ASSERT_FALSE(r.streakTable.empty());
  // The infinite drawdown would allow endless losses; the cap of 50 keeps the table finite.
  EXPECT_EQ(r.streakTable.back().length, 50);

  const auto huge = computePropCalc(PropCalcInput{}, trades({{1e300}, {-1e300}, {std::numeric_limits<double>::infinity()}}));
  // Only the count is checked, as an infinite R leaves no finite sum to compare.
  EXPECT_EQ(huge.rTradeCount, 3);
  EXPECT_EQ(saturatingInt64(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(saturatingInt64(-std::numeric_limits<double>::infinity()), std::numeric_limits<int64_t>::min());
  // The fraction is cut toward zero, so this is -2 and not the floor, -3.
  EXPECT_EQ(saturatingInt64(-2.5), -2);
}

// Exit days as the record reads them, the machine zone's calendar day, for trades in any
// order on both sides of New York's clock changes, with trades lacking an exit or an R
// among them.
TEST_F(PropCalc, ExitDaysFollowTheMachineZoneAcrossClockChangesInAnyOrder) {
  std::mt19937 gen(7);
  std::vector<TradeStats> list;
  for (int64_t change : {int64_t{1772953200000}, int64_t{1793512800000}}) {  // 2026-03-08 07:00, 11-01 06:00 UTC
    // Exits reach three days to either side of each change, so the local days of 23 and 25 hours
    // lie within the range.
    std::uniform_int_distribution<int64_t> near(change - 3 * kPropCalculatorDay, change + 3 * kPropCalculatorDay);
    for (int i = 0; i < 300; ++i) {
      TradeStats t;
      t.tradeId = "t" + std::to_string(list.size());
      if (i % 7) t.exitTime = near(gen);
      // Every R is a multiple of 0.5, which doubles add exactly, so the day totals can be compared
      // with EXPECT_EQ whatever order they are summed in.
      if (i % 5) t.rValueNet = (i % 3 == 0 ? -1.0 : 0.5) * (1 + i % 4);
      list.push_back(t);
    }
  }
  std::shuffle(list.begin(), list.end(), gen);

  // Finds local midnight through calendar fields. Dividing by 24 hours would not do, because New
  // York's midnight is 05:00 UTC in winter and 04:00 in summer.
  auto dayKey = [](int64_t exitMs) {
    DateTimeFields f = fieldsAt(exitMs, localZone());
    f.hour = f.minute = f.second = f.millisecond = 0;
    return epochMsFromFields(f, localZone());
  };
  std::map<int64_t, double> dayTotals;
  std::vector<std::tuple<int64_t, std::string, double>> chrono;
  for (const auto& t : list) {
    if (!t.exitTime) continue;
    // A trade without an R adds 0 but still creates its day, so it counts toward dayCount and the
    // span, and can make a day total of 0.
    dayTotals[dayKey(*t.exitTime)] += t.rValueNet.value_or(0);
    if (t.rValueNet) chrono.emplace_back(*t.exitTime, t.tradeId, *t.rValueNet);
  }
  // Tuples sort by exit and then by id; the ids are unique, so the R never decides the order.
  std::sort(chrono.begin(), chrono.end());

  const PropCalcTradeFacts facts = propCalcTradeFacts(list);
  EXPECT_EQ(facts.dayCount, static_cast<int64_t>(dayTotals.size()));
  // When the first day precedes the March change and the last follows the November one, both
  // midnights have the same offset and the division leaves no remainder.
  EXPECT_EQ(facts.spanDays, (dayTotals.rbegin()->first - dayTotals.begin()->first) / kPropCalculatorDay);
  double worst = std::numeric_limits<double>::infinity();
  for (const auto& [day, total] : dayTotals) worst = std::min(worst, total);
  EXPECT_EQ(facts.worstDayR, worst);
  ASSERT_EQ(facts.chronologicalR.size(), chrono.size());
  for (size_t i = 0; i < chrono.size(); ++i) {
    EXPECT_EQ(facts.chronologicalR[i].first, std::get<2>(chrono[i])) << i;
    EXPECT_EQ(facts.chronologicalR[i].second, dayKey(std::get<0>(chrono[i]))) << i;
  }
  EXPECT_EQ(facts.avgWin, StatisticsEngine::avgWin(list));
  EXPECT_EQ(facts.avgLoss, StatisticsEngine::avgLoss(list));
  EXPECT_EQ(facts.expectancyR, StatisticsEngine::expectancy(list));
  EXPECT_EQ(facts.strategyDrawdownR, StatisticsEngine::maxDrawdown(list));
}

}  // namespace
}  // namespace vp
