/*
 * Checks how a trade list is split into two slices to compare, for period, trading-day,
 * trade-count and custom configurations, along with the slices' labels. Small trade literals are
 * turned into stats rows, the slice functions are run with an explicit current time, and the
 * resulting ids are compared in order. The last test reads the same split through the providers,
 * where a nested scope with its own trades and configuration must not disturb its parent. Dates
 * depend on the local time zone, which the fixture sets to New York for each test.
 */
#include "state/providers/compare_provider.h"

#include <gtest/gtest.h>

#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

struct T {
  std::string id;
  std::optional<int64_t> entry;  // entry date-time; the entry date is its local midnight
  std::optional<int64_t> exit;
};

// An absent entry leaves both entry fields unset. Otherwise the entry date is the midnight of the
// same New York day: 9 June 23:59 gives 9 June 00:00.
TradeStats make(const T& t) {
  TradeStats s;
  s.tradeId = t.id;
  if (t.entry) {
    const auto f = fieldsAt(*t.entry, newYork());
    s.entryTime = t.entry;
    s.entryDate = at(f.year, f.month, f.day);
  }
  s.exitTime = t.exit;
  s.rValueNet = 1;
  return s;
}

TradeStatsList list(const std::vector<T>& ts) {
  TradeStatsList out;
  for (const auto& t : ts) out.push_back(make(t));
  return out;
}

// n trades "1" … "n", entered an hour apart from 1 June 2024 and closed an hour later.
TradeStatsList numbered(int n) {
  // Trade 1 is entered at 01:00 and trade n n hours after midnight, so the ids rise with entry
  // time. None has an exit, which trade-count slices don't need.
  std::vector<T> ts;
  for (int i = 1; i <= n; ++i) ts.push_back({std::to_string(i), at(2024, 6, 1, 0) + i * 3600000LL, std::nullopt});
  return list(ts);
}

std::vector<std::string> range(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

class CompareSlices : public ::testing::Test {
 protected:
  // Slices are cut by local calendar days, so results would otherwise depend on the machine's time
  // zone.
  void SetUp() override { setLocalZoneForTesting(newYork()); }
  void TearDown() override { setLocalZoneForTesting(nullptr); }
};

// Slice 1 is the current or latest part, slice 2 the one before it; a custom configuration has a
// range for each, and a missing range means the whole list. Period slices go by entry date and
// keep the input order, which the lists that are out of date order bring out. Trading-day slices
// go by exit date, so open trades are in neither.
TEST_F(CompareSlices, SlicesOfEveryKindOfConfiguration) {
  // Exits fall on 3, 4 and 5 June, with two on the 4th. Asking for 2 days therefore takes the 4th
  // and 5th, three trades, and leaves d1 for slice 2.
  const auto threeDays = list({
      {"d1", at(2024, 6, 3, 9), at(2024, 6, 3, 10)},
      {"d2-early", at(2024, 6, 4, 9), at(2024, 6, 4, 9, 30)},
      {"d2-late", at(2024, 6, 4, 15), at(2024, 6, 4, 23, 50)},
      {"overnight", at(2024, 6, 4, 20), at(2024, 6, 5, 1)},
      {"open", at(2024, 6, 5, 9), std::nullopt},
  });
  // The first trade is entered on 31 May but closed on 1 June: by period it belongs to May, by
  // trading day to 1 June.
  const auto mixed = list({
      {"may", at(2024, 5, 31, 23), at(2024, 6, 1, 1)},
      {"june-open", at(2024, 6, 2, 9), std::nullopt},
      {"no-entry", std::nullopt, at(2024, 6, 3, 12)},
  });
  // The weekday cases run at Monday 10 June 2024 10:00 (or as noted).
  const auto week = list({
      {"sun-2", at(2024, 6, 2, 12), std::nullopt},
      {"mon-3", at(2024, 6, 3, 0, 0), std::nullopt},
      {"sun-9", at(2024, 6, 9, 23, 59), std::nullopt},
      {"mon-10", at(2024, 6, 10, 8), std::nullopt},
  });
  // Entries sit on the edges of months and quarters. From January 2025 the previous month is
  // December 2024, from the 1st at 00:00 to the 31st at 23:59; from February the previous quarter
  // is October to December 2024.
  const auto months = list({
      {"nov-30", at(2024, 11, 30, 12), std::nullopt},
      {"oct-1", at(2024, 10, 1, 0, 0), std::nullopt},
      {"dec-1", at(2024, 12, 1, 0, 0), std::nullopt},
      {"dec-31", at(2024, 12, 31, 23, 59), std::nullopt},
      {"jan-2", at(2025, 1, 2, 9), std::nullopt},
      {"feb-3", at(2025, 2, 3, 9), std::nullopt},
  });
  // Taking 24 hours off would miss the day before: 11 March 00:30 minus 24 hours is 9 March 23:30,
  // and 3 November 23:30 minus 24 hours is still 3 November, at 00:30.
  const auto dst = list({
      {"mar-9", at(2024, 3, 9, 12), std::nullopt},
      {"mar-3", at(2024, 3, 3, 12), std::nullopt},
      {"mar-4", at(2024, 3, 4, 12), std::nullopt},
      {"mar-10", at(2024, 3, 10, 12), std::nullopt},
      {"nov-2", at(2024, 11, 2, 12), std::nullopt},
      {"nov-3", at(2024, 11, 3, 12), std::nullopt},
  });
  const TradeStatsList empty;
  // The sizes lie around twice the 20 asked for: 30 leaves only 10 for slice 2, 15 leaves none, 40
  // fills both, and with 41 the oldest trade is in neither.
  const auto n30 = numbered(30), n15 = numbered(15), n40 = numbered(40), n41 = numbered(41);
  const int64_t monday = at(2024, 6, 10, 10);

  struct Case {
    const char* what;
    const TradeStatsList* trades;
    CompareConfig config;
    int64_t now;
    std::vector<std::string> slice1, slice2;
  } cases[] = {
      {"empty, period", &empty, ComparePeriodConfig{}, monday, {}, {}},
      {"empty, trading days", &empty, CompareTradingDaysConfig{}, monday, {}, {}},
      {"empty, trades", &empty, CompareTradesConfig{}, monday, {}, {}},
      {"empty, custom", &empty, CompareCustomConfig{}, monday, {}, {}},
      {"20 of 30", &n30, CompareTradesConfig{20}, monday, range(11, 30), range(1, 10)},
      {"20 of 15", &n15, CompareTradesConfig{20}, monday, range(1, 15), {}},
      {"20 of 40", &n40, CompareTradesConfig{20}, monday, range(21, 40), range(1, 20)},
      {"20 of 41", &n41, CompareTradesConfig{20}, monday, range(22, 41), range(2, 21)},
      {"5 days over 3 exit dates", &threeDays, CompareTradingDaysConfig{5}, monday,
       {"d1", "d2-early", "d2-late", "overnight"}, {}},
      // One day: the overnight trade belongs to its exit day; two exits of 4 June are one day.
      {"1 day", &threeDays, CompareTradingDaysConfig{1}, monday, {"overnight"}, {"d2-early", "d2-late"}},
      {"2 days", &threeDays, CompareTradingDaysConfig{2}, monday, {"d2-early", "d2-late", "overnight"}, {"d1"}},
      {"today on a Monday", &week, ComparePeriodConfig{Period::today}, monday, {"mon-10"}, {"sun-9"}},
      {"this week", &week, ComparePeriodConfig{Period::thisWeek}, at(2024, 6, 12, 18), {"mon-10"},
       {"mon-3", "sun-9"}},
      {"this month in January", &months, ComparePeriodConfig{Period::thisMonth}, at(2025, 1, 15, 9), {"jan-2"},
       {"dec-1", "dec-31"}},
      {"this quarter in February", &months, ComparePeriodConfig{Period::thisQuarter}, at(2025, 2, 10, 9),
       {"jan-2", "feb-3"}, {"nov-30", "oct-1", "dec-1", "dec-31"}},
      // An open trade counts in period slices; one without an entry date in none.
      {"period, open and undated trades", &mixed, ComparePeriodConfig{Period::thisMonth}, at(2024, 6, 20, 9),
       {"june-open"}, {"may"}},
      {"trading days, open and undated", &mixed, CompareTradingDaysConfig{1}, monday, {"no-entry"}, {"may"}},
      // The undated trade sorts last, so it is in the latest trades.
      {"trades, undated trade last", &mixed, CompareTradesConfig{1}, monday, {"no-entry"}, {"june-open"}},
      {"fresh custom", &mixed, CompareCustomConfig{}, monday, {"may", "june-open", "no-entry"},
       {"may", "june-open", "no-entry"}},
      {"custom range 2 only", &mixed, CompareCustomConfig{std::nullopt, DateRange{at(2024, 6, 1), at(2024, 6, 30)}},
       monday, {"may", "june-open", "no-entry"}, {"june-open"}},
      // Clock changes: the day after the spring-forward night is 23 hours long, the
      // fall-back day 25 hours; "yesterday" and "last week" go by the calendar.
      {"yesterday after spring forward", &dst, ComparePeriodConfig{Period::today}, at(2024, 3, 11, 0, 30), {},
       {"mar-10"}},
      {"last week after spring forward", &dst, ComparePeriodConfig{Period::thisWeek}, at(2024, 3, 11, 0, 30), {},
       {"mar-9", "mar-4", "mar-10"}},
      {"yesterday on the fall-back day", &dst, ComparePeriodConfig{Period::today}, at(2024, 11, 3, 23, 30),
       {"nov-3"}, {"nov-2"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ids(_resolveSlice1(*k.trades, k.config, k.now)), k.slice1);
    EXPECT_EQ(ids(_resolveSlice2(*k.trades, k.config, k.now)), k.slice2);
  }
}

// Counts go into the label as given; all time, which has no previous period to name, gets numbered
// labels.
TEST_F(CompareSlices, Labels) {
  struct Case {
    CompareConfig config;
    const char* first;
    const char* second;
  } cases[] = {
      {ComparePeriodConfig{Period::today}, "Today", "Yesterday"},
      {ComparePeriodConfig{Period::thisWeek}, "This Week", "Last Week"},
      {ComparePeriodConfig{Period::thisMonth}, "This Month", "Last Month"},
      {ComparePeriodConfig{Period::thisQuarter}, "This Quarter", "Last Quarter"},
      {ComparePeriodConfig{Period::allTime}, "Period 1", "Period 2"},
      {CompareTradingDaysConfig{7}, "Last 7 days", "Prev 7 days"},
      {CompareTradesConfig{999}, "Last 999 trades", "Prev 999 trades"},
      {CompareCustomConfig{}, "Range 1", "Range 2"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(compareLabel1(k.config), k.first);
    EXPECT_EQ(compareLabel2(k.config), k.second);
  }
}

TEST_F(CompareSlices, AnyOtherPeriodKeepsTheWholeListInSlice2) {
  const auto n3 = numbered(3);
  // There is no period before all time, and slice 2 is then not empty but the full 1 to 3.
  EXPECT_EQ(ids(_resolveSlice2(n3, ComparePeriodConfig{Period::allTime}, at(2024, 6, 1))), range(1, 3));
}

// The holders follow the scope they are read in: a mentor's nested scope with its own
// trades and configuration leaves the parent's slices alone.
TEST_F(CompareSlices, HoldersFollowAChildScope) {
  auto mine = std::make_shared<const TradeStatsList>(numbered(30));
  auto theirs = std::make_shared<const TradeStatsList>(numbered(4));
  ProviderContainer parent({domainTradeStatsProvider.overrideWithValue(mine)});
  ProviderContainer child(parent, {domainTradeStatsProvider.overrideWithValue(theirs),
                                   compareConfigProvider.overrideWith([](Ref&) {
                                     // The child needs a configuration notifier of its own;
                                     // without this override it would share the parent's, and
                                     // setting 2 trades on the child would change the parent's
                                     // slices too.
                                     return std::make_shared<ValueNotifier<CompareConfig>>(ComparePeriodConfig{});
                                   })});
  parent.notifier(compareConfigProvider).set(CompareTradesConfig{20});
  child.notifier(compareConfigProvider).set(CompareTradesConfig{2});
  EXPECT_EQ(ids(*parent.read(compareTrades1Provider)), range(11, 30));
  EXPECT_EQ(ids(*child.read(compareTrades1Provider)), range(3, 4));
  EXPECT_EQ(ids(*child.read(compareTrades2Provider)), range(1, 2));
  EXPECT_EQ(child.read(compareSummary1Provider).tradesCount, 2);
  // The parent still splits its 30 trades by 20, so its second slice holds trades 1 to 10.
  EXPECT_EQ(parent.read(compareSummary2Provider).tradesCount, 10);
  // A fresh custom configuration hands the whole list to both sides.
  child.notifier(compareConfigProvider).set(CompareCustomConfig{});
  // Compares the shared pointers, not the contents: the list itself is passed on without a copy.
  EXPECT_EQ(child.read(compareTrades1Provider), theirs);
  EXPECT_EQ(child.read(compareTrades2Provider), theirs);
  EXPECT_EQ(child.read(compareSummary1Provider), child.read(compareSummary2Provider));
}

}  // namespace
}  // namespace vp::state_tests
