/*
 * Checks the report's grouping, ranking, streak, period and formatting functions on small
 * hand-made trades whose answers can be worked out on paper. Most cases build trades through one
 * helper that places exits a number of days after a fixed Monday, then fill in the few fields the
 * function under test reads. The fixture sets the local zone to UTC, because hour, weekday and day
 * results depend on it, and clears it again afterwards. Expected values are written out as
 * literals rather than computed by a second implementation.
 */
#include <gtest/gtest.h>

#include "domain/statistics/report/best_worst_breakdown.h"
#include "domain/statistics/report/drawdown_period.h"
#include "domain/statistics/report/report_formatters.h"
#include "domain/statistics/report/streak_helpers.h"
#include "domain/utils/time_utils.h"

namespace vp {
namespace {

constexpr int64_t kReportStatisticsDay = 86400000;
constexpr int64_t kReportStatisticsBase = 1765756800000;  // 2025-12-15 00:00 UTC, a Monday

// Trades made without an offset share one exit time, so tests that depend on order pass distinct
// offsets. Entry date and net result stay unset, and tests that need them assign them.
TradeStats reportStatisticsTr(std::string id, std::optional<std::string> result, std::optional<double> r = std::nullopt,
              int64_t exitOffsetDays = 0) {
  TradeStats t;
  t.tradeId = std::move(id);
  t.tradeResult = std::move(result);
  t.rValueNet = r;
  t.exitTime = kReportStatisticsBase + exitOffsetDays * kReportStatisticsDay;
  return t;
}

class ReportStatistics : public ::testing::Test {
 protected:
  // The base instant is midnight on a Monday only in UTC; in another zone the hour and weekday
  // expectations would shift.
  void SetUp() override { setLocalZoneForTesting(utcZone()); }
  void TearDown() override { setLocalZoneForTesting(nullptr); }
};

TEST_F(ReportStatistics, BestWorstByWinRateSkipsBucketsWithoutWinsOrLosses) {
  std::vector<TradeStats> trades{reportStatisticsTr("1", "take"), reportStatisticsTr("2", "take"), reportStatisticsTr("3", "take"), reportStatisticsTr("4", "stop"),
                                 reportStatisticsTr("5", "be"),   reportStatisticsTr("6", "be")};
  // A holds two wins (100%), B a win and a loss (50%), C two break-evens. If C were ranked at 0%
  // it would take the worst place from B.
  const char* keys[] = {"A", "A", "B", "B", "C", "C"};
  for (int i = 0; i < 6; ++i) trades[i].setup = keys[i];
  auto row = computeBestWorst(groupBy(trades, [](const TradeStats& t) { return std::optional<std::string>(t.setup); }), BreakdownMetric::winRate);
  EXPECT_EQ(row.bestKeys, std::vector<std::string>{"A"});
  EXPECT_EQ(row.bestValue, 100);
  EXPECT_EQ(row.worstKeys, std::vector<std::string>{"B"});
  EXPECT_EQ(row.worstValue, 50);

  // Only break-even trades: nothing ranks.
  std::vector<TradeStats> even{reportStatisticsTr("1", "be")};
  even[0].setup = "X";
  EXPECT_TRUE(computeBestWorst(groupBy(even, [](const TradeStats& t) { return std::optional<std::string>(t.setup); }), BreakdownMetric::winRate)
                  .isEmpty());
}

TEST_F(ReportStatistics, TiedBucketsAreAllBestSortedAndKeysAreTrimmed) {
  std::vector<TradeStats> trades{reportStatisticsTr("1", std::nullopt), reportStatisticsTr("2", std::nullopt), reportStatisticsTr("3", std::nullopt)};
  trades[0].ticker = " NQ ";
  trades[0].pnlNet = 50;
  trades[1].ticker = "ES";
  trades[1].pnlNet = 50;
  // Its 500 is the highest amount, so it would come out best if blank keys were kept.
  trades[2].ticker = "  ";  // blank key: left out
  trades[2].pnlNet = 500;
  auto row = computeBestWorst(groupBy(trades, [](const TradeStats& t) { return std::optional<std::string>(t.ticker); }), BreakdownMetric::netPnl);
  // NQ comes first in the input but ES first in the result, and the padding around NQ is gone.
  // With a single value among the buckets, the same keys are both best and worst.
  EXPECT_EQ(row.bestKeys, (std::vector<std::string>{"ES", "NQ"}));
  EXPECT_EQ(row.worstKeys, (std::vector<std::string>{"ES", "NQ"}));
  EXPECT_EQ(row.bestValue, 50);
}

TEST_F(ReportStatistics, GroupByMultiCountsRepeatedTags) {
  std::vector<TradeStats> trades{reportStatisticsTr("1", "take")};
  // The repeated tag puts the same trade into its bucket twice, and the empty tag creates no
  // bucket.
  trades[0].mistakeTags = "[\"FOMO\", \"FOMO\", \"\"]";
  auto buckets = groupByMulti(trades, [](const TradeStats& t) { return parseMultiselectValues(t.mistakeTags); });
  ASSERT_EQ(buckets.size(), 1u);
  EXPECT_EQ(buckets.trades[0].size(), 2u);
}

TEST_F(ReportStatistics, HourBucketsInBothClockStyles) {
  // A hex escape swallows every hex digit after it, so the literals are split behind the dash to
  // keep the hour's digits out of the escape. In the 12-hour style the AM or PM mark appears once
  // when both ends share it and twice when the hour crosses noon or midnight.
  struct Case {
    int hour, minute;
    const char* h24;
    const char* h12;
  } cases[] = {
      {0, 30, "00\xE2\x80\x93" "01", "12\xE2\x80\x93" "1 AM"},
      {9, 0, "09\xE2\x80\x93" "10", "9\xE2\x80\x93" "10 AM"},
      {11, 59, "11\xE2\x80\x93" "12", "11 AM\xE2\x80\x93" "12 PM"},
      {12, 10, "12\xE2\x80\x93" "13", "12\xE2\x80\x93" "1 PM"},
      {23, 5, "23\xE2\x80\x93" "00", "11 PM\xE2\x80\x93" "12 AM"},
  };
  for (const auto& c : cases) {
    TradeStats t;
    t.entryTime = kReportStatisticsBase + (c.hour * 60 + c.minute) * 60000LL;
    SCOPED_TRACE(c.h24);
    EXPECT_EQ(hourBucket(t), c.h24);
    EXPECT_EQ(hourBucket(t, false), c.h12);
  }
  // Without an entry time the entry date supplies the hour, here midnight. With neither there is
  // no key.
  TradeStats dateOnly;
  dateOnly.entryDate = kReportStatisticsBase;
  EXPECT_EQ(hourBucket(dateOnly), "00\xE2\x80\x93" "01");
  EXPECT_EQ(hourBucket(TradeStats{}), std::nullopt);
}

TEST_F(ReportStatistics, BucketKeys) {
  EXPECT_EQ(entryQualityBucket(0), "Quality 1");
  EXPECT_EQ(entryQualityBucket(7), "Quality 4");
  EXPECT_EQ(confidenceBucket(std::nullopt), std::nullopt);
  TradeStats t;
  t.higherTfBias = "Bullish";
  // Bias and direction are compared without regard to case, as LONG below shows. A neutral bias
  // gives no key instead of counting as against the trend.
  t.direction = "Short";
  EXPECT_EQ(htfAlignedKey(t), "Counter-trend");
  t.direction = "LONG";
  EXPECT_EQ(htfAlignedKey(t), "Aligned");
  t.higherTfBias = "Neutral";
  EXPECT_EQ(htfAlignedKey(t), std::nullopt);
  t.followedPlan = false;
  EXPECT_EQ(followedPlanKey(t), "Broke plan");
  t.entryDate = kReportStatisticsBase + 2 * kReportStatisticsDay;
  EXPECT_EQ(dayOfWeekKey(t), "Wed");
}

TEST_F(ReportStatistics, CellReaders) {
  // Text is trimmed and matched without regard to case, and a non-zero number counts as true. An
  // unknown word gives no value, which callers can tell apart from false.
  EXPECT_EQ(toBoolOrNull(Json("Yes ")), true);
  EXPECT_EQ(toBoolOrNull(Json(2)), true);
  EXPECT_EQ(toBoolOrNull(Json(0)), false);
  EXPECT_EQ(toBoolOrNull(Json("maybe")), std::nullopt);
  // The fraction is cut off, not rounded.
  EXPECT_EQ(toIntOrNull(Json(3.9)), 3);
  EXPECT_EQ(toIntOrNull(Json(" 12 ")), 12);
  EXPECT_EQ(toIntOrNull(Json("x")), std::nullopt);
  EXPECT_EQ(toStringOrNull(Json("  ")), std::nullopt);
  using V = std::vector<std::string>;
  // Tags may come as a JSON list or as comma-separated text, and both forms give the same values.
  EXPECT_EQ(parseMultiselectValues("[\"FOMO\", \"Late\"]"), (V{"FOMO", "Late"}));
  EXPECT_EQ(parseMultiselectValues("FOMO, Late"), (V{"FOMO", "Late"}));
  EXPECT_EQ(parseMultiselectValues("[ ]"), V{});
  EXPECT_EQ(parseMultiselectValues("null"), V{});
  EXPECT_EQ(multiselectFromData(Json::array({" A ", nullptr, "", "B"})), (V{"A", "B"}));
  EXPECT_EQ(multiselectFromData(Json("A,B")), (V{"A", "B"}));
}

TEST_F(ReportStatistics, ChronologicalQuartileSizes) {
  auto sizes = [](int n) {
    std::vector<TradeStats> trades;
    // Exit offsets fall as the index rises, so the input runs from latest to earliest and the
    // function has to sort it.
    for (int i = 0; i < n; ++i) trades.push_back(reportStatisticsTr(std::to_string(i), std::nullopt, std::nullopt, n - i));
    auto q = chronologicalQuartiles(trades);
    std::vector<size_t> out;
    for (const auto& b : q.trades) out.push_back(b.size());
    return out;
  };
  EXPECT_TRUE(sizes(3).empty());
  // The sizes match cut points at quarters of n rounded half up. For 5 trades the cuts 1.25, 2.5
  // and 3.75 become 1, 3 and 4, giving 1, 2, 1, 1. Three trades are too few and give no quartiles.
  EXPECT_EQ(sizes(5), (std::vector<size_t>{1, 2, 1, 1}));
  EXPECT_EQ(sizes(6), (std::vector<size_t>{2, 1, 2, 1}));
  std::vector<TradeStats> trades;
  for (int i = 0; i < 4; ++i) trades.push_back(reportStatisticsTr(std::to_string(i), std::nullopt, std::nullopt, 4 - i));
  EXPECT_EQ(chronologicalQuartiles(trades).trades[0][0]->tradeId, "3");  // earliest exit first
}

TEST_F(ReportStatistics, StreaksEndAtAnyOtherTrade) {
  std::vector<TradeStats> trades{reportStatisticsTr("1", "stop", {}, 0), reportStatisticsTr("2", "stop", {}, 1), reportStatisticsTr("3", "be", {}, 2),
                                 reportStatisticsTr("4", "stop", {}, 3)};
  trades[0].pnlNet = -10;
  trades[1].pnlNet = -20;
  trades[3].pnlNet = -25;
  // The break-even trade splits the losses into runs of 2 and 1, summing to -30 and -25. Were it
  // ignored, there would be one run of 3 worth -55.
  EXPECT_DOUBLE_EQ(avgConsecutiveLosses(trades), 1.5);
  EXPECT_DOUBLE_EQ(maxConsecutivePnlLosses(trades), -30);
  EXPECT_DOUBLE_EQ(avgConsecutiveWins(trades), 0.0);
  // A break-even trade does not reset the longest win run; a loss does.
  std::vector<TradeStats> wins{reportStatisticsTr("1", "take", {}, 0), reportStatisticsTr("2", "be", {}, 1), reportStatisticsTr("3", "take", {}, 2),
                               reportStatisticsTr("4", "stop", {}, 3), reportStatisticsTr("5", "take", {}, 4)};
  EXPECT_EQ(longestWinRun(wins), 2);
}

TEST_F(ReportStatistics, DayStreaksIgnoreGapsAndResetOnZero) {
  // Exit times stay unset, since day streaks go by entry date.
  auto days = [](std::vector<std::pair<int, double>> list) {
    std::vector<TradeStats> trades;
    for (auto [offset, pnl] : list) {
      TradeStats t;
      t.tradeId = std::to_string(offset);
      t.entryDate = kReportStatisticsBase + offset * kReportStatisticsDay;
      t.pnlNet = pnl;
      trades.push_back(t);
    }
    return maxConsecutiveDayStreaks(trades);
  };
  EXPECT_EQ(days({{0, 10}, {1, 0}, {2, 5}}).winningDays, 1);
  EXPECT_EQ(days({{0, 10}, {8, 5}}).winningDays, 2);
  // Two losing days and then one winning day: the losing streak is the first member.
  EXPECT_EQ(days({{0, -1}, {1, -2}, {2, 3}}), (DayStreaks{2, 1}));
}

TEST_F(ReportStatistics, DrawdownAndRunUpPeriods) {
  // The peak starts at the first running sum, not at zero, so one losing trade has nothing to fall
  // from.
  EXPECT_EQ(computeMaxDrawdownPeriod({reportStatisticsTr("1", {}, -1, 0)}), std::nullopt);
  // R runs from 2 down to -1, a fall of 3 that starts at the first exit and ends at the second.
  auto dd = computeMaxDrawdownPeriod({reportStatisticsTr("1", {}, 2, 0), reportStatisticsTr("2", {}, -3, 5)});
  ASSERT_TRUE(dd);
  EXPECT_EQ(dd->start, kReportStatisticsBase);
  EXPECT_EQ(dd->end, kReportStatisticsBase + 5 * kReportStatisticsDay);
  EXPECT_DOUBLE_EQ(dd->size, 3);
  EXPECT_EQ(dd->duration(), 5 * kReportStatisticsDay);
  // R climbs from -1 to 3. The last trade has no R, so it doesn't stretch the period to day 3.
  auto up = computeMaxRunUpPeriod({reportStatisticsTr("1", {}, -1, 0), reportStatisticsTr("2", {}, 4, 2), reportStatisticsTr("3", {}, std::nullopt, 3)});
  ASSERT_TRUE(up);
  EXPECT_EQ(up->start, kReportStatisticsBase);
  EXPECT_EQ(up->end, kReportStatisticsBase + 2 * kReportStatisticsDay);
  EXPECT_DOUBLE_EQ(up->size, 4);
}

TEST_F(ReportStatistics, Formatters) {
  EXPECT_EQ(fmtMoney(std::string("USD"), 1234.5), "+$1,234.50");
  // Without a currency there is no symbol, and zero prints as a dash instead of an amount.
  EXPECT_EQ(fmtMoney(std::nullopt, -5), "-5.00");
  EXPECT_EQ(fmtMoney(std::nullopt, 0), "\xE2\x80\x94");
  EXPECT_EQ(fmtNum(1.0 / 0.0), "\xE2\x88\x9E");
  EXPECT_EQ(fmtNum(-1.0 / 0.0), "-\xE2\x88\x9E");
  EXPECT_EQ(fmtNum(1.256), "1.26");
  EXPECT_EQ(fmtPct(66.666), "66.7%");
  // This form keeps a minus but adds no plus, unlike fmtR below.
  EXPECT_EQ(fmtRAbs(-3.5), "-3.5R");
  EXPECT_EQ(fmtRAbs(2), "2R");
  EXPECT_EQ(fmtR(2), "+2R");
}

}  // namespace
}  // namespace vp
