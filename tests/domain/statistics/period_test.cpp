/*
 * Checks how a period becomes a calendar range, how trades are filtered by such a range, and how
 * navigation steps from one period to the next that holds a closed trade. Each test runs with the
 * local zone held at Europe/Berlin by the fixture, and the expected instants are built from local
 * calendar dates. Filtering goes by the entry day while stepping goes by the exit, so the trades
 * built here fill only the fields that the rule under test reads or must ignore.
 */
#include "domain/statistics/period.h"

#include <gtest/gtest.h>

#include "stats_test_support.h"

namespace vp {
namespace {

using test::localMs;

class PeriodTest : public ::testing::Test {
 protected:
  // As a member it is built before the test body and destroyed after it. Berlin matters to the
  // week step below, which crosses that zone's clock change.
  test::LocalZoneGuard zone{"Europe/Berlin"};
  // Ranges are inclusive to the last millisecond: a single day runs from 00:00 to 23:59:59.999
  // local time.
  static DateRange days(int y1, int m1, int d1, int y2, int m2, int d2) {
    return {localMs(y1, m1, d1), localMs(y2, m2, d2, 23, 59, 59, 999)};
  }
  static TradeStats closedOn(int y, int m, int d) {
    TradeStats t;
    t.tradeId = "t";
    t.exitTime = localMs(y, m, d, 15);
    return t;
  }
};

TEST_F(PeriodTest, ResolveGivesCalendarRanges) {
  struct Case {
    const char* name;
    Period period;
    int64_t now;
    std::optional<DateRange> expected;
  };
  // The dates sit on calendar edges. Weeks start on Monday, so Sunday 10 March belongs to the week
  // from 4 March; February 2024 has 29 days; a quarter taken from 31 May must end on 30 June and
  // not spill into July; the "last" periods cross into 2023.
  const Case cases[] = {
      {"today", Period::today, localMs(2024, 3, 10, 18), days(2024, 3, 10, 2024, 3, 10)},
      {"week on a Sunday", Period::thisWeek, localMs(2024, 3, 10, 18), days(2024, 3, 4, 2024, 3, 10)},
      {"month", Period::thisMonth, localMs(2024, 2, 15), days(2024, 2, 1, 2024, 2, 29)},
      {"quarter on 31 May", Period::thisQuarter, localMs(2024, 5, 31), days(2024, 4, 1, 2024, 6, 30)},
      {"year", Period::thisYear, localMs(2024, 5, 31), days(2024, 1, 1, 2024, 12, 31)},
      {"last quarter in February", Period::lastQuarter, localMs(2024, 2, 15), days(2023, 10, 1, 2023, 12, 31)},
      {"last month in January", Period::lastMonth, localMs(2024, 1, 15), days(2023, 12, 1, 2023, 12, 31)},
      {"custom", Period::custom, localMs(2024, 1, 15), std::nullopt},
      {"all time", Period::allTime, localMs(2024, 1, 15), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PeriodResolver::resolve(c.period, c.now), c.expected) << c.name;
}

TEST_F(PeriodTest, FilterKeepsTradesWhoseEntryDayIsInRange) {
  TradeStats dateOnly;
  dateOnly.tradeId = "d";
  dateOnly.entryDate = localMs(2024, 3, 5);
  // The copies keep the entry date of 5 March, so a differing entry time shows which field
  // decides. For nextDay and yearBefore the time wins and the trade is left out.
  TradeStats late = dateOnly;
  late.tradeId = "late";
  late.entryTime = localMs(2024, 3, 5, 23, 59);
  TradeStats before = dateOnly;
  before.tradeId = "before";
  before.entryDate = localMs(2024, 3, 4);
  // The exit falls inside the range but the entry day does not, so the trade is dropped.
  before.exitTime = localMs(2024, 3, 5, 12);
  TradeStats exitOnly;
  exitOnly.tradeId = "exit";
  exitOnly.exitTime = localMs(2024, 3, 5, 12);
  TradeStats nextDay = dateOnly;
  nextDay.tradeId = "next";
  nextDay.entryTime = localMs(2024, 3, 6);
  TradeStats yearBefore = dateOnly;
  yearBefore.tradeId = "year";
  yearBefore.entryTime = localMs(2023, 3, 5, 12);
  const std::vector<TradeStats> all = {dateOnly, late, before, exitOnly, nextDay, yearBefore};
  auto kept = PeriodResolver::filterByDateRange(all, days(2024, 3, 5, 2024, 3, 5));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].tradeId, "d");
  EXPECT_EQ(kept[1].tradeId, "late");
  // Without a range the list comes back whole, including the trade that has no entry at all.
  EXPECT_EQ(PeriodResolver::filterByDateRange(all, std::nullopt), all);

  EXPECT_TRUE(isSingleDayPeriod(Period::custom, days(2024, 3, 5, 2024, 3, 5)));
  EXPECT_FALSE(isSingleDayPeriod(Period::custom, days(2024, 3, 5, 2024, 3, 6)));
  // The period counts as well as the range: a week stays a week even when its range covers one
  // day, and today needs no range.
  EXPECT_FALSE(isSingleDayPeriod(Period::thisWeek, days(2024, 3, 5, 2024, 3, 5)));
  EXPECT_TRUE(isSingleDayPeriod(Period::today, std::nullopt));
}

TEST_F(PeriodTest, StepsSkipPeriodsWithoutClosedTrades) {
  const int64_t now = localMs(2024, 3, 20, 12);
  // Day: back from Wednesday 13 March lands on Monday 11 March.
  std::vector<TradeStats> ts = {closedOn(2024, 3, 11), closedOn(2024, 3, 13)};
  auto back = TradingPeriodNavigator::step(ts, days(2024, 3, 13, 2024, 3, 13), -1, Period::today, now);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->range, days(2024, 3, 11, 2024, 3, 11));
  EXPECT_EQ(back->month, localMs(2024, 3, 1));
  // No closed trade lies before 11 March, so there is nowhere to step and the result is empty.
  EXPECT_FALSE(TradingPeriodNavigator::step(ts, days(2024, 3, 11, 2024, 3, 11), -1, Period::today, now));

  // Month: forward from March over an empty April to May.
  std::vector<TradeStats> months = {closedOn(2024, 3, 2), closedOn(2024, 5, 20)};
  auto fwd = TradingPeriodNavigator::step(months, days(2024, 3, 1, 2024, 3, 31), 1, Period::thisMonth, now);
  ASSERT_TRUE(fwd);
  EXPECT_EQ(fwd->range, days(2024, 5, 1, 2024, 5, 31));

  // Week, back across the clock change of 31 March.
  std::vector<TradeStats> weeks = {closedOn(2024, 3, 25), closedOn(2024, 4, 10)};
  auto wk = TradingPeriodNavigator::step(weeks, days(2024, 4, 8, 2024, 4, 14), -1, Period::thisWeek, now);
  ASSERT_TRUE(wk);
  // The empty week of 1 to 7 April is skipped. The week of 25 March is an hour short, so adding
  // seven times 24 hours to its Monday would end it at 00:59:59.999 on 1 April.
  EXPECT_EQ(wk->range.end, localMs(2024, 3, 31, 23, 59, 59, 999));

  // Quarter and year; the year step without other years gives nothing.
  auto q = TradingPeriodNavigator::step(months, std::nullopt, -1, Period::thisQuarter, localMs(2024, 8, 1));
  ASSERT_TRUE(q);
  // With no current range the step starts from the period around now: August is in the third
  // quarter, so one step back finds the second, which holds the trade of 20 May.
  EXPECT_EQ(q->range, days(2024, 4, 1, 2024, 6, 30));
  EXPECT_FALSE(TradingPeriodNavigator::step(months, std::nullopt, -1, Period::thisYear, now));
  EXPECT_FALSE(TradingPeriodNavigator::step(months, std::nullopt, 1, Period::thisYear, now));
  EXPECT_FALSE(TradingPeriodNavigator::step(months, std::nullopt, 1, Period::custom, now));

  // Has an entry date but no exit, so it is never a target, although it lies before now.
  TradeStats open;
  open.entryDate = localMs(2024, 3, 1);
  for (Period p : {Period::today, Period::thisWeek, Period::thisMonth, Period::thisQuarter, Period::thisYear})
    EXPECT_FALSE(TradingPeriodNavigator::step({open}, std::nullopt, -1, p, now));
}

}  // namespace
}  // namespace vp
