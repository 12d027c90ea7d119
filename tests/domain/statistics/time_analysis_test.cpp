/*
 * Checks how trades are grouped and measured by time: start-of-trade buckets, a weekday heatmap,
 * sessions, hold times and position within a day. Trades are built in memory with UTC instants and
 * go to the zone-dependent functions together with an explicit converter, so expected hours and
 * weekdays are worked out by hand. Many cases sit on edges: trades without a time, an R value or a
 * result, unusable bucket sizes and divisions by zero.
 */
#include "domain/statistics/time_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stats_test_support.h"

namespace vp {
namespace {

using test::trade;
using test::utcMs;

// Sets entryTime and entryDate to the same instant. A null code leaves tradeResult absent, which
// is different from an unknown or empty code.
TradeStats enteredAt(std::string id, int64_t entry, std::optional<double> r = 1, const char* code = "take") {
  auto t = trade(std::move(id), r, code ? std::optional<std::string>(code) : std::nullopt);
  t.entryTime = entry;
  t.entryDate = entry;
  return t;
}

const TzConverter kUtc = timeAnalysisTzConverter(TimeAnalysisTzMode::utc, "", nullptr);

TEST(TimeAnalysisTest, ConverterModesAndUnknownZone) {
  auto berlin = findZone("Europe/Berlin").zone;
  // Berlin is on summer time in July, two hours ahead of UTC, so 10:00 becomes 12. A fixed winter
  // offset would give 11.
  EXPECT_EQ(timeAnalysisTzConverter(TimeAnalysisTzMode::local, "", berlin)(utcMs(2024, 7, 1, 10)).hour, 12);
  EXPECT_EQ(timeAnalysisTzConverter(TimeAnalysisTzMode::custom, "Asia/Tokyo", nullptr)(utcMs(2024, 7, 1, 10)).hour, 19);
  EXPECT_THROW(timeAnalysisTzConverter(TimeAnalysisTzMode::custom, "Mars/Base", nullptr), std::invalid_argument);
}

TEST(TimeAnalysisTest, BucketsOf90MinutesAndBadSizes) {
  // With 90-minute buckets, 23:10 is minute 1390 and falls in bucket 15, which starts at 1350;
  // 0:30 falls in the bucket at 0. The late trade comes first in the input, so the result must be
  // ordered by start minute. The trade without an entry time gets no bucket.
  std::vector<TradeStats> ts = {enteredAt("a", utcMs(2024, 1, 1, 23, 10)), enteredAt("b", utcMs(2024, 1, 1, 0, 30)),
                                trade("no time", 1)};
  auto buckets = computeTimeAnalysis(ts, 90, kUtc);
  ASSERT_EQ(buckets.size(), 2u);
  EXPECT_EQ(buckets[0].bucketStartMinute, 0);
  EXPECT_EQ(buckets[1].bucketStartMinute, 1350);
  EXPECT_EQ(buckets[1].bucketStartMinute + buckets[1].bucketMinutes, 1440);
  // A size of zero or below falls back to 60 minutes instead of dividing by zero.
  for (int bad : {0, -5}) {
    auto hours = computeTimeAnalysis(ts, bad, kUtc);
    ASSERT_EQ(hours.size(), 2u) << bad;
    EXPECT_EQ(hours[1].bucketStartMinute, 23 * 60) << bad;
    EXPECT_EQ(computeHeatmap(ts, kUtc, bad)[0].bucketMinutes, 60) << bad;
  }
  EXPECT_TRUE(computeTimeAnalysis({}, 60, kUtc).empty());
}

TEST(TimeAnalysisTest, GroupValuesUseResultCodesAndSkipAbsentValues) {
  const int64_t at = utcMs(2024, 1, 1, 9);
  // Two wins, one loss, one breakeven and one trade with neither R nor result. The result code
  // decides the side, so the breakeven trade is no win although its R is positive.
  std::vector<TradeStats> ts = {enteredAt("w1", at, 2, "take"), enteredAt("w2", at, 1, "trailed"),
                                enteredAt("l", at, -1, "stop"), enteredAt("be", at, 0.5, "breakeven"),
                                enteredAt("none", at, std::nullopt, nullptr)};
  auto h = computeTimeAnalysis(ts, 60, kUtc).at(0);
  EXPECT_EQ(h.tradeCount, 5);
  EXPECT_DOUBLE_EQ(h.totalR, 2.5);
  EXPECT_DOUBLE_EQ(h.avgR, 0.5);  // the trade without R lowers the mean
  // 2 wins out of 2 wins and 1 loss; the breakeven trade and the one without a result are not in
  // the denominator.
  EXPECT_NEAR(h.winRateR, 200.0 / 3, 1e-12);
  EXPECT_EQ(h.winRateR, h.winRatePnl);
  // (2 + 1) / 1. Counting the breakeven trade's 0.5 as profit would give 3.5.
  EXPECT_DOUBLE_EQ(h.profitFactorR, 3);
  EXPECT_DOUBLE_EQ(h.medianR, 0.75);  // of 2, 1, -1, 0.5
  // The largest win, 2, as a share of the winners' total of 3.
  EXPECT_NEAR(h.topWinnerPctR, 200.0 / 3, 1e-12);
  // No trade here carries a money result, and that yields 0, not infinity.
  EXPECT_EQ(h.profitFactorPnl, 0);

  // The loss has R 0, so there is profit over a gross loss of zero and the factor is infinite.
  std::vector<TradeStats> winsOnly = {enteredAt("w", at, 1, "take"), enteredAt("l", at, 0, "stop")};
  EXPECT_TRUE(std::isinf(computeTimeAnalysis(winsOnly, 60, kUtc)[0].profitFactorR));

  std::vector<TradeStats> odd = {enteredAt("a", at, 3, "take"), enteredAt("b", at, -2, "stop"),
                                 enteredAt("c", at, 1, "take")};
  // Sorted R is -2, 1, 3, so the median is the middle value. The wins total 4, which gives 3 / 4 =
  // 75 percent for the top winner and 4 / 2 for the profit factor.
  const auto o = computeTimeAnalysis(odd, 60, kUtc).at(0);
  EXPECT_DOUBLE_EQ(o.medianR, 1);
  EXPECT_DOUBLE_EQ(o.topWinnerPctR, 75);
  EXPECT_DOUBLE_EQ(o.profitFactorR, 2);
}

TEST(TimeAnalysisTest, HeatmapAndSlotsFollowTheZone) {
  // 23:30 UTC on Monday 1 January 2024.
  std::vector<TradeStats> ts = {enteredAt("a", utcMs(2024, 1, 1, 23, 30))};
  ts[0].exitTime = utcMs(2024, 1, 2, 0, 0);
  // Etc zone names carry the reversed sign: GMT-2 is two hours ahead of UTC. The entry at 23:30 on
  // Monday becomes 01:30 on Tuesday, which moves both the weekday and the bucket.
  auto east = timeAnalysisTzConverter(TimeAnalysisTzMode::custom, "Etc/GMT-2", nullptr);

  auto utcCell = computeHeatmap(ts, kUtc).at(0);
  EXPECT_EQ(utcCell.weekday, 1);
  EXPECT_EQ(utcCell.bucketStartMinute, 23 * 60);
  auto eastCell = computeHeatmap(ts, east).at(0);
  EXPECT_EQ(eastCell.weekday, 2);
  EXPECT_EQ(eastCell.bucketStartMinute, 60);

  // The literal is split because a hex escape takes in every hex digit after it, so the 2 and 4
  // would otherwise become part of the escape.
  EXPECT_EQ(computeHoldTimeBySlot(ts, kUtc, false).at(0).label, "23\xE2\x80\x93" "24");
  auto eastSlot = computeHoldTimeBySlot(ts, east, false).at(0);
  EXPECT_EQ(eastSlot.label, "01\xE2\x80\x93" "02");
  EXPECT_DOUBLE_EQ(eastSlot.avgWinHoldMinutes, 30);

  EXPECT_EQ(computeDayOfWeek(ts, kUtc).at(0).label, "Tuesday");  // the exit decides
}

TEST(TimeAnalysisTest, SessionsAreExactTextsSortedByTotalR) {
  // Expected order is 5, 3, 1, 1. The trade with an empty session has the highest R, 9, yet is
  // left out, while two blanks form a session of their own. Case matters too: London and london
  // are not merged.
  std::vector<TradeStats> ts = {trade("1", 1), trade("2", 3), trade("3", 1), trade("4", 5), trade("5", 9)};
  ts[0].session = "London";
  ts[1].session = "london";
  ts[2].session = "NY";
  ts[3].session = "  ";
  ts[4].session = "";
  auto s = computeSessionPerformance(ts);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].session, "  ");
  EXPECT_EQ(s[1].session, "london");
  EXPECT_EQ(s[2].session, "London");  // ties keep first appearance
  EXPECT_EQ(s[3].session, "NY");
}

TEST(TimeAnalysisTest, HoldTimeScatterAndItsTrend) {
  auto held = [](std::string id, int64_t seconds, std::optional<double> r) {
    auto t = enteredAt(std::move(id), utcMs(2024, 1, 1, 9), r);
    t.exitTime = *t.entryTime + seconds * 1000 + 400;  // the fraction of a second is dropped
    return t;
  };
  auto one = computeHoldTimeScatter({held("a", 90, 1)}, false);
  ASSERT_EQ(one.points.size(), 1u);
  EXPECT_DOUBLE_EQ(one.points[0].holdMinutes, 1.5);
  // One point cannot define a line, so the trend stays at its default.
  EXPECT_EQ(one.trend, TrendLine{});

  // Both points lie at one minute, so the horizontal spread is zero and a least-squares slope
  // would divide by zero. The trend is then flat at the mean of 1 and 3.
  auto same = computeHoldTimeScatter({held("a", 60, 1), held("b", 60, 3)}, false);
  EXPECT_EQ(same.trend.slope, 0);
  EXPECT_DOUBLE_EQ(same.trend.intercept, 2);

  auto negative = held("neg", -120, 1);
  auto zero = held("zero", 0, 0);
  EXPECT_EQ(computeHoldTimeScatter({negative, zero, held("noR", 60, std::nullopt)}, false).points.size(), 1u);
  auto slots = computeHoldTimeBySlot({negative, zero}, kUtc, false);
  ASSERT_EQ(slots.size(), 1u);  // the zero-metric trade opens its slot but counts on neither side
  // The negative trade has R 1, so counting it as a win would pull this average below zero.
  EXPECT_EQ(slots[0].avgWinHoldMinutes, 0);
  EXPECT_EQ(slots[0].avgLossHoldMinutes, 0);
}

TEST(TimeAnalysisTest, SequencePositionsWithinTheDay) {
  std::vector<TradeStats> ts;
  // Seven trades an hour apart on one day, added latest first; the extra trade on the next day
  // starts again at position one.
  for (int i = 6; i >= 0; --i) ts.push_back(enteredAt("t" + std::to_string(i), utcMs(2024, 1, 1, 9 + i)));
  ts.push_back(enteredAt("other day", utcMs(2024, 1, 2, 9)));
  auto seq = computeTradeSequence(ts, kUtc);
  ASSERT_EQ(seq.size(), 5u);
  EXPECT_EQ(seq[0].tradeCount, 2);
  EXPECT_EQ(seq[3].label, "4th");
  EXPECT_EQ(seq[4].label, "5th+");
  // The fifth, sixth and seventh trades of the first day share the last row.
  EXPECT_EQ(seq[4].tradeCount, 3);
}

}  // namespace
}  // namespace vp
