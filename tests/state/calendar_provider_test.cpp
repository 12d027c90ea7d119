/*
 * Checks how closed trades become calendar days, month and year totals, range highlights and
 * time-of-day tables, and how calendar display settings are stored. Trades are added to the
 * fixture's database, selections are set through notifiers, and the derived providers are read
 * back from the container c(). The display zone is Berlin while day stamps are New York midnights,
 * so a mix-up of the two zones shows as a wrong date. The highlight rules and range tests are
 * called directly as plain functions with fixed inputs. Later tests build child containers and a
 * failing store to show that scopes and failed saves leave other state alone.
 */
#include "state/providers/calendar_provider.h"

#include <gtest/gtest.h>

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

const date::time_zone* berlin() { return findZone("Europe/Berlin").zone; }

// Gives instants in UTC, so a test can place a trade on different dates in Berlin and New York
// without relying on the default zone of at().
int64_t utcMs(int y, int mo, int d, int h, int mi) { return at(y, mo, d, h, mi, 0, 0, utcZone()); }

std::set<int> days(std::initializer_list<int> d) { return std::set<int>(d); }

// The Berlin override is queued in SetUp, before a test body reads anything through c(). Tests
// built on this class choose the month and period through the helpers below.
class CalendarState : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    extraOverrides.push_back(userTimezoneProvider.overrideWithValue(berlin()));
  }
  // A closed trade: entered an hour before its exit.
  void closed(const std::string& id, int64_t exitMs, std::optional<std::string> result = "take",
              std::optional<double> pnl = 10, std::optional<double> r = 1) {
    // The exit decides the day, and an hour's hold can cross midnight. An exit at 22:30 UTC on 29
    // March is 00:30 on the 30th in Berlin, although the entry was at 23:30 on the 29th.
    add({id, exitMs - 3'600'000, std::move(result), pnl, r, std::nullopt, std::nullopt, "live", false, exitMs});
  }
  void month(int y, int m) { c().notifier(selectedMonthProvider).set(at(y, m, 1)); }
  // Sets the range on every call, so leaving it out clears a range from an earlier call.
  void period(Period p, std::optional<DateRange> range = std::nullopt) {
    c().notifier(selectedPeriodProvider).set(p);
    c().notifier(customDateRangeProvider).set(range);
  }
};

// Trades sit close to midnight and around both clock changes, New York's on 8 March and Berlin's
// on 29 March. Berlin is one hour ahead of UTC before its change and two after, which is why 21:59
// UTC stays on the 29th and 22:30 does not.
TEST_F(CalendarState, DaysFollowTheDisplayZoneAndMonthsAndYearsSumThem) {
  closed("late-jan", utcMs(2026, 1, 31, 23, 30));            // 1 February in Berlin
  closed("dst-ny", utcMs(2026, 3, 8, 4, 30), "stop", -4, -1);  // 23:30 on the 7th in New York, the 8th in Berlin
  closed("dst-ny-2", utcMs(2026, 3, 8, 7, 30), "breakeven", 4, 1);
  closed("dst-berlin", utcMs(2026, 3, 28, 23, 30));          // 29 March in Berlin
  closed("after-dst", utcMs(2026, 3, 29, 22, 30));           // 30 March
  closed("before-midnight", utcMs(2026, 3, 29, 21, 59));     // still 29 March
  add({"open", at(2026, 3, 2, 10), "take", 50, 5});          // no exit: on no day
  closed("other-year", utcMs(2025, 7, 1, 12, 0));

  // Each day is chosen by the Berlin date but stamped with midnight of that same date in New York.
  // Reading the stamp back in New York must therefore give hour 0, also on 8 March when the clocks
  // change.
  std::vector<std::pair<int, int>> monthDay;
  for (const auto& d : c().read(calendarAllDaysProvider)) {
    const auto f = fieldsAt(d.date, newYork());
    monthDay.emplace_back(f.month, f.day);
    EXPECT_EQ(f.hour, 0);
  }
  // Days run from oldest to newest; 1 July comes first because it belongs to 2025.
  EXPECT_EQ(monthDay, (std::vector<std::pair<int, int>>{{7, 1}, {2, 1}, {3, 8}, {3, 29}, {3, 30}}));

  month(2026, 3);
  const auto march = c().read(calendarMonthDaysProvider);
  ASSERT_EQ(march.size(), 3u);
  // The map is keyed by day of the month, and at() throws if the day is missing.
  const CalendarDay& eighth = march.at(8);
  EXPECT_EQ(eighth.tradesCount, 2);
  EXPECT_EQ(eighth.winCount, 0);  // break-even counts in the trades only
  EXPECT_EQ(eighth.lossCount, 1);
  EXPECT_DOUBLE_EQ(eighth.totalPnlNet, 0);  // a day netting 0 is still a trading day
  EXPECT_EQ(march.at(29).tradesCount, 2);
  // The fields are total R, net result, trades and trading days. R is -1+1 on the 8th, 2 on the
  // 29th and 1 on the 30th, giving 3; the net is 0+20+10 = 30 over five trades and three days.
  EXPECT_EQ(c().read(calendarMonthSummaryProvider), (MonthSummary{3, 30, 5, 3}));

  // The month's full metrics take exit months in the machine's zone: the New York exit of
  // 23:30 on 7 March is March there too, and the open trade is not counted.
  EXPECT_EQ(c().read(calendarMonthFullMetricsProvider).tradesCount, 5);

  const auto year = c().read(calendarYearDataProvider);
  EXPECT_EQ(year.year, 2026);
  // All twelve months have an entry, including those without trades, so a caller can look up April
  // and get zeros.
  EXPECT_EQ(year.daysByMonth.size(), 12u);
  EXPECT_EQ(year.monthSummaries.at(2), (MonthSummary{1, 10, 1, 1}));
  EXPECT_EQ(year.monthSummaries.at(4), MonthSummary{});
  // One trade in February and five in March. The open trade and the one from 2025 are left out.
  EXPECT_EQ(year.yearSummary.tradeCount, 6);
  // The year shown follows the selected month, so moving to December 2025 leaves only the July
  // trade of that year.
  month(2025, 12);
  EXPECT_EQ(c().read(calendarYearDataProvider).year, 2025);
  EXPECT_EQ(c().read(calendarYearDataProvider).yearSummary.tradeCount, 1);
}

TEST_F(CalendarState, AnEmptySheetGivesZeros) {
  month(2026, 5);
  EXPECT_TRUE(c().read(calendarAllDaysProvider).empty());
  EXPECT_TRUE(c().read(calendarMonthDaysProvider).empty());
  EXPECT_EQ(c().read(calendarMonthSummaryProvider), MonthSummary{});
  const auto year = c().read(calendarYearDataProvider);
  // at() throws for a missing entry, so this loop checks that each month is present as well as
  // zero.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(year.monthSummaries.at(m), MonthSummary{});
  EXPECT_EQ(year.yearSummary, MonthSummary{});
  EXPECT_EQ(c().read(calendarMonthFullMetricsProvider).tradesCount, 0);
}

// Calls selectedRangeView directly with every input fixed. The month argument is the one on
// screen, and it decides which days can be highlighted; the period alone is not enough.
TEST_F(CalendarState, TheSelectionViewFollowsItsElevenRules) {
  // Two trading days, one in each given year. The all-time rules depend on the years the trades
  // span, so passing the same year twice gives the single-year case.
  const auto run = [](int firstYear, int lastYear) {
    std::vector<CalendarDay> d(2);
    d[0].date = at(firstYear, 3, 1);
    d[0].tradesCount = 1;
    d[1].date = at(lastYear, 9, 1);
    d[1].tradesCount = 1;
    return d;
  };
  TradeStatsList recent;
  for (int i = 0; i < 60; ++i) {
    TradeStats t;
    // Stepping back a day at a time puts i = 0 to 12 on 13 May down to 1 May, and i = 13 on 30
    // April. Sixty trades are more than the 50 asked for, and they start with the newest.
    t.tradeId = "r" + std::to_string(i);
    // One close a day backwards from 13 May: ten of the latest 50 in April... and May.
    t.exitTime = at(2026, 5, 13, 15) - int64_t(i) * 86'400'000;
    recent.push_back(t);
  }
  const int64_t may = at(2026, 5, 1), april = at(2026, 4, 1);
  // 13 May 2026 is a Wednesday, so its Monday-to-Sunday week is the 11th to the 17th.
  const int64_t now = at(2026, 5, 13, 12);
  // The last millisecond of a day, which is how a range that includes its final day ends.
  const auto endOf = [](int y, int m, int d) { return at(y, m, d, 23, 59, 59, 999); };

  struct Case {
    const char* what;
    Period period;
    std::optional<DateRange> range;
    int64_t month;
    std::vector<CalendarDay> days;
    int64_t lastN;
    SelectedRangeView expected;
  };
  SelectedRangeView year;
  year.isFullYear = true;
  SelectedRangeView quarter;
  quarter.isQuarter = true;
  // Nothing marked at all: used when the range is the month on screen, or when a custom range is
  // missing or reversed.
  SelectedRangeView plain;
  // Highlights are keyed by year times 100 plus month, so March 2026 is 202603. The all-time case
  // passes none: it lists months without marking days.
  auto months = [](std::vector<int64_t> m, std::map<int, std::set<int>> h = {}) {
    SelectedRangeView v;
    v.months = std::move(m);
    v.monthHighlights = std::move(h);
    return v;
  };
  // An empty set builds the same value as plain, so those rows expect no marked day in the month
  // shown.
  auto highlight = [](std::set<int> d) {
    SelectedRangeView v;
    v.highlightedDays = std::move(d);
    return v;
  };
  std::set<int> allApril, allMarchFrom15, mayTo10;
  for (int d = 1; d <= 30; ++d) allApril.insert(d);
  for (int d = 15; d <= 31; ++d) allMarchFrom15.insert(d);
  for (int d = 1; d <= 10; ++d) mayTo10.insert(d);
  std::set<int> latestInMay;
  // The part of the latest 50 trades that falls in May; the other 37 closed in April and March.
  for (int d = 1; d <= 13; ++d) latestInMay.insert(d);

  // A custom range counts as a year, quarter or month only when it covers it exactly. 1 April to
  // 30 June is a quarter, but ending on 29 June turns it into three listed months with June marked
  // up to the 29th. Within one month, days are marked only if that month is on screen, so 3 to 5
  // May marks nothing in April.
  const std::vector<Case> cases = {
      {"all time over 2024 and 2026: 36 months", Period::allTime, std::nullopt, may, run(2024, 2026), 50,
       months(allYearsMonths(2024, 2026))},
      {"all time in one year", Period::allTime, std::nullopt, may, run(2025, 2025), 50, year},
      {"all time without trades", Period::allTime, std::nullopt, may, {}, 50, year},
      {"this year", Period::thisYear, std::nullopt, may, {}, 50, year},
      {"custom exact year", Period::custom, DateRange{at(2026, 1, 1), endOf(2026, 12, 31)}, may, {}, 50, year},
      {"this quarter", Period::thisQuarter, std::nullopt, may, {}, 50, quarter},
      {"custom exact quarter", Period::custom, DateRange{april, endOf(2026, 6, 30)}, may, {}, 50, quarter},
      {"1 April to 29 June: three months", Period::custom, DateRange{april, endOf(2026, 6, 29)}, may, {}, 50,
       months({april, may, at(2026, 6, 1)},
              {{202604, allApril}, {202605, [] { std::set<int> s; for (int d = 1; d <= 31; ++d) s.insert(d); return s; }()},
               {202606, [] { std::set<int> s; for (int d = 1; d <= 29; ++d) s.insert(d); return s; }()}})},
      {"15 March to 10 May", Period::custom, DateRange{at(2026, 3, 15), endOf(2026, 5, 10)}, may, {}, 50,
       months({at(2026, 3, 1), april, may}, {{202603, allMarchFrom15}, {202604, allApril}, {202605, mayTo10}})},
      {"this month", Period::thisMonth, std::nullopt, may, {}, 50, plain},
      {"custom exactly the selected month", Period::custom, DateRange{may, endOf(2026, 5, 31)}, may, {}, 50, plain},
      {"today", Period::today, std::nullopt, may, {}, 50, highlight(days({13}))},
      {"this week", Period::thisWeek, std::nullopt, may, {}, 50, highlight(days({11, 12, 13, 14, 15, 16, 17}))},
      {"last month from the current month", Period::lastMonth, std::nullopt, may, {}, 50, highlight({})},
      {"last month seen in April", Period::lastMonth, std::nullopt, april, {}, 50, highlight(allApril)},
      {"last 50, thirteen of them in May", Period::lastNTrades, std::nullopt, may, {}, 50, highlight(latestInMay)},
      {"the 3rd to the 5th", Period::custom, DateRange{at(2026, 5, 3), endOf(2026, 5, 5)}, may, {}, 50,
       highlight(days({3, 4, 5}))},
      {"the same days in another month", Period::custom, DateRange{at(2026, 5, 3), endOf(2026, 5, 5)}, april, {}, 50,
       highlight({})},
      {"custom without a range", Period::custom, std::nullopt, may, {}, 50, plain},
      {"a range ending before it starts", Period::custom, DateRange{endOf(2026, 6, 5), at(2026, 5, 3)}, may, {}, 50,
       plain},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(selectedRangeView(k.period, k.range, k.month, k.days, recent, k.lastN, now), k.expected);
  }
  // 25 years are cut to 240 months.
  const auto long_ = selectedRangeView(Period::custom, DateRange{at(2000, 1, 1), endOf(2024, 12, 31)}, may, {},
                                       recent, 50, now);
  // Stops here if no months came back, because the next line reads through the optional.
  ASSERT_TRUE(long_.months);
  EXPECT_EQ(long_.months->size(), 240u);
  // Highlights are cut together with the months: 25 years would be 300 entries, and neither list
  // may keep more than 240.
  EXPECT_EQ(long_.monthHighlights.size(), 240u);
}

TEST_F(CalendarState, RangeTestsCompareCalendarFieldsOnly) {
  auto range = [](int64_t a, int64_t b) { return std::optional<DateRange>(DateRange{a, b}); };
  EXPECT_TRUE(customRangeIsExactAnyMonth(range(at(2024, 2, 1), at(2024, 2, 29, 23, 59, 59, 999))));
  // 2024 is a leap year, so a range ending on 28 February is a day short of the month.
  EXPECT_FALSE(customRangeIsExactAnyMonth(range(at(2024, 2, 1), at(2024, 2, 28, 23, 59, 59, 999))));
  EXPECT_TRUE(customRangeIsExactAnyMonth(range(at(2026, 2, 1), at(2026, 2, 28))));  // ends at midnight
  // 4 May 2026 is a Monday and the 10th is the Sunday after it.
  EXPECT_TRUE(customRangeIsExactWeek(range(at(2026, 5, 4), at(2026, 5, 10))));
  EXPECT_TRUE(customRangeIsExactSingleDay(range(at(2026, 5, 12), at(2026, 5, 12))));
  EXPECT_FALSE(customRangeSpansMultipleMonths(DateRange{at(2026, 5, 1), at(2026, 5, 31)}));
  // May to May has the same month number in two different years, so the year must be compared too.
  EXPECT_TRUE(customRangeSpansMultipleMonths(DateRange{at(2025, 5, 1), at(2026, 5, 1)}));
  // With no days there is no first or last year, and both halves stay empty.
  EXPECT_EQ(tradeYearSpan({}), (std::pair<std::optional<int>, std::optional<int>>{}));
}

TEST_F(CalendarState, RangeFiguresForCustomAllTimeAndTheLastN) {
  // Five trading days, ten trades each, and one day long before.
  conn().transaction([&] {
    // Ids run from d0_0 to d4_9 in order of exit, one minute apart within a day. The later check
    // on the newest trade relies on that order.
    for (int day = 0; day < 5; ++day)
      for (int k = 0; k < 10; ++k)
        closed("d" + std::to_string(day) + "_" + std::to_string(k), utcMs(2026, 5, 4 + day, 14, k), "take", 1, 0.5);
  });
  closed("old", utcMs(2025, 1, 6, 14, 0), "stop", -3, -1);

  period(Period::allTime);
  EXPECT_EQ(c().read(rangeFilteredTradesProvider)->size(), 51u);
  // Fifty trades at 0.5 R less the one loss give 24, and 50 - 3 gives 47 net. The sixth day is the
  // one in January 2025.
  EXPECT_EQ(c().read(rangeFilteredSummaryProvider), (MonthSummary{24, 47, 51, 6}));

  period(Period::custom, DateRange{at(2026, 5, 5), at(2026, 5, 6, 23, 59, 59, 999)});
  // 5 and 6 May hold ten trades each: 20 trades, 20 net, 10 R, two days.
  EXPECT_EQ(c().read(rangeFilteredSummaryProvider), (MonthSummary{10, 20, 20, 2}));

  // The last N count the days on which those N closed, not every day of the sheet.
  c().notifier(lastNTradesCountProvider).set(15);
  period(Period::lastNTrades);
  const auto& latest = *c().read(rangeFilteredTradesProvider);
  ASSERT_EQ(latest.size(), 15u);
  // The list starts with the newest exit, the tenth trade of 8 May.
  EXPECT_EQ(latest.front().tradeId, "d4_9");
  // Fifteen trades are the ten of 8 May and five of 7 May, so the day count is 2 and R is 15 × 0.5
  // = 7.5.
  EXPECT_EQ(c().read(rangeFilteredSummaryProvider), (MonthSummary{7.5, 15, 15, 2}));
  // Zero is a valid count meaning no trades, not a request for all of them.
  c().notifier(lastNTradesCountProvider).set(0);
  EXPECT_EQ(c().read(rangeFilteredSummaryProvider), MonthSummary{});
  c().notifier(lastNTradesCountProvider).set(1'000'000'000);
  // A count far beyond the sheet simply returns every trade there is.
  EXPECT_EQ(c().read(rangeFilteredSummaryProvider).tradeCount, 51);
}

// A child container replaces the trade list and the selections, and the calendar providers must be
// recomputed from those. Changes then have to stay inside it, both towards the root and towards a
// second child.
TEST_F(CalendarState, AMenteeScopeKeepsItsOwnTradesPeriodAndMonth) {
  closed("mine", utcMs(2026, 3, 10, 14, 0));
  month(2026, 3);
  period(Period::custom, DateRange{at(2026, 3, 10), at(2026, 3, 10, 23, 59, 59, 999)});
  // The listener keeps the root's view in use while the children work, so the comparison at the
  // end covers a provider that is being watched.
  Subscription rootView = c().listen(dashboardSelectedRangeProvider, [](const auto&) {});
  const auto rootBefore = c().read(dashboardSelectedRangeProvider);

  // Builds a child of c() holding the given trades. Each call makes new notifiers for period,
  // range, count and month, so two scopes never share a selection. The calendar overrides go in
  // beside them so that derived values are computed from the child's inputs.
  auto scopeFor = [this](std::vector<TradeStats> trades) {
    std::vector<Override> o{domainTradeStatsProvider.overrideWithValue(
        std::make_shared<const TradeStatsList>(std::move(trades)))};
    for (auto& extra : calendarMentorScopeOverrides()) o.push_back(std::move(extra));
    o.push_back(selectedPeriodProvider.overrideWith(
        [](Ref&) { return std::make_shared<ValueNotifier<Period>>(Period::allTime); }));
    o.push_back(customDateRangeProvider.overrideWith(
        [](Ref&) { return std::make_shared<ValueNotifier<std::optional<DateRange>>>(); }));
    o.push_back(lastNTradesCountProvider.overrideWith([](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(50); }));
    // The month starts as the one containing the fixture's current time, not the March selected in
    // the root.
    o.push_back(selectedMonthProvider.overrideWith(
        [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(startOfLocalMonth(nowMs())); }));
    return std::make_unique<ProviderContainer>(c(), std::move(o));
  };
  // These trades exist only in memory, since the scope's own list takes the place of the one read
  // from the database.
  auto trade = [](const std::string& id, int64_t exit) {
    TradeStats t;
    t.tradeId = id;
    t.exitTime = exit;
    t.entryTime = exit - 3'600'000;
    t.pnlNet = 5;
    t.tradeResult = "take";
    return t;
  };
  // The first scope spans 2024 to 2026 and the second only 2026, so the same all-time period must
  // give two different views.
  auto first = scopeFor({trade("a", utcMs(2024, 6, 1, 14, 0)), trade("b", utcMs(2026, 2, 1, 14, 0))});
  auto second = scopeFor({trade("c", utcMs(2026, 5, 2, 14, 0))});

  EXPECT_EQ(first->read(dashboardSelectedRangeProvider).months->size(), 36u);  // 2024 to 2026
  // One year of trades gives a full-year view, although the root is set to a single custom day.
  EXPECT_TRUE(second->read(dashboardSelectedRangeProvider).isFullYear);
  EXPECT_EQ(second->read(selectedMonthProvider), at(2026, 5, 1));
  EXPECT_EQ(second->read(calendarMonthSummaryProvider).tradeCount, 1);
  // All time counts both trades, whatever month is selected.
  EXPECT_EQ(first->read(rangeFilteredSummaryProvider).tradeCount, 2);

  first->notifier(selectedPeriodProvider).set(Period::thisMonth);
  EXPECT_EQ(first->read(dashboardSelectedRangeProvider), SelectedRangeView{});
  // The first scope's trades closed in June 2024 and February 2026, so the current month, May
  // 2026, has none.
  EXPECT_EQ(first->read(rangeFilteredSummaryProvider).tradeCount, 0);
  EXPECT_TRUE(second->read(dashboardSelectedRangeProvider).isFullYear);
  // The root is as it was.
  EXPECT_EQ(c().read(selectedPeriodProvider), Period::custom);
  EXPECT_EQ(c().read(selectedMonthProvider), at(2026, 3, 1));
  EXPECT_EQ(c().read(dashboardSelectedRangeProvider), rootBefore);
  EXPECT_EQ(c().read(calendarMonthSummaryProvider).tradeCount, 1);
  // Pins the size of the override list, so adding or removing an entry has to be matched here.
  EXPECT_EQ(calendarMentorScopeOverrides().size(), 10u);
}

// ---- display settings ----

class CalendarSettings : public StateDbTest {
 protected:
  // Looks the notifier up on every call, so a check made after invalidate() sees the rebuilt one
  // and not a reference to the old.
  CalendarDisplaySettingsNotifier& settings() { return c().notifier(calendarDisplaySettingsProvider); }
};

// Each alignment reads its own key first and the older shared key next. Values of the wrong type
// fall back to the default, as the text stored for the profit setting does.
TEST_F(CalendarSettings, LoadingFallsBackLikeTheOlderKeys) {
  EXPECT_EQ(settings().current(), kDefaultCalendarDisplaySettings);

  prefs->setString(kCalDisplayLegacyAlignmentKey, "right");
  prefs->setInt(kCalDisplayFirstDayKey, 3);
  prefs->setString(kCalDisplayPnlKey, "not a bool");
  // The settings were already loaded by the first check, so they must be dropped before the new
  // keys can take effect.
  c().invalidate(calendarDisplaySettingsProvider);
  EXPECT_EQ(settings().current().dayCellAlignment, "right");
  EXPECT_EQ(settings().current().weekSummaryAlignment, "right");
  EXPECT_EQ(settings().current().firstDayOfWeek, 3);
  EXPECT_TRUE(settings().current().showPnl);
  EXPECT_FALSE(weeksStartOnSunday(settings().current().firstDayOfWeek));

  // A save writes both alignment keys and leaves the older one alone.
  ASSERT_TRUE(settings().save(settings().current()));
  EXPECT_EQ(prefs->getString(kCalDisplayDayAlignmentKey), "right");
  EXPECT_EQ(prefs->getString(kCalDisplayWeekAlignmentKey), "right");
  EXPECT_EQ(prefs->getString(kCalDisplayLegacyAlignmentKey), "right");

  // With only the day key present, the week alignment takes the older key's "right" and does not
  // copy the day's "center".
  prefs->setString(kCalDisplayDayAlignmentKey, "center");
  prefs->remove(kCalDisplayWeekAlignmentKey);
  c().invalidate(calendarDisplaySettingsProvider);
  EXPECT_EQ(settings().current().dayCellAlignment, "center");
  EXPECT_EQ(settings().current().weekSummaryAlignment, "right");
}

TEST_F(CalendarSettings, TogglesSaveEveryKeyAndEqualValuesHashAlike) {
  const CalendarDisplaySettings before = settings().current();
  // Changing one setting saves them all, so the first day and the week alignment appear in the
  // store with their defaults, 1 and "left".
  ASSERT_TRUE(settings().toggle("weekSummary"));
  EXPECT_FALSE(settings().current().showWeekSummary);
  EXPECT_EQ(prefs->getBool(kCalDisplayWeekSummaryKey), false);
  EXPECT_EQ(prefs->getInt(kCalDisplayFirstDayKey), 1);
  EXPECT_EQ(prefs->getString(kCalDisplayWeekAlignmentKey), "left");
  ASSERT_TRUE(settings().toggle("weekSummary"));
  EXPECT_EQ(settings().current(), before);
  // An unknown name reports success and changes nothing, so true does not prove that a setting
  // moved.
  ASSERT_TRUE(settings().toggle("nonsense"));
  EXPECT_EQ(settings().current(), before);

  CalendarDisplaySettings a, b;
  a.firstDayOfWeek = b.firstDayOfWeek = 7;
  EXPECT_EQ(a, b);
  // Equal values must hash alike, or hashed containers would treat them as different keys.
  EXPECT_EQ(std::hash<CalendarDisplaySettings>()(a), std::hash<CalendarDisplaySettings>()(b));
  // Only the named field is replaced; the first day of 7 is carried over from a.
  EXPECT_EQ(a.copyWith({.showPnl = false}).showPnl, false);
  EXPECT_EQ(a.copyWith({.showPnl = false}).firstDayOfWeek, 7);
}

TEST_F(CalendarSettings, AFailedWriteStopsTheRestAndKeepsTheState) {
  const CalendarDisplaySettings before = settings().current();
  // A folder where the preferences file should be makes every write fail.
  const auto blocked = root / "blocked";
  std::filesystem::create_directories(blocked / "prefs.json");
  auto store = std::make_shared<PreferencesStore>(blocked / "prefs.json");
  // Built directly on the failing store, so the container's own notifier and its working store are
  // not involved.
  CalendarDisplaySettingsNotifier failing(store);
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& l) { lines.push_back(l); });
  EXPECT_FALSE(failing.toggle("pnl"));
  // The sink refers to the local vector, so it is removed before that vector goes out of scope.
  setDebugLogSinkForTesting({});
  // The state must change only after a successful write, otherwise the screen would show a setting
  // that was not saved.
  EXPECT_EQ(failing.current(), before);
  // back() on an empty vector is undefined, so the test stops here if nothing was logged.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("[Calendar]"), std::string::npos);
}

// ---- time analysis ----

class TimeAnalysisState : public CalendarState {
 protected:
  template <class P>
  void count(const P& provider, int& counter) {
    // The subscription is stored in subs because listening would otherwise end with this helper.
    // The callback counts through a reference to the caller's variable.
    subs.push_back(c().listen(provider, [&counter](const auto&) { ++counter; }));
  }
  std::vector<Subscription> subs;
};

// Counts notifications from seven providers while one input changes at a time. A provider that
// depends on more than it needs shows up as an extra count in its column.
TEST_F(TimeAnalysisState, EachInputRecomputesOnlyWhatDependsOnIt) {
  // 22:30 UTC is 23:30 or 00:30 in Berlin: local and UTC disagree on hour and weekday.
  closed("t1", utcMs(2026, 5, 12, 22, 30));
  closed("t2", utcMs(2026, 5, 13, 9, 15), "stop", -5, -1);
  EXPECT_EQ(c().read(hourlyBucketMinutesProvider), 60);
  EXPECT_EQ(c().read(heatmapBucketMinutesProvider), 60);
  EXPECT_FALSE(c().read(heatmapShowValuesProvider));

  int hourly = 0, heatmap = 0, weekday = 0, sessions = 0, sequence = 0, slotTables = 0, scatter = 0;
  count(timeAnalysisProvider, hourly);
  count(heatmapProvider, heatmap);
  count(dayOfWeekProvider, weekday);
  count(sessionPerformanceProvider, sessions);
  count(tradeSequenceProvider, sequence);
  count(holdTimeBySlotProvider, slotTables);
  count(holdTimeScatterProvider, scatter);
  auto counts = [&] { return std::vector<int>{hourly, heatmap, weekday, sessions, sequence, slotTables, scatter}; };
  // Later checks are relative to this baseline, so notifications sent while the listeners were
  // attached do not matter.
  const auto start = counts();

  c().notifier(hourlyBucketMinutesProvider).set(5);
  EXPECT_EQ(counts(), (std::vector<int>{start[0] + 1, start[1], start[2], start[3], start[4], start[5], start[6]}));
  c().notifier(heatmapBucketMinutesProvider).set(15);
  EXPECT_EQ(counts(), (std::vector<int>{start[0] + 1, start[1] + 1, start[2], start[3], start[4], start[5], start[6]}));
  // Only the hold-time table and the scatter use the metric mode; hours, heatmap, weekdays,
  // sessions and sequence must stay quiet.
  c().notifier(timeAnalysisMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(counts(),
            (std::vector<int>{start[0] + 1, start[1] + 1, start[2], start[3], start[4], start[5] + 1, start[6] + 1}));

  const auto hoursLocal = c().read(timeAnalysisProvider);
  const auto daysLocal = c().read(dayOfWeekProvider);
  const auto sessionsLocal = c().read(sessionPerformanceProvider);
  const auto scatterLocal = c().read(holdTimeScatterProvider);
  // Moves t1 from 00:30 on Wednesday in Berlin to 22:30 on Tuesday in UTC, which changes the hour
  // and weekday tables. Sessions and the hold-time scatter do not depend on this mode and must
  // stay equal.
  c().notifier(timeAnalysisTzModeProvider).set(TimeAnalysisTzMode::utc);
  const auto hoursUtc = c().read(timeAnalysisProvider);
  EXPECT_NE(hoursUtc, hoursLocal);
  EXPECT_NE(c().read(dayOfWeekProvider), daysLocal);
  EXPECT_EQ(c().read(sessionPerformanceProvider), sessionsLocal);
  EXPECT_EQ(c().read(holdTimeScatterProvider), scatterLocal);

  // An unknown custom zone reads in UTC rather than failing.
  c().notifier(timeAnalysisCustomTzProvider).set("Mars/Olympus_Mons");
  c().notifier(timeAnalysisTzModeProvider).set(TimeAnalysisTzMode::custom);
  EXPECT_EQ(c().read(timeAnalysisProvider), hoursUtc);
}

TEST_F(TimeAnalysisState, ColumnsAreTheTemplatesSemanticTypes) {
  // This first read happens before any column exists, so the last check also shows that an earlier
  // empty result is not kept.
  EXPECT_TRUE(c().read(timeAnalysisColumnsProvider).empty());
  addColumn("pnl", "PNL_NET", "number", 0);
  addColumn("plain", "", "text", 1);
  Subscription sub = c().listen(timeAnalysisColumnsProvider, [](const auto&) {});
  // The second column has an empty semantic type and must not appear as an empty entry in the set.
  EXPECT_EQ(c().read(timeAnalysisColumnsProvider), std::set<std::string>{"PNL_NET"});
}

}  // namespace
}  // namespace vp::state_tests
