/*
 * Drives the calendar page on top of a test database and provider container, and checks which
 * view, title, totals and header buttons come out. A test usually adds columns and trades, sets
 * period, range and month through select(), then opens the screen; later selections reach the open
 * screen through the providers. Header arrows and day taps go the other way, and are checked by
 * reading the providers back. Provider overrides are pushed before the screen is opened.
 * shownState() reads 0 while loading, 1 on an error and 2 once the page is there.
 */
#include "presentation/screens/calendar/calendar_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "../kit_test_support.h"
#include "../worker_pool_hold.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/calendar/calendar_grid.h"
#include "presentation/screens/calendar/calendar_month_summary.h"
#include "presentation/screens/calendar/calendar_header.h"
#include "presentation/screens/calendar/calendar_share_dialog.h"
#include "presentation/screens/calendar/calendar_year_view.h"
#include "presentation/screens/dashboard/month_grids.h"
#include "presentation/screens/trades/widgets/share_card_common.h"
#include "presentation/widgets/app_icon_button.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_currency.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// A month is stood for by the instant of its first day, which is the form selectedMonthProvider is
// set to and compared with.
int64_t monthOf(int y, int m) { return at(y, m, 1); }
// Both ends are inclusive: the last day runs to 23:59:59.999. Ranges are compared for equality, so
// an end at the next midnight would not match what the header and the day taps store.
DateRange wholeDays(int y1, int m1, int d1, int y2, int m2, int d2) {
  return {at(y1, m1, d1), at(y2, m2, d2, 23, 59, 59, 999)};
}

// Owns the host window and opens at most one screen in it through open(). The window is a member,
// so it outlives TearDown, and what was put in it has to be removed by hand there.
class CalendarScreenTest : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    window.resize(1100, 1000);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  void TearDown() override {
    // Dialogs and the screen go before the base class tears down, because they work with its
    // container. Deleting the screen is harmless when a test never opened one, as the pointer is
    // then null.
    for (auto* layer : window.findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"))) delete layer;
    delete screen;
    test::settle();
    TradeStatsRowsTest::TearDown();
  }
  void allColumns() {
    addColumn("pnl", "PNL_NET", "number", 0);
    addColumn("r", "NET_RISK_RESULT", "number", 1);
    addColumn("res", "TRADE_RESULT", "dropdown", 2);
  }
  // Trades over 2025 and 2026, May 2026 (the clock's month) the busiest.
  void addTrades() {
    struct Row {
      int y, m, d;
      const char* result;
      double r;
    } rows[] = {{2025, 12, 3, "take", 2},  {2026, 1, 12, "stop", -1}, {2026, 2, 10, "take", 1.5},
                {2026, 3, 4, "take", 3},   {2026, 4, 21, "stop", -1}, {2026, 5, 4, "take", 2},
                {2026, 5, 5, "stop", -1},  {2026, 5, 7, "take", 1.5}, {2026, 5, 12, "take", 2.5},
                {2026, 5, 12, "be", 0},    {2026, 5, 13, "stop", -1}};
    // One transaction groups the eleven inserts. The amount is the R value times 200, so the 2.5 R
    // trade of 12 May brings 500 USD. Two trades share 12 May on purpose, which gives one day with
    // several trades.
    conn().transaction([&] {
      int i = 0;
      for (const auto& r : rows) {
        add({"t" + std::to_string(i++), at(r.y, r.m, r.d, 10), r.result, r.r * 200, r.r, std::string("USD"),
             std::string("ES"), "live", false, at(r.y, r.m, r.d, 11)});
      }
    });
  }
  CalendarScreen* open() {
    screen = new CalendarScreen(c(), &window);
    screen->resize(window.size());
    screen->show();
    test::settle();
    return screen;
  }
  // The range is always overwritten, so a call without one clears an earlier custom range, while a
  // call without a month keeps the selected month. Events are settled once, after all the values
  // are in, so what a test then reads belongs to the complete selection.
  void select(Period period, std::optional<DateRange> range = std::nullopt, std::optional<int64_t> month = {}) {
    if (month) c().notifier(selectedMonthProvider).set(*month);
    c().notifier(customDateRangeProvider).set(range);
    c().notifier(selectedPeriodProvider).set(period);
    test::settle();
  }
  void grab(const char* name) {
    test::settle();
    EXPECT_TRUE(screen->grab().save(test::screensDir() + "/" + name + ".png"));
  }
  CalendarHeader* header() { return screen->header(); }

  QWidget window;
  CalendarScreen* screen = nullptr;
};

TEST_F(CalendarScreenTest, LoadingAndErrorShowOnlyBelowTheHeader) {
  // This stream notifier never gets a value, which keeps the page in its loading state for the
  // whole test.
  extraOverrides.push_back(
      tradeStatsStreamProvider.overrideWith([](Ref&) { return std::make_shared<StreamNotifier<TradeStatsRecords>>(); }));
  open();
  EXPECT_EQ(screen->shownState(), 0);
  EXPECT_EQ(screen->body(), nullptr);
  EXPECT_TRUE(header()->isVisibleTo(screen));
}

TEST_F(CalendarScreenTest, AStreamErrorReadsInRed) {
  extraOverrides.push_back(tradeStatsStreamProvider.overrideWith(
      [](Ref&) { return StreamNotifier<TradeStatsRecords>::failed("disk I/O error"); }));
  open();
  EXPECT_EQ(screen->shownState(), 1);
  EXPECT_EQ(screen->errorText(), "Error: disk I/O error");
  auto* label = screen->findChild<QLabel*>(QStringLiteral("calendarError"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xF0, 0x66, 0x66));
}

TEST_F(CalendarScreenTest, AnEmptySheetWithoutResultColumnsStillShowsItsMonthAndCard) {
  // Neither PNL_NET nor NET_RISK_RESULT has a column here, and no trade is added.
  addColumn("res", "TRADE_RESULT", "dropdown", 0);
  select(Period::thisMonth);
  open();
  EXPECT_EQ(screen->shownState(), 2);
  ASSERT_NE(screen->grid(), nullptr);
  const CalendarCardInputs in = calendarCardSnapshot(c());
  EXPECT_EQ(in.monthSummary.tradeCount, 0);
  EXPECT_TRUE(in.days.empty());
  CalendarCardContent card(in);
  std::vector<std::string> labels;
  for (const auto& t : card.tiles()) labels.push_back(t.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Total R", "Trades", "Days"}));
  // A total of zero takes the positive colour; there is no neutral one for an empty month.
  EXPECT_EQ(card.signColor(), calendar::color::positive);
  EXPECT_FALSE(captureShareCard(&card).isNull());
}

// A large sheet's days and summary metrics are worked out on workers: the spinner stands below
// the header until they land, and the page then looks exactly as one made once they are there.
TEST_F(CalendarScreenTest, ALargeSheetShowsTheSpinnerUntilTheWorkersDaysLand) {
  // Lowering the limit to one makes the eleven trades count as a large sheet, so the worker path
  // runs without thousands of rows.
  extraOverrides.push_back(calendarInlineTradesProvider.overrideWithValue(size_t(1)));
  allColumns();
  addTrades();
  select(Period::thisMonth);
  // The listeners do nothing themselves; they keep both providers in use so that the trades can
  // load before a screen exists.
  Subscription rows = c().listen(tradeStatsStreamProvider, [](const auto&) {});
  Subscription trades = c().listen(domainTradeStatsProvider, [](const auto&) {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return c().read(domainTradeStatsProvider)->size() == 11; }, 5000));
  // The expected days and metrics are computed directly on the test's own thread, before the pool
  // is held, to be compared with what the workers deliver.
  const auto days = StatisticsEngine::computeCalendarData(*c().read(domainTradeStatsProvider),
                                                          c().read(userTimezoneProvider));
  const auto metrics = StatisticsEngine::computeSummary(*c().read(rangeFilteredTradesProvider));
  {
    // The workers are held back for as long as this object lives. The wait inside the block gives
    // a result that did not need them time to show up wrongly; leaving the block lets the work go
    // on.
    test::WorkerPoolHold hold;
    open();
    QTest::qWait(200);
    test::settle();
    EXPECT_EQ(screen->shownState(), 0);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->shownState() == 2; }, 5000));
  test::settle();
  EXPECT_EQ(c().read(calendarAllDaysProvider), days);
  EXPECT_EQ(c().read(rangeFilteredMetricsProvider), metrics);
  // The second screen opens with the results already present. Comparing the two pictures pixel by
  // pixel shows that arriving late leaves no trace in the layout.
  CalendarScreen again(c(), &window);
  again.resize(window.size());
  again.show();
  test::settle();
  ASSERT_EQ(again.shownState(), 2);
  EXPECT_EQ(screen->grab().toImage(), again.grab().toImage());
}

TEST_F(CalendarScreenTest, TheViewFollowsTheSelection) {
  allColumns();
  addTrades();
  select(Period::thisMonth);
  open();
  ASSERT_EQ(screen->shownState(), 2);
  EXPECT_NE(screen->grid(), nullptr);
  EXPECT_EQ(header()->titleText(), "May 2026");
  grab("calendar_page_month");

  // The year view has nothing to step through or share from the header, so only the settings
  // button stays.
  select(Period::thisYear);
  EXPECT_NE(qobject_cast<CalendarYearView*>(screen->body()), nullptr);
  EXPECT_EQ(header()->titleText(), "2026");
  EXPECT_FALSE(header()->previousButton()->isVisibleTo(header()));
  EXPECT_FALSE(header()->nextButton()->isVisibleTo(header()));
  EXPECT_FALSE(header()->shareButton()->isVisibleTo(header()));
  EXPECT_TRUE(header()->settingsButton()->isVisibleTo(header()));
  grab("calendar_page_year");

  // April to June is exactly one calendar quarter, which selects the quarter grid and the Q2
  // title. The selected month inside it does not decide the view.
  select(Period::custom, wholeDays(2026, 4, 1, 2026, 6, 30), monthOf(2026, 5));
  EXPECT_NE(qobject_cast<QuarterMiniGrid*>(screen->body()), nullptr);
  EXPECT_EQ(header()->titleText(), "Q2 2026");
  grab("calendar_page_quarter");

  // Part of January to part of March lies in one year but is no whole quarter, so the general
  // months grid is used and the title is just the year.
  select(Period::custom, wholeDays(2026, 1, 10, 2026, 3, 5));
  EXPECT_NE(qobject_cast<MultiMonthsGrid*>(screen->body()), nullptr);
  EXPECT_EQ(header()->titleText(), "2026");

  // A range that crosses years gets the multi-year grid and a title with both end years.
  select(Period::custom, wholeDays(2024, 2, 1, 2026, 5, 31));
  EXPECT_NE(qobject_cast<MultiYearMonthGrid*>(screen->body()), nullptr);
  EXPECT_EQ(header()->titleText(), "2024 \u2013 2026");

  // Year-month-day order puts the year first.
  select(Period::custom, wholeDays(2026, 2, 1, 2026, 2, 28), monthOf(2026, 2));
  EXPECT_EQ(header()->titleText(), "February 2026");
  EXPECT_TRUE(header()->shareButton()->isVisibleTo(header()));
}

// Day, week, month and year totals read the decimal sums of their amounts to the cent,
// where a plain double sum lands just below one (0.70 + 0.10 is 0.7999999999999999).
TEST_F(CalendarScreenTest, TotalsReadTheirAmountsToTheCent) {
  allColumns();
  // Day 4 adds up to 0.80 and day 12 to 1234.86. Day 13 takes 0.30 off, so the second week is
  // 1234.56 and the month 1235.36.
  const std::tuple<int, double> trades[] = {{4, 0.70}, {4, 0.10}, {12, 1234.56}, {12, 0.10}, {12, 0.20}, {13, -0.3}};
  conn().transaction([&] {
    int i = 0;
    for (const auto& [day, pnl] : trades) {
      // A braced list is evaluated left to right, so i++ has already counted when the minutes are
      // read: c0 gets minute 1, c1 minute 2. The trades of one day thus have different times.
      add({"c" + std::to_string(i++), at(2026, 5, day, 10, i), pnl > 0 ? "take" : "stop", pnl, pnl / 100,
           std::string("USD"), std::string("ES"), "live", false, at(2026, 5, day, 11, i)});
    }
  });
  c().notifier(calendarMetricModeProvider).set(MetricMode::pnl);
  select(Period::thisMonth);
  open();
  ASSERT_NE(screen->grid(), nullptr);
  EXPECT_EQ(screen->grid()->dayCell(4)->content().primary->text.text, "+$0.8");
  // A day cell has less room than a week: 1234.86 is cut to whole dollars, not rounded up to
  // 1,235.
  EXPECT_EQ(screen->grid()->dayCell(12)->content().primary->text.text, "+$1,234");
  QStringList weeks;
  // Weeks without trades have no lines and are skipped, so the list holds just the two weeks that
  // traded.
  for (int row = 0; row < 6; ++row)
    if (auto* week = screen->grid()->weekCell(row); week && !week->content().lines.empty())
      weeks << QString::fromStdString(week->content().lines[0].value.text.text);
  EXPECT_EQ(weeks, (QStringList{"+$0.80", "+$1,234.56"}));
  auto* summary = screen->findChild<CalendarMonthSummary*>();
  ASSERT_NE(summary, nullptr);
  ASSERT_FALSE(summary->kpis().empty());
  EXPECT_EQ(summary->kpis()[0].value, "+$1,235.36");
  grab("calendar_totals_to_the_cent");
}

TEST_F(CalendarScreenTest, YearMonthDayOrderTitle) {
  // The override swaps the date order only for this test; the same February reads "February 2026"
  // under the default formatter.
  extraOverrides.push_back(dateTimeFormatterProvider.overrideWithValue(
      DateTimeFormatter(ResolvedDateFormat::yyyymmdd, ResolvedTimeFormat::twentyFourHour, newYork())));
  allColumns();
  select(Period::custom, wholeDays(2026, 2, 1, 2026, 2, 28), monthOf(2026, 2));
  open();
  EXPECT_EQ(header()->titleText(), "2026 February");
}

TEST_F(CalendarScreenTest, ArrowsTodayAndDayTaps) {
  allColumns();
  addTrades();
  // May 2026 is the current month of the test clock, so there is nowhere for the Today button to
  // lead and it is hidden.
  select(Period::today, std::nullopt, monthOf(2026, 5));
  open();
  EXPECT_FALSE(header()->todayButton()->isVisibleTo(header()));

  // The title box keeps one width over the whole year.
  std::set<int> widths;
  // Month names differ in length, so a box sized to its text would move the arrows while stepping.
  // A set with one entry proves the same width for all twelve months.
  for (int m = 1; m <= 12; ++m) {
    select(Period::custom, wholeDays(2026, m, 1, 2026, m, 1), monthOf(2026, m));
    widths.insert(header()->titleBoxWidth());
  }
  EXPECT_EQ(widths.size(), 1u);

  select(Period::custom, wholeDays(2026, 1, 1, 2026, 1, 31), monthOf(2026, 1));
  // Stepping back from January has to change the year too, and the custom range moves along to
  // cover all of December.
  QTest::mouseClick(header()->previousButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(c().read(selectedMonthProvider), monthOf(2025, 12));
  EXPECT_EQ(c().read(customDateRangeProvider), std::optional<DateRange>(wholeDays(2025, 12, 1, 2025, 12, 31)));
  EXPECT_EQ(c().read(selectedPeriodProvider), Period::custom);
  EXPECT_EQ(header()->titleText(), "December 2025");
  EXPECT_TRUE(header()->todayButton()->isVisibleTo(header()));
  // Two steps without settling in between: the second must start from January, already stored by
  // the first, to reach February.
  header()->nextMonth();
  header()->nextMonth();
  EXPECT_EQ(c().read(selectedMonthProvider), monthOf(2026, 2));

  // Today does more than change the month: it also drops the custom range and puts the period back
  // to today.
  QTest::mouseClick(header()->todayButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(c().read(selectedMonthProvider), monthOf(2026, 5));
  EXPECT_EQ(c().read(customDateRangeProvider), std::nullopt);
  EXPECT_EQ(c().read(selectedPeriodProvider), Period::today);
  EXPECT_FALSE(header()->todayButton()->isVisibleTo(header()));

  // Day taps: 12, 12 again (the whole month), then 14.
  select(Period::custom, wholeDays(2026, 5, 1, 2026, 5, 31), monthOf(2026, 5));
  ASSERT_NE(screen->grid(), nullptr);
  QTest::mouseClick(screen->grid()->dayCell(12), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(c().read(customDateRangeProvider), std::optional<DateRange>(wholeDays(2026, 5, 12, 2026, 5, 12)));
  EXPECT_EQ(c().read(selectedPeriodProvider), Period::custom);
  screen->onDayTap(12);
  test::settle();
  EXPECT_EQ(c().read(customDateRangeProvider), std::optional<DateRange>(wholeDays(2026, 5, 1, 2026, 5, 31)));
  // The range is the whole month again, so this tap selects day 12 anew. The tap on 14 then
  // replaces it, and does not extend it to 12 to 14.
  screen->onDayTap(12);
  screen->onDayTap(14);
  test::settle();
  EXPECT_EQ(c().read(customDateRangeProvider), std::optional<DateRange>(wholeDays(2026, 5, 14, 2026, 5, 14)));
  screen->onRangeSelected(4, 7);
  test::settle();
  EXPECT_EQ(c().read(customDateRangeProvider), std::optional<DateRange>(wholeDays(2026, 5, 4, 2026, 5, 7)));
}

TEST_F(CalendarScreenTest, TheCompactHeaderHasNoSwitchShareOrSettings) {
  allColumns();
  select(Period::custom, wholeDays(2026, 2, 1, 2026, 2, 28), monthOf(2026, 2));
  CalendarHeader compact(c(), true, &window);
  compact.show();
  test::settle();
  EXPECT_TRUE(compact.compact());
  // In the compact form these controls are never created, so their getters return null and callers
  // have to check before use.
  EXPECT_EQ(compact.modeToggle(), nullptr);
  EXPECT_EQ(compact.shareButton(), nullptr);
  EXPECT_EQ(compact.settingsButton(), nullptr);
  EXPECT_TRUE(compact.previousButton()->isVisibleTo(&compact));
  EXPECT_EQ(compact.titleText(), "February 2026");
}

TEST_F(CalendarScreenTest, TheShareDialogTakesASnapshotAndLeavesTheModeAlone) {
  allColumns();
  addTrades();
  select(Period::custom, wholeDays(2026, 5, 1, 2026, 5, 31), monthOf(2026, 5));
  c().notifier(calendarMetricModeProvider).set(MetricMode::pnl);
  open();
  QTest::mouseClick(header()->shareButton(), Qt::LeftButton);
  test::settle();
  auto* dialog = window.findChild<ShareCalendarDialog*>();
  ASSERT_NE(dialog, nullptr);
  const auto& in = dialog->card()->inputs();
  EXPECT_TRUE(in.isPnl);
  EXPECT_EQ(in.month, monthOf(2026, 5));
  // Six of the eleven trades fall in May. The two of 12 May share one entry in the days map, which
  // is keyed by day number.
  EXPECT_EQ(in.monthSummary.tradeCount, 6);
  EXPECT_EQ(in.days.count(12), 1u);
  EXPECT_EQ(in.currency, std::optional<std::string>("USD"));
  EXPECT_FALSE(in.username.has_value());  // no profile yet
  // The dialog's mode is its own: switching it away from PnL must not reach the provider that the
  // page behind it reads.
  dialog->chooseMode(false);
  EXPECT_EQ(c().read(calendarMetricModeProvider), MetricMode::pnl);
  // A later change does not reach the open dialog.
  add({"late", at(2026, 5, 20, 10), std::string("take"), 400, 2, std::string("USD"), std::string("ES"), "live", false,
       at(2026, 5, 20, 11)});
  test::settle();
  EXPECT_EQ(dialog->card()->inputs().monthSummary.tradeCount, 6);
}

}  // namespace
}  // namespace vp::state_tests
