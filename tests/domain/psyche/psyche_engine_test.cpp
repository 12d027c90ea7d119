/*
 * Checks how a full profile opens up as the number of closed trades grows, and how the separate
 * scales, the recommendations and the edge score are computed. The gating test runs whole trade
 * lists through PsycheEngine::analyze. The scale tests skip that step: they fill TradeSignal
 * records by hand and pass them to the psyche_detail functions, so each figure depends on a few
 * chosen fields. Several tests feed the result of one scale into _recommendations or
 * fearGreedBalance, as the recommendations are picked from finished scales and not from trades.
 * Many checks find a component by its position, so the order of components is part of what is held
 * fixed.
 */
#include "domain/psyche/psyche_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "domain/psyche/psyche_engine_internal.h"
#include "domain/utils/time_utils.h"
#include "psyche_test_support.h"

namespace vp {
namespace {

using namespace psyche_detail;
using psyche_test::closed;
using psyche_test::inputOf;

// n closed trades an hour apart, alternating take and stop, plus trades without exits.
PsycheInput tradesWithExits(int n, int withoutExit = 0) {
  std::vector<TradeStats> trades;
  // Trade i opens at minute i * 60 and lasts 30 minutes, so trade 3 runs from 180 to 210 as a stop
  // of -1R. Exit times are all different, which leaves the order of the signals in no doubt.
  for (int i = 0; i < n; ++i)
    trades.push_back(closed("t" + std::to_string(i), i * 60, i * 60 + 30, i % 2 ? "stop" : "take", i % 2 ? -1.0 : 2.0));
  for (int i = 0; i < withoutExit; ++i) {
    TradeStats open;
    open.tradeId = "open" + std::to_string(i);
    open.entryTime = psyche_test::kBase;
    trades.push_back(open);
  }
  return inputOf(std::move(trades));
}

TEST(PsycheEngineAnalyze, GatingByTheNumberOfSignals) {
  struct Case {
    int n;
    bool scales, archetypes, traps, cycle, highConfidence;
  };
  // The sizes sit on the gates: 19 and 20 stand on either side of the scales, then 30 opens
  // archetypes and the emotional part, 50 traps, 60 the cycle and 100 high confidence.
  const Case cases[] = {
      {19, false, false, false, false, false}, {20, true, false, false, false, false},
      {30, true, true, false, false, false},   {50, true, true, true, false, false},
      {60, true, true, true, true, false},     {100, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    // The five trades without an exit matter most at 19: counted in, they would make 24 and open
    // the scales too early.
    const PsycheProfile p = PsycheEngine::analyze(tradesWithExits(c.n, 5));
    EXPECT_EQ(p.honesty.totalTrades, c.n) << c.n;  // trades without exits never count
    EXPECT_EQ(p.insufficient, !c.scales) << c.n;
    EXPECT_FALSE(p.energy.empty()) << c.n;
    EXPECT_EQ(p.composure.has_value(), c.scales) << c.n;
    EXPECT_EQ(p.focus.has_value(), c.scales) << c.n;
    EXPECT_EQ(p.headVsHands.has_value(), c.scales) << c.n;
    EXPECT_EQ(p.tilt.size(), c.scales ? 4u : 0u) << c.n;
    EXPECT_EQ(p.archetypes.has_value(), c.archetypes) << c.n;
    EXPECT_EQ(p.emotional.has_value(), c.archetypes) << c.n;
    EXPECT_EQ(p.cycle.has_value(), c.cycle) << c.n;
    EXPECT_EQ(p.honesty.highConfidence, c.highConfidence) << c.n;
    // Traps are checked just below their gate. From 50 trades on an empty list is also accepted.
    if (!c.traps) { EXPECT_TRUE(p.traps.empty()) << c.n; }
    if (!c.scales) {
      // Below the gate these three scales are still present, as empty scales under their own key,
      // whereas composure, focus and headVsHands have no value at all.
      EXPECT_EQ(p.discipline, ScaleResult::empty("discipline"));
      EXPECT_EQ(p.fearGreed, ScaleResult::empty("fearGreed"));
      EXPECT_EQ(p.stability, ScaleResult::empty("stability"));
      EXPECT_FALSE(p.edgeScore);
      EXPECT_TRUE(p.recommendations.empty());
    } else {
      EXPECT_EQ(p.discipline.components.size(), 4u) << c.n;
      EXPECT_TRUE(p.edgeScore) << c.n;
    }
  }
  EXPECT_EQ(PsycheEngine::analyze(inputOf({})).honesty, PsycheHonesty::zero());
}

// Sets the two risk flags and leaves all else at its default, so the other discipline components
// get no data from these signals.
TradeSignal comparable(bool oversized) {
  TradeSignal s;
  s.riskComparable = true;
  s.oversized = oversized;
  return s;
}

TEST(PsycheEngineScales, StopHonoredAndItsRecommendation) {
  struct Case {
    int comparableTrades, oversized;
    std::optional<double> value;
    bool recommended;
  };
  // Eight comparable trades are the least that give a value; seven give none even with no
  // oversized trade. With 2 of 8 oversized the value is 6 / 8 = 75, which brings no advice, while
  // 4 of 8 gives 50 and does.
  const Case cases[] = {{7, 0, std::nullopt, false}, {8, 2, 75.0, false}, {8, 4, 50.0, true}};
  for (const auto& c : cases) {
    std::vector<TradeSignal> signals;
    for (int i = 0; i < c.comparableTrades; ++i) signals.push_back(comparable(i < c.oversized));
    const ScaleResult d = _discipline(signals);
    EXPECT_EQ(d.components[0].label, "Stop honored");
    EXPECT_EQ(d.components[0].value, c.value) << c.comparableTrades << "/" << c.oversized;
    EXPECT_EQ(d.components[2].note, "not scored — no planned-size data");
    // The other scales are empty and there are no tilt findings, so any advice returned must come
    // from the discipline scale.
    const auto recs = _recommendations(ScaleResult::empty("fearGreed"), ScaleResult::empty("stability"), {}, d);
    EXPECT_EQ(!recs.empty(), c.recommended);
    if (c.recommended) {
      EXPECT_EQ(recs.back(), "Honor your stop. Roughly 50% of comparable trades let risk run past the plan.");
    }
  }
}

// Builds count signals that all follow a win, or all follow a stop, with the same relative size
// change.
std::vector<TradeSignal> sizedAfter(bool afterWin, double change, int count) {
  std::vector<TradeSignal> out;
  for (int i = 0; i < count; ++i) {
    // The conditional below yields one of the two members itself and not a copy, so the assignment
    // sets exactly one flag.
    TradeSignal s;
    (afterWin ? s.prevWasWin : s.prevWasStop) = true;
    s.sizeChange = change;
    out.push_back(s);
  }
  return out;
}

TEST(PsycheEngineScales, FearAndGreed) {
  // Five signals after wins and five after stops, all with no size change, so both sizing
  // components have enough data and read neutral. A score of 50 is the middle of the scale and
  // therefore the best balance, 100.
  auto flat = sizedAfter(true, 0, 5);
  const auto afterLosses = sizedAfter(false, 0, 5);
  flat.insert(flat.end(), afterLosses.begin(), afterLosses.end());
  const ScaleResult neutral = _fearGreed(flat);
  EXPECT_EQ(neutral.components[0].value, 50.0);
  EXPECT_EQ(neutral.components[1].note, "Neutral");
  EXPECT_EQ(neutral.score, 50.0);
  EXPECT_EQ(PsycheEngine::fearGreedBalance(neutral.score), 100.0);

  // No signal here follows a stop, so the second component lacks data and the score rests on the
  // first alone: a size change of +0.4 reads as 90, where no change read as 50.
  const ScaleResult greedy = _fearGreed(sizedAfter(true, 0.4, 5));
  EXPECT_DOUBLE_EQ(*greedy.components[0].value, 90.0);
  EXPECT_EQ(greedy.components[0].note, "Greed ↑↑");
  EXPECT_EQ(greedy.components[1].note, "not enough data");
  EXPECT_DOUBLE_EQ(*greedy.score, 90.0);  // the holding reads weigh nothing
  EXPECT_EQ(greedy.components[2].value, std::nullopt);
  const auto recs = _recommendations(greedy, ScaleResult::empty("stability"), {}, ScaleResult::empty("discipline"));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].rfind("Cap risk per trade", 0), 0u);
  EXPECT_EQ(recs[1].rfind("After 3 wins in a row", 0), 0u);

  // The band limits belong to the stronger band: 0.3 is already a double arrow and -0.1 already
  // fear, while -0.09 is still neutral. Five equal changes average to the change itself, so each
  // row tests its limit directly.
  const struct {
    double change;
    const char* note;
  } notes[] = {{0.3, "Greed ↑↑"}, {0.1, "Greed ↑"}, {-0.09, "Neutral"}, {-0.1, "Fear ↓"}, {-0.3, "Fear ↓↓"}};
  for (const auto& n : notes) EXPECT_EQ(sizingComp("x", std::vector<double>(5, n.change)).note, n.note) << n.change;
  // A missing score stays missing and is not turned into a balance of 0, which is what a score at
  // the far end gives.
  EXPECT_EQ(PsycheEngine::fearGreedBalance(std::nullopt), std::nullopt);
  EXPECT_EQ(PsycheEngine::fearGreedBalance(0), 0.0);
}

TEST(PsycheEngineScales, MoreThanFourRecommendationsKeepTheFirstFour) {
  // Five pieces of advice are due: two from greed, one from fatigue, one from position size and
  // one from the stop. The list is cut at four, so the stop advice, last in order, drops out and
  // position size ends at index 3.
  const ScaleResult greedy = _fearGreed(sizedAfter(true, 0.4, 5));
  ScaleResult stability;
  stability.components = {{"Position size consistency", 0.3, 10.0, std::nullopt}};
  ScaleResult discipline;
  discipline.components = {{"Stop honored", 0.3, 20.0, std::nullopt}};
  std::vector<TiltFinding> tilt = {{"fatigue", "", "", true, 3, PsyConfidence::medium}};
  const auto recs = _recommendations(greedy, stability, tilt, discipline);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[3].rfind("Standardize your position size", 0), 0u);
}

TEST(PsycheEngineScales, IdenticalTradesAreFullyStable) {
  std::vector<TradeSignal> signals;
  // Two trades on each of five days give the same count per day as well as equal risk, holding
  // time and hour. The signals are made by hand, so an entry hour of 9 need not agree with exits
  // at 00:00 and 00:01 UTC.
  for (int day = 0; day < 5; ++day) {
    for (int k = 0; k < 2; ++k) {
      TradeSignal s;
      s.riskUsed = 100;
      s.holdMinutes = 30;
      s.entryHour = 9;
      s.exitAt = psyche_test::kBase + day * 86'400'000LL + k * psyche_test::kMinute;
      signals.push_back(s);
    }
  }
  const ScaleResult s = _stability(signals, utcZone());
  EXPECT_EQ(s.score, 100.0);
  for (const auto& c : s.components) EXPECT_EQ(c.value, 100.0) << c.label;
}

TEST(PsycheEngineScales, EdgeScore) {
  ScaleResult scored;
  scored.score = 80;
  const ScaleResult none = ScaleResult::empty("x");
  std::vector<TradeSignal> noR(3);
  // A part without a value takes its weight with it, so one scale of 80 gives 80 and is not pulled
  // down by the missing ones.
  EXPECT_EQ(_edgeScore(noR, scored, none, none, std::nullopt, none), 80.0);  // expectancy drops out
  EXPECT_EQ(_edgeScore(noR, none, none, none, std::nullopt, none), std::nullopt);
  std::vector<TradeSignal> huge(2);
  // Expectancy is the sole part with data here. An average of 300R must still end in a finite
  // score within 0 to 100.
  huge[0].netR = 300;
  huge[1].netR = 300;
  const auto edge = _edgeScore(huge, none, none, none, std::nullopt, none);
  ASSERT_TRUE(edge);
  EXPECT_TRUE(std::isfinite(*edge));
  EXPECT_DOUBLE_EQ(*edge, 90.0);
}

}  // namespace
}  // namespace vp
