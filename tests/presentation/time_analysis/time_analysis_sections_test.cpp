/*
 * Checks how trades and the available columns become a plan of screen sections, and how the
 * hold-time charts choose axis labels. A section's `hasData` depends on both columns and trade
 * values, while its `missingColumns` depends on the columns alone, so a section can have no data
 * and yet name nothing as missing. Most tests start from one complete trade, clear single values
 * or withhold columns, and look the result up by section. The last argument of the planner selects
 * money mode (`true`) or R mode (`false`).
 */
#include "presentation/screens/time_analysis/time_analysis_sections.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vp {
namespace {

using S = TimeAnalysisSection;
// The full set of columns the gating tests draw on. Passing it whole leaves trade values as the
// only reason for a section to lack data.
const std::set<std::string> kSectionColumns = {"ENTRY_DATETIME", "EXIT_DATETIME", "SESSION",
                                           "NET_RISK_RESULT", "PNL_NET",      "HOLDING_TIME"};

// A trade with a value for each thing the flags look at, so a case switches off one input by
// resetting one field. Times are in milliseconds: entry is 9 hours after the entry date, exit
// 600,000 ms (10 minutes) after entry.
TradeStats fullTrade() {
  TradeStats t;
  t.tradeId = "t1";
  t.entryDate = 1'700'000'000'000;
  t.entryTime = 1'700'000'000'000 + 9 * 3'600'000;
  // Reads the entry time set just above, so the two assignments must keep this order.
  t.exitTime = *t.entryTime + 600'000;
  t.session = "London";
  t.rValueNet = 1.5;
  t.pnlNet = 150;
  return t;
}

// Finds a section by its id, so the tests don't depend on the order of the plan. The reference
// points into `p`, so the plan must be a named object that outlives it.
const TimeAnalysisSectionData& sectionOf(const TimeAnalysisPlan& p, S s) {
  for (const auto& d : p.sections)
    if (d.section == s) return d;
  // Throwing makes a section that was not planned fail the test, with no need for a null check at
  // each call.
  throw std::runtime_error("section not planned");
}

TEST(TimeAnalysisSections, NoTradesPlansOnlyTheEmptyState) {
  const auto plan = planTimeAnalysis(kSectionColumns, {}, true);
  EXPECT_TRUE(plan.noTrades);
  EXPECT_TRUE(plan.sections.empty());
}

// A flag needs its column in the set and a usable value in a trade; an empty session string counts
// as no value.
TEST(TimeAnalysisSections, FlagsNeedTheColumnAndAValue) {
  struct Case {
    const char* name;
    std::set<std::string> columns;
    // The lambdas capture nothing, so they convert to this plain function pointer.
    void (*edit)(TradeStats&);
    bool money;
    TimeAnalysisDataFlags want;
  };
  const std::vector<Case> cases = {
      {"everything", kSectionColumns, [](TradeStats&) {}, true, {true, true, true, true, true, true, true}},
      {"no entry times", kSectionColumns, [](TradeStats& t) { t.entryTime.reset(); }, true,
       {false, true, true, true, true, true, true}},
      {"empty session text", kSectionColumns, [](TradeStats& t) { t.session = ""; }, false,
       {true, true, true, false, true, true, true}},
      {"R mode without any net R", kSectionColumns,
       [](TradeStats& t) {
         // Both results are cleared, so the last three flags all go false. In the money case
         // further down, NET_RISK_RESULT alone keeps the fifth flag true while the last two are
         // false.
         t.rValueNet.reset();
         t.pnlNet.reset();
       },
       false, {true, true, true, true, false, false, false}},
      {"values but columns still loading", {}, [](TradeStats&) {}, true, {}},
      {"money mode reads PnL only", {"ENTRY_DATETIME", "NET_RISK_RESULT"}, [](TradeStats&) {}, true,
       {true, true, false, false, true, false, false}},
  };
  for (const auto& c : cases) {
    // Each case edits a fresh trade, so resets don't carry over to the next one.
    auto t = fullTrade();
    c.edit(t);
    EXPECT_EQ(timeAnalysisDataFlags(c.columns, {t}, c.money), c.want) << c.name;
  }
}

TEST(TimeAnalysisSections, SectionsGateOnFlagsAndNameMissingGroups) {
  // Every column, but no trade has an entry time: rows 1, 2, 4 and the sequence table are
  // covered with nothing to add, the weekday sections still show.
  auto noEntry = fullTrade();
  noEntry.entryTime.reset();
  const auto plan = planTimeAnalysis(kSectionColumns, {noEntry}, true);
  ASSERT_EQ(plan.sections.size(), static_cast<size_t>(kTimeAnalysisSectionCount));
  // These five need an entry time. The three checked after them get by without one.
  for (S s : {S::hourlyPerformance, S::hourByDay, S::tradeDuration, S::holdTimeScatter, S::tradeSequence}) {
    EXPECT_FALSE(sectionOf(plan, s).hasData) << static_cast<int>(s);
    EXPECT_TRUE(sectionOf(plan, s).missingColumns.empty());
  }
  for (S s : {S::dayOfWeek, S::totalByDay, S::sessionPerformance}) EXPECT_TRUE(sectionOf(plan, s).hasData);

  // R mode without net R: every section covered, no badge line; money mode shows data.
  auto noR = fullTrade();
  noR.rValueNet.reset();
  noR.pnlNet.reset();
  // Mixes a trade without R and one with R, to show that a single usable value opens the section.
  const auto rPlan = planTimeAnalysis(kSectionColumns, {noR, fullTrade()}, false);
  EXPECT_TRUE(sectionOf(rPlan, S::hourlyPerformance).hasData);  // one trade with R is enough
  const auto rOnlyMissing = planTimeAnalysis(kSectionColumns, {noR}, false);
  // Set only after the R plan above was computed. The trade still has no R, so the money plan can
  // only pass by reading PnL.
  noR.pnlNet = 20;
  const auto moneyPlan = planTimeAnalysis(kSectionColumns, {noR}, true);
  // One index walks both plans, which relies on them holding the same number of sections.
  for (size_t i = 0; i < rOnlyMissing.sections.size(); ++i) {
    EXPECT_FALSE(rOnlyMissing.sections[i].hasData) << i;
    EXPECT_TRUE(rOnlyMissing.sections[i].missingColumns.empty()) << i;
    EXPECT_TRUE(moneyPlan.sections[i].hasData) << i;
  }
}

// The trade is complete in each case, so the columns alone decide the outcome. The order of the
// groups is part of the expectation: without any columns in R mode, the duration section lists
// Holding Time, then Net R, then Entry Date, Time.
TEST(TimeAnalysisSections, MissingGroupsInOrderWithDisplayNames) {
  struct Case {
    std::set<std::string> columns;
    bool money;
    S section;
    // One inner list per missing group, holding display names and not column ids.
    std::vector<QStringList> want;
  };
  const std::vector<Case> cases = {
      {{"EXIT_DATETIME", "NET_RISK_RESULT"}, true, S::hourlyPerformance, {{"Entry Date, Time"}, {"Net PnL"}}},
      {{"EXIT_DATETIME", "PNL_NET"}, false, S::hourByDay, {{"Entry Date, Time"}, {"Net R"}}},
      {{}, false, S::tradeDuration, {{"Holding Time"}, {"Net R"}, {"Entry Date, Time"}}},
      {{}, true, S::holdTimeScatter, {{"Holding Time"}, {"Net PnL"}}},
      {{"PNL_NET"}, true, S::sessionPerformance, {{"Session"}}},
      // The duration section names the holding column although it gates on exit times.
      {{"ENTRY_DATETIME", "PNL_NET", "HOLDING_TIME"}, true, S::tradeDuration, {}},
  };
  for (const auto& c : cases) {
    const auto plan = planTimeAnalysis(c.columns, {fullTrade()}, c.money);
    const auto& d = sectionOf(plan, c.section);
    EXPECT_FALSE(d.hasData) << static_cast<int>(c.section);
    EXPECT_EQ(d.missingColumns, c.want) << static_cast<int>(c.section);
  }
  // A column id without a display name comes back unchanged.
  EXPECT_EQ(_dn("SOMETHING_ELSE"), QStringLiteral("SOMETHING_ELSE"));
}

TEST(TimeAnalysisSections, TitlesAndTheTwoParagraphTooltipFollowTheMode) {
  const auto money = planTimeAnalysis(kSectionColumns, {fullTrade()}, true);
  const auto r = planTimeAnalysis(kSectionColumns, {fullTrade()}, false);
  EXPECT_EQ(sectionOf(money, S::totalByDay).title, QStringLiteral("Total PnL by Day"));
  EXPECT_EQ(sectionOf(r, S::totalByDay).title, QStringLiteral("Total Risk by Day"));
  EXPECT_EQ(sectionOf(money, S::holdTimeScatter).title, QStringLiteral("Hold Time vs PnL"));
  EXPECT_EQ(sectionOf(r, S::holdTimeScatter).title, QStringLiteral("Hold Time vs Risk"));
  EXPECT_TRUE(sectionOf(r, S::totalByDay).tooltip.isEmpty());
  // The tooltip is two paragraphs joined by a blank line, so splitting there must give exactly two
  // parts.
  const auto tip = sectionOf(money, S::hourByDay).tooltip.split(QStringLiteral("\n\n"));
  ASSERT_EQ(tip.size(), 2);
  EXPECT_TRUE(tip[0].startsWith(QStringLiteral("Do my losses follow a pattern")));
  EXPECT_EQ(tip[1], QStringLiteral("Look for hours where Total PnL + Win % + Volume light all line up — that’s "
                                   "your trading window."));
  // The wording inside the tooltip follows the mode too, not just the title.
  EXPECT_TRUE(sectionOf(r, S::hourByDay).tooltip.contains(QStringLiteral("Total Risk + Win %")));
}

TEST(HoldTimeAxisLabels, ScatterSnapsTicksNearTheExtremes) {
  // Values from 0.1R to 3R, axis ±3.45, ticks 1R apart.
  struct Case {
    double tick;
    std::optional<double> want;
  };
  // Tick 0 lies 0.1 from the smallest value, a tenth of the interval, so it is labelled 0.1. Ticks
  // 1 and -3 are far from both extremes and keep their own value, and the two axis ends get no
  // label.
  const std::vector<Case> cases = {{0, 0.1}, {3, 3}, {1, 1}, {-3, -3}, {-3.45, std::nullopt}, {3.45, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(scatterLeftLabelValue(c.tick, -3.45, 3.45, 1, 0.1, 3), c.want) << c.tick;
  // Without a positive interval nothing snaps.
  EXPECT_EQ(scatterLeftLabelValue(0, -1, 1, 0, 0.1, 0.2), 0.0);
}

TEST(HoldTimeAxisLabels, DurationTopAndLargestAndSlotLabels) {
  // M = 38 minutes, axis 0..43.7, ticks every 10.
  EXPECT_EQ(durationLeftLabelValue(0, 43.7, 10, 38), 0.0);
  // Tick 40 is 2 away from the maximum 38, under the limit of 0.3 × 10 = 3, so it shows 38. Tick
  // 30 is 8 away and stays. With a maximum of 37 the distance is exactly 3 and the tick stays, so
  // the limit itself is excluded.
  EXPECT_EQ(durationLeftLabelValue(40, 43.7, 10, 38), 38.0);
  EXPECT_EQ(durationLeftLabelValue(30, 43.7, 10, 38), 30.0);
  EXPECT_EQ(durationLeftLabelValue(43.7, 43.7, 10, 38), std::nullopt);
  EXPECT_EQ(durationLeftLabelValue(40, 43.7, 10, 37), 40.0);  // exactly 0.3 × interval away
  EXPECT_EQ(wholeMinutesLabel(0), QStringLiteral("0m"));
  EXPECT_EQ(wholeMinutesLabel(11.6), QStringLiteral("12m"));

  // Collects the slots that keep their label out of `n`. Up to 12 slots are all labelled, 13 slots
  // label every second one (7 labels) and 24 every third (8 labels).
  auto shown = [](int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
      if (durationSlotLabelShown(i, n)) out.push_back(i);
    return out;
  };
  EXPECT_EQ(shown(12).size(), 12u);
  EXPECT_EQ(shown(24), (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21}));
  EXPECT_EQ(shown(13), (std::vector<int>{0, 2, 4, 6, 8, 10, 12}));
}

}  // namespace
}  // namespace vp
