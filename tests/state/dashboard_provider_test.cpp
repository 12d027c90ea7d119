/*
 * Checks how the dashboard's numbers follow from stored trades. Rows in the database give the
 * domain list, the chosen contexts, hidden ids and currencies filter that list, the chosen period
 * cuts it, and the summary, breakdown, curve and groupings are read at the end. A test adds or
 * edits rows, sets a notifier and then reads a provider, expecting the new state without any
 * explicit refresh, except where only the clock has moved. Choices stay in the container between
 * steps, so each loop sets whatever its cases depend on.
 */
#include "state/providers/dashboard_provider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "domain/statistics/breakdown_index.h"
#include "domain/utils/time_utils.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Adds shortcuts for the period and the cut list to the base fixture. The container, the
// connection, the clock and the row helpers used in the tests come from the base.
class DashboardState : public TradeStatsRowsTest {
 protected:
  void period(Period p) { c().notifier(selectedPeriodProvider).set(p); }
  // Returns a copy, so a result taken here stays as it was when later steps change the rows or the
  // choices.
  TradeStatsList filtered() { return *c().read(dashboard::filteredTradeStatsProvider); }
  // Keeps every holder of the dashboard live, as the screens do.
  void listenAll() {
    // The callbacks are empty on purpose: only the subscription matters, and the tests read the
    // values themselves.
    subs.push_back(c().listen(dashboardSummaryProvider, [](const auto&) {}));
    subs.push_back(c().listen(dashboardBreakdownProvider, [](const auto&) {}));
    subs.push_back(c().listen(dashboardEquityCurveProvider, [](const auto&) {}));
    subs.push_back(c().listen(dashboardByDayOfWeekProvider, [](const auto&) {}));
    subs.push_back(c().listen(dashboardBySymbolProvider, [](const auto&) {}));
  }

  // Members of this class are destroyed before those of the base fixture, so the subscriptions end
  // before anything the base still holds.
  std::vector<Subscription> subs;
};

// With no sheet the providers still give usable values: the domain list is an empty list and not a
// null pointer, and the summary and breakdown equal freshly constructed ones.
TEST_F(DashboardState, NoSheetGivesEmptyListsAndZeroFigures) {
  conn().run("DELETE FROM sheets");
  period(Period::allTime);
  listenAll();
  EXPECT_TRUE(c().read(domainTradeStatsProvider)->empty());
  EXPECT_TRUE(filtered().empty());
  EXPECT_EQ(c().read(dashboardSummaryProvider), SummaryMetrics{});
  EXPECT_EQ(c().read(dashboardBreakdownProvider), DashboardBreakdown{});
  EXPECT_TRUE(c().read(dashboardEquityCurveProvider).empty());
  EXPECT_TRUE(c().read(dashboardByDayOfWeekProvider).groups.empty());
  EXPECT_TRUE(c().read(dashboardBySymbolProvider).groups.empty());
}

TEST_F(DashboardState, ContextsHiddenTradesAndCurrencyShapeTheDomainList) {
  // The fields are id, entry time, result, net pnl, net R, currency, symbol and context, with
  // "live" standing where no context is given. The three trades differ so that each filter picks a
  // different set: demo1 is the only demo trade and the only one in NQ, and live1 is the only one
  // in USD.
  add({"live1", at(2026, 5, 11, 9), "take", 10, 1, "USD", "ES"});
  add({"demo1", at(2026, 5, 12, 9), "take", 20, 2, "EUR", "NQ", "demo"});
  add({"live2", at(2026, 5, 13, 9), "stop", -5, -1, "EUR", "ES"});
  period(Period::allTime);
  listenAll();
  EXPECT_EQ(ids(filtered()), (std::vector<std::string>{"live1", "demo1", "live2"}));

  // An empty set or list means no filter for that field, so each case fills just the field under
  // test.
  struct Case {
    const char* what;
    ContextSet contexts;
    TextSet hidden;
    std::vector<std::string> currencies;
    std::vector<std::string> expected;
  } cases[] = {
      {"two contexts count like none", {db::TradeContext::live, db::TradeContext::demo}, {}, {}, {"live1", "demo1", "live2"}},
      {"one context reads only its rows", {db::TradeContext::demo}, {}, {}, {"demo1"}},
      {"a hidden trade is gone", {}, {"demo1"}, {}, {"live1", "live2"}},
      {"one currency chosen", {}, {}, {"EUR"}, {"demo1", "live2"}},
      {"two currencies chosen count both", {}, {}, {"EUR", "USD"}, {"live1", "demo1", "live2"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // All three filters are set every time, because the notifiers keep the value of the previous
    // case. Without this the hidden demo1 of the third case would still be missing in the fourth.
    c().notifier(selectedContextProvider).set(k.contexts);
    c().notifier(hiddenTradeIdsProvider).set(k.hidden);
    c().notifier(selectedCurrencyProvider).set(k.currencies);
    EXPECT_EQ(ids(*c().read(domainTradeStatsProvider)), k.expected);
    // The period is all time, so the cut list must equal the domain list.
    EXPECT_EQ(ids(filtered()), k.expected);
    EXPECT_EQ(c().read(dashboardEquityCurveProvider).size(), 0u);  // no exit times here
    EXPECT_EQ(c().read(dashboardSummaryProvider).tradesCount, static_cast<int64_t>(k.expected.size()));
  }
  // The hidden trade is absent from both groupings too.
  c().notifier(selectedContextProvider).set({});
  // Clears the currencies left by the last case, so that hiding demo1 is the only filter in force.
  c().notifier(selectedCurrencyProvider).set({});
  c().notifier(hiddenTradeIdsProvider).set({"demo1"});
  const auto symbols = c().read(dashboardBySymbolProvider);
  // Only demo1 traded NQ, so hiding it must remove the whole group and not leave an empty one.
  ASSERT_EQ(symbols.groups.size(), 1u);
  EXPECT_EQ(symbols.groups[0].key, "ES");
  // demo1 was entered on 12 May 2026, a Tuesday, and no other trade falls on that weekday.
  for (const auto& g : c().read(dashboardByDayOfWeekProvider).groups) EXPECT_NE(g.key, "Tue");
}

// The ids kept beside the domain list are its trades' own, place for place, as records come,
// go and move, and under a filter: the banner's breakdown finds each trade's flags by them.
TEST_F(DashboardState, TheDomainListsIdsFollowItsRecords) {
  // The rows are added out of entry order, so the list and its ids must both be sorted by entry
  // and not by insertion.
  add({"b", at(2026, 5, 12, 9)});
  add({"d", at(2026, 5, 14, 9)});
  add({"a", at(2026, 5, 11, 9)});
  period(Period::allTime);
  // Keeps the ids provider live through all the edits below, so the ids are carried along with the
  // list.
  subs.push_back(c().listen(domainTradeIdHashesProvider, [](const auto&) {}));
  // `kept`: the list's ids must be at hand (a filtered copy made anew has none until it
  // changes: the make works them out then).
  auto check = [&](const std::vector<std::string>& expected, bool kept = true) {
    SCOPED_TRACE(::testing::PrintToString(expected));
    const auto& list = *c().read(domainTradeStatsProvider);
    // ASSERT macros return from the lambda only. A failed check is reported, but the test goes on
    // with its next step.
    ASSERT_EQ(ids(list), expected);
    const auto hashes = c().read(domainTradeIdHashesProvider);
    // Null is a valid answer only when the caller passed false for `kept`. If ids are there all
    // the same, they are still compared.
    if (!kept && !hashes) return;
    ASSERT_TRUE(hashes);
    // The sizes must match before the loop, which indexes the ids by positions in the list.
    ASSERT_EQ(hashes->size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ((*hashes)[i], BreakdownIndex::idOf(list[i])) << i;
  };
  check({"a", "b", "d"});
  // 13 May falls between b and d, so this is an insertion in the middle, where every later id has
  // to shift by one place.
  add({"c", at(2026, 5, 13, 9)});
  check({"a", "b", "c", "d"});
  // Moves a from 11 to 15 May, from the first place to the last. The column holds seconds while
  // at() gives milliseconds, hence the division by 1000.
  conn().run("UPDATE trade_stats_data SET entry_time = ? WHERE trade_id = 'a'", at(2026, 5, 15, 9) / 1000);
  check({"b", "c", "d", "a"});
  // A trade with a deletion time leaves the list even though its row in trade_stats_data remains.
  conn().run("UPDATE trades SET deleted_at = 5 WHERE id = 'c'");
  check({"b", "d", "a"});
  // Hiding d makes a filtered list, for which the ids may be null at first.
  c().notifier(hiddenTradeIdsProvider).set({"d"});
  check({"b", "a"}, false);
  // Moves b to 16 May, past a on 15 May, while d is still hidden. After this change the ids must
  // be at hand, so the check runs with its default.
  conn().run("UPDATE trade_stats_data SET entry_time = ? WHERE trade_id = 'b'", at(2026, 5, 16, 9) / 1000);
  check({"a", "b"});
}

TEST_F(DashboardState, PeriodCutsAndTheOrderOfTheList) {
  // Equal entry times order by id; a trade with no entry at all sorts last.
  add({"b", at(2026, 5, 12, 9)});
  // Added after b with the same entry time, so only the tie-break by id can put it first.
  add({"a", at(2026, 5, 12, 9)});
  add({"early", at(2026, 5, 11, 10)});
  // With no entry time this trade can fall in no date range, but it still counts for all trades
  // and for the last N.
  add({"none", std::nullopt});
  // A date-only trade sits at midnight of its day, so it comes before the 9:00 trades of 12 May.
  add({"dated", at(2026, 5, 12, 0), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "live",
       /*dateOnly=*/true});
  // The period has not been set yet, and the domain list still holds all five trades: the period
  // cuts the filtered list, not this one.
  EXPECT_EQ(ids(*c().read(domainTradeStatsProvider)), (std::vector<std::string>{"early", "dated", "a", "b", "none"}));

  // `range` matters only for the custom period and `lastN` only for the last N trades; the other
  // cases carry filler values. The last N are taken from the end of the sorted list, so 2 gives b
  // and none. A range drops the trade without an entry, and it compares days: "early" is entered
  // at exactly 10:00 on 11 May, yet a range starting at that moment leaves it out, because its day
  // began before the start.
  struct Case {
    const char* what;
    Period period;
    std::optional<DateRange> range;
    int64_t lastN;
    std::vector<std::string> expected;
  } cases[] = {
      {"last 2 holds the key-less trade", Period::lastNTrades, std::nullopt, 2, {"b", "none"}},
      {"last 50 of 5", Period::lastNTrades, std::nullopt, 50, {"early", "dated", "a", "b", "none"}},
      {"last 0", Period::lastNTrades, std::nullopt, 0, {}},
      {"last -3 is no limit", Period::lastNTrades, std::nullopt, -3, {"early", "dated", "a", "b", "none"}},
      {"last 1e9", Period::lastNTrades, std::nullopt, 1'000'000'000, {"early", "dated", "a", "b", "none"}},
      {"custom without a range", Period::custom, std::nullopt, 50, {"early", "dated", "a", "b", "none"}},
      {"whole days keep both ends", Period::custom, DateRange{at(2026, 5, 11), at(2026, 5, 12, 23, 59, 59, 999)}, 50,
       {"early", "dated", "a", "b"}},
      {"a 10:00 start drops its first day", Period::custom, DateRange{at(2026, 5, 11, 10), at(2026, 5, 12, 23)}, 50,
       {"dated", "a", "b"}},
      {"a start after the end", Period::custom, DateRange{at(2026, 5, 12), at(2026, 5, 11)}, 50, {}},
      {"today (Wednesday) has none", Period::today, std::nullopt, 50, {}},
      {"this week", Period::thisWeek, std::nullopt, 50, {"early", "dated", "a", "b"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The period, range and count are all set before the list is read, so nothing from the
    // previous case takes part.
    period(k.period);
    c().notifier(customDateRangeProvider).set(k.range);
    c().notifier(lastNTradesCountProvider).set(k.lastN);
    EXPECT_EQ(ids(filtered()), k.expected);
  }

  // 80 trades: the last 50 are the latest by entry.
  conn().run("DELETE FROM trade_stats_data");
  // Both tables are emptied, since a trade has a row in each and the next part counts exactly 80
  // trades.
  conn().run("DELETE FROM trades");
  // One transaction covers the 80 inserts, so they are committed together and not one by one.
  conn().transaction([&] {
    // Entries are one hour apart from 1 January, with ids n100 to n179. The last 50 begin at i =
    // 80 - 50 = 30, which is n130, and end at i = 79, which is n179.
    for (int i = 0; i < 80; ++i) add({"n" + std::to_string(100 + i), at(2026, 1, 1) + i * 3'600'000LL});
  });
  period(Period::lastNTrades);
  c().notifier(lastNTradesCountProvider).set(50);
  const auto last = ids(filtered());
  ASSERT_EQ(last.size(), 50u);
  EXPECT_EQ(last.front(), "n130");
  EXPECT_EQ(last.back(), "n179");
}

// Named periods are worked out from the current time whenever the list is computed, in calendar
// terms: a week runs from Monday to Sunday, and the quarter before January lies in the previous
// year.
TEST_F(DashboardState, PeriodsResolveAgainstTheClockAtEachRecompute) {
  add({"mon", at(2026, 5, 11, 9)});
  add({"sun", at(2026, 5, 17, 9)});
  add({"dec", at(2025, 12, 3, 9)});
  // Half an hour into 1 October, to test the very start of the quarter. It is added after dec but
  // must be listed before it.
  add({"oct", at(2025, 10, 1, 0, 30)});
  struct Case {
    const char* what;
    int64_t clock;
    Period period;
    std::vector<std::string> expected;
  } cases[] = {
      {"today on a Monday", at(2026, 5, 11, 8), Period::today, {"mon"}},
      {"this week on a Monday", at(2026, 5, 11, 8), Period::thisWeek, {"mon", "sun"}},
      {"this week on a Sunday", at(2026, 5, 17, 22), Period::thisWeek, {"mon", "sun"}},
      {"today on a Sunday", at(2026, 5, 17, 22), Period::today, {"sun"}},
      {"last quarter in January", at(2026, 1, 20, 12), Period::lastQuarter, {"oct", "dec"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Sets the fixture's clock. From 20 January 2026 the last quarter is October to December 2025,
    // so both oct and dec belong to it.
    now = k.clock;
    period(k.period);
    // Moving the clock alone changes nothing watched: a recompute resolves afresh.
    c().invalidate(dashboard::filteredTradeStatsProvider);
    EXPECT_EQ(ids(filtered()), k.expected);
  }
}

// Counts and sums follow different rules. The counts go by the trade's result, while the sums and
// averages go by the sign of the value in the current mode, so the two need not agree.
TEST_F(DashboardState, BreakdownCountsByResultAndSumsByValue) {
  add({"w", at(2026, 5, 11, 9), "take", 30, 3});
  add({"s", at(2026, 5, 11, 10), "Stop", 12, -1});  // a loss by result, a gain in money
  // An unknown result is left out of all three counts, but its money still enters the sums in the
  // pnl mode.
  add({"odd", at(2026, 5, 11, 11), "whatever", -6, std::nullopt});
  add({"be", at(2026, 5, 11, 12), "breakeven", 0, 0});
  // Counts as a loss together with "Stop", which also shows that a capital letter in the result
  // does no harm.
  add({"msl", at(2026, 5, 11, 13), "manual_sl", -4, -2});
  period(Period::allTime);
  listenAll();
  const DashboardBreakdown r = c().read(dashboardBreakdownProvider);
  EXPECT_EQ(r.winCount, 1);
  EXPECT_EQ(r.lossCount, 2);
  EXPECT_EQ(r.breakEvenCount, 1);
  // In R the trade without an R counts 0 (the pnl-over-risk fallback has no risk here).
  EXPECT_DOUBLE_EQ(r.grossWin, 3);
  // The losses are 1 from s and 2 from msl, which gives 3 in all and an average of 3 / 2 = 1.5.
  // Losses are kept as positive amounts.
  EXPECT_DOUBLE_EQ(r.grossLoss, 3);
  EXPECT_DOUBLE_EQ(r.avgWin, 3);
  EXPECT_DOUBLE_EQ(r.avgLoss, 1.5);

  c().notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  const DashboardBreakdown m = c().read(dashboardBreakdownProvider);
  EXPECT_EQ(m.lossCount, 2);
  // In money s is a gain, so the wins are 30 + 12 = 42 and the losses 6 + 4 = 10. The average win
  // is 42 / 2 = 21: it divides by the two trades that gained, not by the win count of 1.
  EXPECT_DOUBLE_EQ(m.grossWin, 42);
  EXPECT_DOUBLE_EQ(m.grossLoss, 10);
  EXPECT_DOUBLE_EQ(m.avgWin, 21);
  EXPECT_DOUBLE_EQ(m.avgLoss, 5);
  // The other modes stay in R.
  EXPECT_EQ(c().read(equityMetricModeProvider), MetricMode::r);
  EXPECT_EQ(c().read(calendarMetricModeProvider), MetricMode::r);
}

TEST_F(DashboardState, WeekdayAndSymbolGroups) {
  // 23:30 in New York is already the next day in UTC: the key is the local weekday.
  add({"a", at(2026, 5, 12, 23, 30), "take", 1, 1, std::nullopt, R"(["ES","NQ"])"});
  // Midnight of 13 May must count as Wednesday. Any shift to an earlier zone would turn it into
  // Tuesday.
  add({"b", at(2026, 5, 13, 0, 0), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "live",
       /*dateOnly=*/true});
  // Has no entry, so it belongs to no weekday, but it still counts for its symbol.
  add({"c", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ES"});
  // An empty symbol makes no group, just as a missing one does. The first trade names two symbols
  // and belongs to both groups.
  add({"d", at(2026, 5, 13, 9), std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""});
  period(Period::allTime);
  const auto days = c().read(dashboardByDayOfWeekProvider);
  EXPECT_EQ(days.label, "Day of Week");
  ASSERT_EQ(days.groups.size(), 2u);
  EXPECT_EQ(days.groups[0].key, "Tue");
  EXPECT_EQ(days.groups[1].key, "Wed");
  const auto symbols = c().read(dashboardBySymbolProvider);
  ASSERT_EQ(symbols.groups.size(), 2u);
  EXPECT_EQ(symbols.groups[0].key, "ES");
  EXPECT_EQ(symbols.groups[1].key, "NQ");
}

TEST_F(DashboardState, WeekdayGroupsAgreeWithTheKeyOfEachTradeAcrossClockChanges) {
  // Hours around both of New York's clock changes of 2026 and around midnight, in order.
  const int days[][2] = {{3, 7}, {3, 8}, {3, 9}, {10, 31}, {11, 1}, {11, 2}};
  int n = 0;
  // Gives 36 trades. The clocks change on 8 March and 1 November, so the half hours at 1, 2 and 3
  // lie on both sides of the change, and those at 22, 23 and 0 on both sides of midnight.
  for (const auto& [month, day] : days)
    for (int hour : {0, 1, 2, 3, 22, 23}) add({"t" + std::to_string(n++), at(2026, month, day, hour, 30), "take", 1, 1});
  period(Period::allTime);
  const auto& list = *c().read(domainTradeStatsProvider);
  // The provider must give the same groups as the plain way, which works out the weekday key of
  // every trade separately.
  EXPECT_EQ(c().read(dashboardByDayOfWeekProvider), StatisticsEngine::groupBy(list, "Day of Week", entryWeekdayKey));
}

TEST_F(DashboardState, DisplayHoldersStartAtTheirDefaultsAndAreIndependent) {
  // Goes through the holders by address, so that one check covers them all.
  for (const auto* p : {&dashboardMetricModeProvider, &equityMetricModeProvider, &distributionMetricModeProvider,
                        &compareMetricModeProvider, &timeAnalysisMetricModeProvider, &calendarMetricModeProvider,
                        &mentoringMetricModeProvider})
    EXPECT_EQ(c().read(*p), MetricMode::r);
  EXPECT_EQ(c().read(timeAnalysisTzModeProvider), TimeAnalysisTzMode::local);
  EXPECT_EQ(c().read(timeAnalysisCustomTzProvider), "America/New_York");
  EXPECT_EQ(c().read(selectedPeriodProvider), Period::today);
  EXPECT_EQ(c().read(lastNTradesCountProvider), 50);
  EXPECT_EQ(c().read(customDateRangeProvider), std::nullopt);
  // The month is held as local midnight of its first day, and it starts at the month of the
  // fixture's clock.
  EXPECT_EQ(c().read(selectedMonthProvider), at(2026, 5, 1));
  // Changing one mode must leave the others alone; sharing a holder would show here.
  c().notifier(compareMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(c().read(dashboardMetricModeProvider), MetricMode::r);
}

// A child container with its own trades, period and mode must compute the dashboard from them, and
// changes made in the child must not reach the parent.
TEST_F(DashboardState, AChildScopeFollowsItsOwnTradesAndPeriod) {
  add({"mine", at(2026, 5, 13, 9), "take", 10, 1});
  period(Period::allTime);
  listenAll();
  // Built by hand, without the database, so the day is set beside the entry time. No R value is
  // given, which is why the loss below is checked in the pnl mode.
  TradeStats theirs;
  theirs.tradeId = "mentee";
  theirs.entryTime = at(2026, 4, 1, 9);
  theirs.entryDate = at(2026, 4, 1);
  theirs.tradeResult = "stop";
  theirs.pnlNet = -7;
  // Only the inputs are overridden. The filtered list, summary and breakdown are not named here,
  // yet the child has to compute its own from these inputs.
  ProviderContainer child(c(), {domainTradeStatsProvider.overrideWithValue(std::make_shared<const TradeStatsList>(TradeStatsList{theirs})),
                                selectedPeriodProvider.overrideWith([](Ref&) {
                                  // A new notifier for the child, so that setting the period
                                  // through it does not write to the parent's.
                                  return std::make_shared<ValueNotifier<Period>>(Period::allTime);
                                }),
                                dashboardMetricModeProvider.overrideWith([](Ref&) {
                                  return std::make_shared<ValueNotifier<MetricMode>>(MetricMode::r);
                                })});
  EXPECT_EQ(ids(*child.read(dashboard::filteredTradeStatsProvider)), std::vector<std::string>{"mentee"});
  EXPECT_EQ(child.read(dashboardSummaryProvider).tradesCount, 1);
  child.notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  EXPECT_DOUBLE_EQ(child.read(dashboardBreakdownProvider).grossLoss, 7);
  child.notifier(selectedPeriodProvider).set(Period::today);
  // The only trade is from 1 April, so the period "today" leaves nothing.
  EXPECT_TRUE(child.read(dashboard::filteredTradeStatsProvider)->empty());
  // The root is as it was.
  EXPECT_EQ(c().read(selectedPeriodProvider), Period::allTime);
  EXPECT_EQ(c().read(dashboardMetricModeProvider), MetricMode::r);
  EXPECT_EQ(ids(filtered()), std::vector<std::string>{"mine"});
}

TEST_F(DashboardState, ExactRangeTests) {
  auto range = [](int64_t a, int64_t b) { return std::optional<DateRange>(DateRange{a, b}); };
  // 4 May 2026 is a Monday. The next range is also seven days long but runs from Sunday to
  // Saturday, so length alone is not enough.
  EXPECT_TRUE(customRangeIsExactWeek(range(at(2026, 5, 4), at(2026, 5, 10, 23, 59, 59, 999))));
  EXPECT_FALSE(customRangeIsExactWeek(range(at(2026, 5, 3), at(2026, 5, 9, 23, 59, 59, 999))));
  EXPECT_TRUE(customRangeIsExactSingleDay(range(at(2026, 5, 12), at(2026, 5, 12, 23, 59, 59, 999))));
  EXPECT_FALSE(customRangeIsExactSingleDay(range(at(2026, 5, 12), at(2026, 5, 13))));
  EXPECT_TRUE(customRangeIsExactQuarter(range(at(2026, 4, 1), at(2026, 6, 30, 23, 59, 59, 999))));
  // Three whole months, but not a calendar quarter, which can start only in January, April, July
  // or October.
  EXPECT_FALSE(customRangeIsExactQuarter(range(at(2026, 5, 1), at(2026, 7, 31, 23, 59, 59, 999))));
  EXPECT_TRUE(customRangeIsExactFullYear(range(at(2026, 1, 1), at(2026, 12, 31, 23, 59, 59, 999))));
  EXPECT_FALSE(customRangeIsExactFullYear(range(at(2026, 1, 1), at(2027, 12, 31))));
  EXPECT_TRUE(customRangeIsExactAnyMonth(range(at(2026, 2, 1), at(2026, 2, 28, 23, 59, 59, 999))));
  // The end is 23:00 and not the last millisecond: it is enough that it falls on the month's last
  // day.
  EXPECT_TRUE(customRangeIsExactMonth(range(at(2026, 2, 1), at(2026, 2, 28, 23)), at(2026, 2, 1)));
  EXPECT_FALSE(customRangeIsExactMonth(range(at(2026, 2, 1), at(2026, 2, 28, 23)), at(2026, 3, 1)));
  EXPECT_FALSE(customRangeIsExactWeek(std::nullopt));

  // A week across a clock change (Jerusalem moves its clocks on 27 March 2026).
  setLocalZoneForTesting(findZone("Asia/Jerusalem").zone);
  DateTimeFields s;
  s.year = 2026;
  s.month = 3;
  s.day = 23;
  DateTimeFields e = s;
  e.day = 29;
  e.hour = 23;
  e.minute = 59;
  e.second = 59;
  e.millisecond = 999;
  const auto* jerusalem = findZone("Asia/Jerusalem").zone;
  EXPECT_TRUE(customRangeIsExactWeek(range(epochMsFromFields(s, jerusalem), epochMsFromFields(e, jerusalem))));
}

}  // namespace
}  // namespace vp::state_tests
