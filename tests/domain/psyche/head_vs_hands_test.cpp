/*
 * Splits the R lost on stop-outs into a psychological and a technical part, derives a verdict from
 * the two shares, and totals R per tag. The factories give a loss exactly the evidence that puts
 * it on one side, and the tests vary that evidence to fix which kind wins when several apply. Tag
 * totals follow a different rule from the split, as they also include winning trades.
 */
#include "domain/psyche/head_vs_hands.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

TradeSignal stopOut(double netR) {
  TradeSignal s;
  s.isStop = true;
  s.netR = netR;
  return s;
}

TradeSignal psychLoss(double r) {
  auto s = stopOut(r);
  s.hasPsychTag = true;
  return s;
}

// A stop-loss exit alone makes the loss technical; the psychological factory sets a tag instead
// and leaves the exit class untouched.
TradeSignal techLoss(double r) {
  auto s = stopOut(r);
  s.exitClass = ExitReasonClass::stopLoss;
  return s;
}

TEST(HeadVsHands, VerdictNeedsFiveClassifiedLossesAndSplitsAtTheShares) {
  struct Case {
    const char* name;
    std::vector<double> psych, tech;
    HeadVsHandsVerdict verdict;
  };
  // The shares are weighed by R, not by number of losses: in the last case two losses of 2.5R
  // balance three worth 5R in total. A share of exactly 60% is already dominant. Five classified
  // losses are needed first, so the first case stays open although it holds 10R.
  const Case cases[] = {
      {"four losses", {-3, -3}, {-2, -2}, HeadVsHandsVerdict::insufficient},
      {"fifth loss", {-3, -3, -1}, {-2, -2}, HeadVsHandsVerdict::psychDominant},
      {"6 / 4", {-2, -2, -2}, {-2, -2}, HeadVsHandsVerdict::psychDominant},
      {"4 / 6", {-2, -2}, {-2, -2, -2}, HeadVsHandsVerdict::techDominant},
      {"5 / 5", {-2.5, -2.5}, {-2, -2, -1}, HeadVsHandsVerdict::balanced},
  };
  for (const auto& c : cases) {
    std::vector<TradeSignal> signals;
    for (double r : c.psych) signals.push_back(psychLoss(r));
    for (double r : c.tech) signals.push_back(techLoss(r));
    // Neither unclassified losses nor wins and break-evens count.
    signals.push_back(stopOut(-4));
    signals.push_back(stopOut(0));
    TradeSignal win;
    win.isWin = true;
    win.netR = 2;
    signals.push_back(win);
    const auto h = computeHeadVsHands(signals);
    // Comparing the texts makes a failure print a readable name instead of an enum's raw value.
    EXPECT_EQ(headVsHandsVerdictText(h.verdict), headVsHandsVerdictText(c.verdict)) << c.name;
    double psych = 0, tech = 0;
    for (double r : c.psych) psych -= r;
    for (double r : c.tech) tech -= r;
    EXPECT_DOUBLE_EQ(h.psychLossR, psych) << c.name;
    EXPECT_DOUBLE_EQ(h.techLossR, tech) << c.name;
    EXPECT_DOUBLE_EQ(h.psychShare() + h.techShare(), 1.0) << c.name;
  }
  const auto empty = computeHeadVsHands({});
  EXPECT_EQ(empty.verdict, HeadVsHandsVerdict::insufficient);
  // With no loss in R both shares are 0, not the NaN that dividing zero by zero would give.
  EXPECT_EQ(empty.psychShare(), 0);
  EXPECT_EQ(empty.techShare(), 0);
  EXPECT_TRUE(empty.tagImpacts.empty());
  EXPECT_FALSE(empty.noiseStopNote);
}

TEST(HeadVsHands, AttributionOrder) {
  struct Case {
    const char* name;
    TradeSignal signal;
    int side;  // 1 psych, 2 tech, 0 neither
  };
  // Each edit starts from a stop-out of -1R, so the side that receives it must show exactly 1.0
  // and the other 0.0.
  auto with = [](auto edit) {
    TradeSignal s = stopOut(-1);
    edit(s);
    return s;
  };
  // Evidence is tried in order. Oversizing outranks a mechanical stop exit, technical signs
  // outrank what the journal says, and emotions or mistakes decide only when nothing stronger is
  // present. A stop at 0.6 ATR is not tight, as the limit is exclusive.
  const Case cases[] = {
      {"oversized mechanical stop", with([](TradeSignal& s) {
         s.oversized = true;
         s.exitClass = ExitReasonClass::stopLoss;
       }),
       1},
      {"manual loss exit", with([](TradeSignal& s) { s.exitClass = ExitReasonClass::manualLoss; }), 1},
      {"external market", with([](TradeSignal& s) { s.externalFlag = true; }), 2},
      {"tight stop", with([](TradeSignal& s) { s.stopAtr = 0.5; }), 2},
      {"stop ATR 0.6 is not tight", with([](TradeSignal& s) { s.stopAtr = 0.6; }), 0},
      {"technical beats journal text", with([](TradeSignal& s) {
         s.externalFlag = true;
         s.emotionBefore = "angry";
       }),
       2},
      {"emotion alone", with([](TradeSignal& s) { s.emotionBefore = "anxious"; }), 1},
      {"emotion after alone", with([](TradeSignal& s) { s.emotionAfter = "sad"; }), 1},
      {"mistake alone", with([](TradeSignal& s) { s.mistakeTags = "Late entry"; }), 1},
      {"empty list is no evidence", with([](TradeSignal& s) {
         // Text that is present but holds only an empty list, an empty quoted string or blanks
         // must not count as an emotion or a mistake.
         s.emotionBefore = "[]";
         s.mistakeTags = "\"\"";
         s.emotionAfter = "  ";
       }),
       0},
      {"nothing at all", stopOut(-1), 0},
      {"a losing non-stop never enters", with([](TradeSignal& s) {
         s.isStop = false;
         s.hasPsychTag = true;
       }),
       0},
      {"no net R", with([](TradeSignal& s) {
         // Without a net R there is no amount to assign, so even a tagged loss stays out of both
         // sums.
         s.netR.reset();
         s.hasPsychTag = true;
       }),
       0},
  };
  for (const auto& c : cases) {
    const auto h = computeHeadVsHands({c.signal});
    EXPECT_DOUBLE_EQ(h.psychLossR, c.side == 1 ? 1.0 : 0.0) << c.name;
    EXPECT_DOUBLE_EQ(h.techLossR, c.side == 2 ? 1.0 : 0.0) << c.name;
  }
}

TEST(HeadVsHands, TagImpacts) {
  auto tagged = [](double r, std::vector<std::string> context, std::optional<std::string> mistakes) {
    TradeSignal s;
    s.netR = r;
    s.isWin = r > 0;
    s.contextTags = std::move(context);
    s.mistakeTags = std::move(mistakes);
    return s;
  };
  // Tags are case-sensitive, so the two spellings of slippage stay apart, and the trader's own
  // option is left out. A tag seen as context is mechanical even if it first appeared as a
  // mistake: the news spike collects 3 - 0.5 = 2.5 over both roles.
  const std::vector<TradeSignal> signals = {
      tagged(-1, {"Slippage"}, std::nullopt),
      tagged(-2, {"slippage", "My own option"}, std::nullopt),
      tagged(3, {}, R"(["News spike","Late entry"])"),  // mistake first, context later
      tagged(-0.5, {"News spike"}, "Late entry"),
      tagged(1, {}, "Wide spread"),  // mistake only: psychological
      tagged(-2, {}, "FOMO"),        // equal total with "slippage": first seen stays first
  };
  // Carries two known tags but no result, so it may raise neither their totals nor their counts.
  auto noNetR = tagged(0, {"Slippage"}, "FOMO");
  noNetR.netR.reset();
  auto all = signals;
  all.push_back(noNetR);
  const auto h = computeHeadVsHands(all);
  struct Want {
    std::string tag;
    TradeContextCategory category;
    double totalR;
    int count;
  };
  // Sorted from the most costly tag upwards, with ties in order of first appearance.
  const Want want[] = {
      {"slippage", TradeContextCategory::mechanical, -2, 1},
      {"FOMO", TradeContextCategory::psychological, -2, 1},
      {"Slippage", TradeContextCategory::mechanical, -1, 1},
      {"Wide spread", TradeContextCategory::psychological, 1, 1},
      {"News spike", TradeContextCategory::mechanical, 2.5, 2},
      {"Late entry", TradeContextCategory::psychological, 2.5, 2},
  };
  ASSERT_EQ(h.tagImpacts.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(h.tagImpacts[i].tag, want[i].tag) << i;
    EXPECT_EQ(tradeContextCategoryText(h.tagImpacts[i].category), tradeContextCategoryText(want[i].category))
        << want[i].tag;
    EXPECT_DOUBLE_EQ(h.tagImpacts[i].totalR, want[i].totalR) << want[i].tag;
    EXPECT_EQ(h.tagImpacts[i].count, want[i].count) << want[i].tag;
  }
}

TEST(HeadVsHands, NoiseStopNote) {
  auto noise = [] {
    auto s = techLoss(-1);
    s.stopAtr = 0.4;
    return s;
  };
  std::vector<TradeSignal> signals = {noise(), noise()};
  auto manualTight = stopOut(-1);
  manualTight.stopAtr = 0.3;
  manualTight.exitClass = ExitReasonClass::manualLoss;  // tight but not a mechanical exit
  // Two noise stops plus this one make three tight stops, yet the note stays away: only a
  // mechanical exit counts. The next noise stop brings the real count to 3, the number the text
  // quotes.
  signals.push_back(manualTight);
  EXPECT_FALSE(computeHeadVsHands(signals).noiseStopNote);
  signals.push_back(noise());
  EXPECT_EQ(computeHeadVsHands(signals).noiseStopNote,
            "3 of your stopped-out losses used a stop tighter than 0.6× ATR — those are the market's noise, not a "
            "process error. Widen the stop vs volatility and the noise stop-outs thin out.");
}

}  // namespace
}  // namespace vp
