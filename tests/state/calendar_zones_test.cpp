// Every month and day figure beside the calendar's day cells counts the days of the user's
// display zone, whatever the machine's zone: the month strip, the dashboard's figures, the
// share cards' metrics and "Today".
#include <gtest/gtest.h>

#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

struct Zones {
  const char* display;
  const char* machine;
};

// Runs each test once per pair of zones, with the machine's zone set through the hook and the
// display zone through a provider override. The two always differ, so a figure counted in the
// machine's zone gives a different total.
class CalendarZones : public TradeStatsRowsTest, public ::testing::WithParamInterface<Zones> {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    display = findZone(GetParam().display).zone;
    machine = findZone(GetParam().machine).zone;
    // findZone can return null, and a null zone here would make every later time meaningless, so a
    // bad name stops the test at once.
    ASSERT_NE(display, nullptr);
    ASSERT_NE(machine, nullptr);
    setLocalZoneForTesting(machine);
    extraOverrides.push_back(userTimezoneProvider.overrideWithValue(display));
  }
  // Wall clock in the display zone.
  int64_t z(int mo, int d, int h, int mi) const { return at(2026, mo, d, h, mi, 0, 0, display); }
  // A trade entered ten minutes before its exit, both on the same display day.
  void closed(const std::string& id, int64_t exitMs, double pnl) {
    add({id, exitMs - 600'000, "take", pnl, 1, std::nullopt, std::nullopt, "live", false, exitMs});
  }
  // The month is midnight on the 1st in the machine's zone, even though its days are counted in
  // the display zone. Passing through allTime first makes setting p a real change even if p was
  // already selected.
  void show(int month, Period p) {
    c().notifier(selectedMonthProvider).set(at(2026, month, 1, 0, 0, 0, 0, machine));
    c().notifier(selectedPeriodProvider).set(Period::allTime);
    c().notifier(selectedPeriodProvider).set(p);
  }
  struct Totals {
    int64_t trades = 0;
    double pnl = 0;
    bool operator==(const Totals&) const = default;
  };
  // Adds up the day cells of the selected month, giving the figure that every other total is
  // compared with.
  Totals cells() {
    Totals t;
    for (const auto& [day, d] : c().read(calendarMonthDaysProvider)) {
      t.trades += d.tradesCount;
      t.pnl += d.totalPnlNet;
    }
    return t;
  }
  // Reduces two different result types to trades and net result, so one comparison serves all the
  // providers.
  static Totals of(const SummaryMetrics& s) { return {s.tradesCount, s.totalPnlNet}; }
  static Totals of(const MonthSummary& s) { return {s.tradeCount, s.totalPnlNet}; }

  const date::time_zone* display = nullptr;
  const date::time_zone* machine = nullptr;
};

// For each step the month total must agree across the day cells and four providers, and Today must
// agree between the dashboard and the calendar.
TEST_P(CalendarZones, MonthFiguresAreTheSumOfTheDayCellsAndTodayIsTheDisplayDay) {
  // Each result is a different power of two, so a wrong sum tells which trades were included. Most
  // exits lie within half an hour of midnight and would change day or month if read in the
  // machine's zone.
  closed("jan-end", z(1, 31, 23, 50), 1);
  closed("feb-first", z(2, 1, 0, 15), 2);
  closed("feb-mid", z(2, 15, 1, 0), 64);
  closed("feb-end", z(2, 28, 23, 55), 4);
  closed("mar-first", z(3, 1, 0, 15), 8);
  // 8 March 2026 is the day New York's clocks go forward: a 23-hour day there.
  closed("dst-early", z(3, 8, 0, 30), 16);
  closed("dst-late", z(3, 8, 23, 30), 32);
  closed("mar-end", z(3, 31, 23, 50), 128);

  struct Step {
    int month;
    int64_t now;
    Totals month_;
    Totals today;
  };
  // February is 2 + 64 + 4 = 70 over three trades, and March is 8 + 16 + 32 + 128 = 184 over four.
  // Today is 64 on 15 February and 16 + 32 = 48 on 8 March.
  const Step steps[] = {
      {2, z(2, 15, 23, 30), {3, 70}, {1, 64}},
      {3, z(3, 8, 23, 40), {4, 184}, {2, 48}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.month);
    // The time is moved before show() selects the period, because This month and Today are worked
    // out from it.
    now = s.now;
    show(s.month, Period::thisMonth);
    EXPECT_EQ(cells(), s.month_);
    EXPECT_EQ(of(c().read(calendarMonthSummaryProvider)), s.month_) << "the dashboard calendar's total";
    EXPECT_EQ(of(c().read(calendarMonthFullMetricsProvider)), s.month_) << "the calendar share card";
    EXPECT_EQ(of(c().read(rangeFilteredMetricsProvider)), s.month_) << "the calendar's month strip";
    EXPECT_EQ(of(c().read(dashboardSummaryProvider)), s.month_) << "the dashboard and its share card";
    const auto& highlight = c().read(dashboardSelectedRangeProvider);
    // The whole month is selected and on screen, so no single day is marked.
    EXPECT_TRUE(highlight.highlightedDays.empty());

    show(s.month, Period::today);
    EXPECT_EQ(of(c().read(dashboardSummaryProvider)), s.today) << "Today";
    EXPECT_EQ(of(c().read(rangeFilteredMetricsProvider)), s.today) << "Today on the calendar";
    // The expected day is read in the display zone; at 23:30 in New York the date in Tokyo is
    // already the next one.
    const int day = fieldsAt(s.now, display).day;
    EXPECT_EQ(c().read(dashboardSelectedRangeProvider).highlightedDays, std::set<int>{day});
    EXPECT_EQ(c().read(calendarMonthDaysProvider).at(day).tradesCount, s.today.trades);
  }
}

// The pairs put the display zone both ahead of and behind the machine's, so days can slip in
// either direction.
INSTANTIATE_TEST_SUITE_P(DisplayAndMachine, CalendarZones,
                         ::testing::Values(Zones{"UTC", "America/New_York"}, Zones{"America/New_York", "UTC"},
                                           Zones{"Asia/Tokyo", "America/New_York"},
                                           Zones{"America/New_York", "Asia/Tokyo"}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.display) + "_on_" + info.param.machine;
                           // Test names may hold only letters, digits and underscores, so the
                           // slash is replaced: UTC_on_America_New_York.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace vp::state_tests
