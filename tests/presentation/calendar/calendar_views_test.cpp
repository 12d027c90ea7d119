/*
 * Drives the calendar's month grid, year view and summary strip as real Qt widgets and checks what
 * they show and report. Each test builds a provider container with fixed preferences, columns,
 * currency and days, creates a widget on it and, except where a widget stays off screen, shows it
 * in a shared host. State then changes through provider notifiers or simulated mouse input, and
 * expectations follow once events have settled. The clock stands at noon on 12 March 2026, which
 * decides which day counts as today. Widgets refer to the container, so they must be gone before
 * it is replaced or reset. Some tests also save screenshots, which are written but not compared
 * with anything.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <filesystem>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "presentation/screens/calendar/calendar_grid.h"
#include "presentation/screens/calendar/calendar_month_summary.h"
#include "presentation/screens/calendar/calendar_year_view.h"
#include "presentation/theme/app_colors.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

// A namespace of this file's own, so the using-directive below stays out of the other
// files of its unity batch.
namespace vp::calendar_views_tests {
namespace {

using namespace vp::state;

// Goes through the local zone, so a date means the same calendar day as on the user's clock. With
// the default hour it gives local midnight, the exact value the month selection tests compare
// against.
int64_t localMs(int y, int m, int d, int h = 0) {
  DateTimeFields f;
  f.year = y;
  f.month = m;
  f.day = d;
  f.hour = h;
  return epochMsFromFields(f, localZone());
}

// Wins and losses need not add up to the trades: 2 trades with 0 wins and 0 losses describe a
// break-even day, which still counts as traded.
CalendarDay tradedDay(int y, int m, int d, int64_t trades, int64_t wins, int64_t losses, double r, double pnl) {
  CalendarDay day;
  day.date = localMs(y, m, d);
  day.tradesCount = trades;
  day.winCount = wins;
  day.lossCount = losses;
  day.totalR = r;
  day.totalPnlNet = pnl;
  return day;
}

// March 2026 (the 1st is a Sunday) with a mix of days, and one day in April.
CalendarDayList marchDays() {
  // March holds 7 traded days with 15 trades, 8 wins and 5 losses. Its R adds up to 5.846, while
  // the April day adds 1 more, so a total that leaks across the month end would show.
  return {tradedDay(2026, 3, 2, 3, 2, 1, 1.256, 1234.56), tradedDay(2026, 3, 3, 1, 0, 1, -1, -100),
          tradedDay(2026, 3, 5, 2, 0, 0, 0, 0),           tradedDay(2026, 3, 10, 2, 2, 0, 2.3, 1500000),
          tradedDay(2026, 3, 12, 1, 1, 0, 0.29, 29),      tradedDay(2026, 3, 17, 2, 0, 2, -0.5, -50),
          tradedDay(2026, 3, 24, 4, 3, 1, 3.5, 420),      tradedDay(2026, 4, 2, 1, 1, 0, 1, 100)};
}

// GoogleTest builds a new fixture for each test, so the preferences, container and host start
// fresh. Call make() first, because the widgets need its container, then showIn() when the test
// needs a visible widget.
class CalendarViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClockForTesting([] { return localMs(2026, 3, 12, 12); });
    // The random id gives every test its own directory, so stored preferences cannot pass from one
    // test to another, even when runs overlap.
    root = std::filesystem::temp_directory_path() / ("vp_cal_views_" + newHexId32());
    std::filesystem::create_directories(root);
    prefs = std::make_shared<PreferencesStore>(root / "prefs.json");
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, colors::windowBackground);
    host.setPalette(pal);
  }
  void TearDown() override {
    // Widgets go before the container they hold a reference to. Only direct children are listed,
    // since deleting one also deletes its descendants and a recursive list would then contain
    // dangling pointers.
    for (auto* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    test::settle();
    container.reset();
    // The clock override is global to the process, so it has to be withdrawn here or the fixed
    // date would reach later tests.
    setClockForTesting({});
    std::filesystem::remove_all(root);
  }
  // Replaces any earlier container, so the returned reference lasts until the next call or
  // TearDown, and widgets built on the old container must be destroyed first. The days are
  // injected directly, with no journal behind them; extra holds overrides for a single test.
  ProviderContainer& make(std::set<std::string> columns, std::optional<std::string> currency,
                          CalendarDayList days = marchDays(), std::vector<Override> extra = {}) {
    std::vector<Override> all = {preferencesStoreProvider.overrideWithValue(prefs),
                                 timeAnalysisColumnsProvider.overrideWithValue(std::move(columns)),
                                 activeCurrencySymbolProvider.overrideWithValue(std::move(currency)),
                                 calendarAllDaysProvider.overrideWithValue(std::move(days))};
    all.insert(all.end(), extra.begin(), extra.end());
    container = std::make_unique<ProviderContainer>(std::move(all));
    return *container;
  }
  // The layout reparents the widget to the host, which then owns it. The host is 32 pixels wider
  // to make up for the two 16 pixel margins, so the widget gets the requested width. Call it once
  // per test, because a QWidget accepts only one layout.
  void showIn(QWidget* w, int width) {
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(w);
    layout->addStretch(1);
    host.resize(width + 32, 900);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
    test::settle();
  }
  void save(const std::string& name, QWidget* w) {
    // The geometry is relative to the parent, so the widget must be a direct child of the host.
    // Grabbing the host instead of the widget includes 16 pixels of background around it, clipped
    // at the host's edges.
    const QRect r = w->geometry().adjusted(-16, -16, 16, 16).intersected(host.rect());
    EXPECT_TRUE(host.grab(r).save(test::screensDir() + "/" + QString::fromStdString(name)));
  }
  // Qt hands every move and the release of a press to the widget pressed, in its own
  // coordinates; these do the same for a point of `target` (its centre by default).
  static QPoint mapped(QWidget* pressed, QWidget* target, std::optional<QPoint> at) {
    // Going through global coordinates works for siblings as well as for parent and child. The
    // result may lie outside the pressed widget, even at negative coordinates, just as in a real
    // drag.
    return pressed->mapFromGlobal(target->mapToGlobal(at.value_or(target->rect().center())));
  }
  static void moveOver(QWidget* pressed, QWidget* target, std::optional<QPoint> at = std::nullopt) {
    QTest::mouseMove(pressed, mapped(pressed, target, at));
  }
  static void releaseOver(QWidget* pressed, QWidget* target, std::optional<QPoint> at = std::nullopt) {
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, mapped(pressed, target, at));
  }

  std::filesystem::path root;
  std::shared_ptr<PreferencesStore> prefs;
  std::unique_ptr<ProviderContainer> container;
  QWidget host;
};

// The money figures depend on PNL_NET: the year view test that leaves it out gets dashes in money
// mode.
const std::set<std::string> kBoth = {"PNL_NET", "NET_RISK_RESULT", "TRADE_RESULT"};

TEST_F(CalendarViewsTest, GridTapsDragsAndPreview) {
  auto& c = make(kBoth, "USD");
  std::vector<int> taps;
  std::vector<std::pair<int, int>> ranges;
  auto* grid = new CalendarGrid(
      c, calendarMetricModeProvider, [&](int d) { taps.push_back(d); },
      [&](int a, int b) { ranges.emplace_back(a, b); }, {3, 4, 5});
  showIn(grid, 960);
  // With Monday first, Sunday the 1st has 6 blank slots before it, and 6 + 31 = 37 slots need 6
  // rows.
  EXPECT_EQ(grid->layout().rows, 6);
  EXPECT_EQ(grid->dayCell(32), nullptr);
  EXPECT_TRUE(grid->dayCell(3)->isHighlighted());

  QTest::mouseClick(grid->dayCell(12), Qt::LeftButton);
  EXPECT_EQ(taps, std::vector<int>{12});
  EXPECT_TRUE(ranges.empty());
  ASSERT_FALSE(grid->dayCell(13)->content().hasTrades);
  QTest::mouseClick(grid->dayCell(13), Qt::LeftButton);  // a day without trades taps too
  EXPECT_EQ(taps, (std::vector<int>{12, 13}));
  // Back to the single tap, so the later checks against {12} prove that drags add no taps.
  taps = {12};

  // Backwards drag from 20 to 15: the preview covers 15..20 and the owner's days return.
  QTest::mousePress(grid->dayCell(20), Qt::LeftButton);
  // The move is sent to cell 20 although the pointer is over 15, so the grid has to find the day
  // from the position and not from the receiving widget.
  moveOver(grid->dayCell(20), grid->dayCell(15));
  EXPECT_EQ(grid->daysToHighlight(), (std::set<int>{15, 16, 17, 18, 19, 20}));
  EXPECT_TRUE(grid->dayCell(15)->isHighlighted());
  EXPECT_TRUE(grid->dayCell(20)->isHighlighted());
  EXPECT_FALSE(grid->dayCell(3)->isHighlighted());
  save("calendar_grid_r_drag.png", grid);
  releaseOver(grid->dayCell(20), grid->dayCell(15));
  // The range is reported in ascending order, 15 to 20, though the drag ran from 20 to 15.
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{15, 20}}));
  EXPECT_EQ(taps, std::vector<int>{12});
  EXPECT_EQ(grid->daysToHighlight(), (std::set<int>{3, 4, 5}));
  EXPECT_TRUE(grid->dayCell(3)->isHighlighted());
  EXPECT_FALSE(grid->dayCell(15)->isHighlighted());

  // Over a gap the last day holds; the release on the gap reports it.
  ranges.clear();
  const QRect c10 = grid->dayCell(10)->geometry();
  const QPoint gap(c10.right() + 3, c10.center().y());  // between 10 and 11
  QTest::mousePress(grid->dayCell(9), Qt::LeftButton);
  moveOver(grid->dayCell(9), grid->dayCell(10));
  moveOver(grid->dayCell(9), grid, gap);
  EXPECT_EQ(grid->daysToHighlight(), (std::set<int>{9, 10}));
  releaseOver(grid->dayCell(9), grid, gap);
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{9, 10}}));

  // Starting on the header, a blank slot or a gap selects nothing.
  ranges.clear();
  const QRect c1 = grid->dayCell(1)->geometry();
  // The second point takes its column from day 2, a Monday, and its row from day 1, a Sunday,
  // which lands on a blank slot before the month starts.
  const QPoint starts[] = {QPoint(c1.center().x(), 4), QPoint(grid->dayCell(2)->geometry().center().x(), c1.center().y()),
                           QPoint(c1.left() - 2, c1.center().y())};
  for (const QPoint& start : starts) {
    SCOPED_TRACE(start.x());
    QTest::mousePress(grid, Qt::LeftButton, {}, start);
    moveOver(grid, grid->dayCell(20));
    EXPECT_EQ(grid->daysToHighlight(), (std::set<int>{3, 4, 5}));
    releaseOver(grid, grid->dayCell(20));
  }
  EXPECT_TRUE(ranges.empty());
  EXPECT_EQ(taps, std::vector<int>{12});

  // Edges: the left and top belong to the cell, the right and bottom do not.
  const QRect c16 = grid->dayCell(16)->geometry();
  QTest::mousePress(grid->dayCell(16), Qt::LeftButton, {}, QPoint(1, 1));
  // QRect::right() is x + width - 1, so x + width is the first pixel past the cell. No second day
  // has been reached yet, and the owner's highlight stays.
  moveOver(grid->dayCell(16), grid, QPoint(c16.x() + c16.width(), c16.y() + 5));  // right edge: the gap
  EXPECT_EQ(grid->daysToHighlight(), (std::set<int>{3, 4, 5}));
  moveOver(grid->dayCell(16), grid, grid->dayCell(17)->geometry().topLeft());
  EXPECT_EQ(grid->daysToHighlight(), (std::set<int>{16, 17}));
  releaseOver(grid->dayCell(16), grid->dayCell(17));
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{16, 17}}));
  EXPECT_EQ(taps, std::vector<int>{12});
}

TEST_F(CalendarViewsTest, GridCellsWeekColumnAndMoneyMode) {
  auto& c = make(kBoth, "USD");
  auto* grid = new CalendarGrid(c, calendarMetricModeProvider, {}, {}, {12});
  showIn(grid, 960);
  // A day without trades is only its grey number, and still taps.
  EXPECT_FALSE(grid->dayCell(1)->content().hasTrades);
  EXPECT_TRUE(grid->dayCell(12)->isToday());
  EXPECT_FALSE(grid->dayCell(13)->isToday());
  ASSERT_TRUE(grid->dayCell(2)->content().primary);
  // Figures are cut, not rounded: 1.256 reads 1.25 here, and 1234.56 reads 1,234 in money mode
  // below.
  EXPECT_EQ(grid->dayCell(2)->content().primary->text.text, "+1.25R");
  // Row 1 (2..7): the week cell sums its in-month days.
  ASSERT_NE(grid->weekCell(1), nullptr);
  EXPECT_EQ(grid->weekCell(1)->content().daysBadge, "3 days");
  // Break-even trades stay out of the rate: 2 wins and 2 losses give 50%, whereas 2 wins out of
  // all 6 trades would give 33%.
  EXPECT_EQ(grid->weekCell(1)->content().winRate, "50%");
  EXPECT_EQ(grid->weekCell(0)->content().daysBadge, "0 days");
  // Cells of a row share the row's height, at least 80.
  EXPECT_GE(grid->dayCell(2)->height(), 80);
  EXPECT_EQ(grid->dayCell(2)->height(), grid->dayCell(4)->height());
  save("calendar_grid_r.png", grid);

  c.notifier(calendarMetricModeProvider).set(MetricMode::pnl);
  test::settle();
  EXPECT_EQ(grid->dayCell(2)->content().primary->text.text, "+$1,234");
  EXPECT_EQ(grid->dayCell(10)->content().primary->text.text, "+$1.5M");
  // The week cell keeps the cents that the day cells drop: 1234.56 - 100 + 0 = 1134.56.
  EXPECT_EQ(grid->weekCell(1)->content().lines.front().value.text.text, "+$1,134.56");
  save("calendar_grid_money.png", grid);

  // First day 7: March 2026 starts on its first slot; the week column can be switched off.
  auto s = c.notifier(calendarDisplaySettingsProvider).current();
  s.firstDayOfWeek = 7;
  s.showWeekSummary = false;
  ASSERT_TRUE(c.notifier(calendarDisplaySettingsProvider).save(s));
  test::settle();
  EXPECT_EQ(grid->layout().leadingBlanks, 0);
  EXPECT_EQ(grid->layout().headerLabels[0], "Sun");
  EXPECT_EQ(grid->weekCell(0), nullptr);
  EXPECT_EQ(grid->dayCell(1)->geometry().x(), 0);

  // Stepping the month keeps the cells and drops the days the month lacks.
  c.notifier(selectedMonthProvider).set(localMs(2027, 2, 1));
  test::settle();
  EXPECT_EQ(grid->dayCell(29), nullptr);
  EXPECT_FALSE(grid->dayCell(2)->content().hasTrades);

  // A few pixels wide: nothing breaks.
  grid->resize(5, 5);
  test::settle();
  EXPECT_GE(grid->dayCell(1)->width(), 0);
}

TEST_F(CalendarViewsTest, GridIgnoresDaysOutsideTheMonthAndOddFirstDays) {
  MonthDays odd;
  // Keys 0, 30 and 45 are not days of February 2027, yet their entries carry the date of the 1st.
  // Placing entries by date instead of by key would mark day 1 as traded and bring the count below
  // to 2.
  odd[0] = tradedDay(2027, 2, 1, 1, 1, 0, 1, 1);
  odd[30] = tradedDay(2027, 2, 1, 1, 1, 0, 1, 1);
  odd[45] = tradedDay(2027, 2, 1, 1, 1, 0, 1, 1);
  odd[14] = tradedDay(2027, 2, 14, 1, 1, 0, 1, 1);
  // Stored before the container exists, so the display settings start from it. Weekdays count from
  // Monday as 1: 3 gives Wednesday here, as 7 gives Sunday in the test above.
  prefs->setInt(kCalDisplayFirstDayKey, 3);
  auto& c = make(kBoth, "USD", {}, {calendarMonthDaysProvider.overrideWithValue(odd)});
  c.notifier(selectedMonthProvider).set(localMs(2027, 2, 1));
  auto* grid = new CalendarGrid(c, calendarMetricModeProvider, {}, {}, {});
  showIn(grid, 700);
  EXPECT_EQ(grid->layout().daysInMonth, 28);
  EXPECT_EQ(grid->layout().headerLabels[0], "Wed");
  EXPECT_EQ(grid->dayCell(30), nullptr);
  EXPECT_TRUE(grid->dayCell(14)->content().hasTrades);
  int traded = 0;
  for (int d = 1; d <= 28; ++d) traded += grid->dayCell(d)->content().hasTrades ? 1 : 0;
  EXPECT_EQ(traded, 1);
}

TEST_F(CalendarViewsTest, YearViewColumnsTilesAndTaps) {
  auto& c = make(kBoth, "USD");
  auto* year = new CalendarYearView(c);
  showIn(year, 1000);
  EXPECT_EQ(year->columns(), 4);
  // Four tiles of 241 take 964 of the 1000 pixels, leaving 36 for three column gaps of 12. The gap
  // between rows is 16.
  EXPECT_EQ(year->tile(1)->width(), 241);
  EXPECT_EQ(year->tile(5)->geometry().top(), year->tile(1)->height() + 16);
  // Six rows on every tile; only the current month's tile marks today.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(year->tile(m)->height(), year->tile(1)->height());
  // Counts the bordered slots among the 6 x 7 of one tile, which is how today is marked.
  auto bordered = [&](int m) {
    int n = 0;
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 7; ++k) n += year->tile(m)->slot(j, k).bordered ? 1 : 0;
    return n;
  };
  EXPECT_EQ(bordered(3), 1);
  EXPECT_EQ(bordered(4), 0);
  // The days add up to 1.256 - 1 + 0 + 2.3 + 0.29 - 0.5 + 3.5 = 5.846, cut to 5.84.
  EXPECT_EQ(year->tile(3)->result().text, "+5.84R");
  EXPECT_EQ(year->tile(3)->slot(1, 0).day, 2);
  EXPECT_EQ(year->tile(3)->slot(1, 0).fill, calendar::color::positive);
  EXPECT_EQ(year->tile(1)->result().text, "\u2014");
  test::hover(year->tile(3));
  QTest::qWait(200);
  save("calendar_year_view.png", year);
  test::unhover(year->tile(3));

  QTest::mouseClick(year->tile(5), Qt::LeftButton);
  EXPECT_EQ(c.read(selectedMonthProvider), localMs(2026, 5, 1));

  for (int w : {899, 379}) {
    // A fixed width is needed because the host's layout would otherwise stretch the view back to
    // 1000 pixels.
    year->setFixedWidth(w);
    test::settle();
    EXPECT_EQ(year->columns(), w == 899 ? 3 : 1);
  }
}

TEST_F(CalendarViewsTest, YearViewWithoutTradesOrWithoutTheColumn) {
  struct Case {
    const char* name;
    CalendarDayList days;
    std::set<std::string> columns;
  } cases[] = {{"no trades", {}, kBoth}, {"money without PNL_NET", marchDays(), {"NET_RISK_RESULT"}}};
  for (auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto& c = make(cs.columns, "USD", cs.days);
    c.notifier(calendarMetricModeProvider).set(MetricMode::pnl);
    // Lives on the stack and is never shown. It is destroyed at the end of each pass, before the
    // next make() replaces the container it uses.
    CalendarYearView year(c);
    year.resize(1000, 800);
    for (int m = 1; m <= 12; ++m) {
      EXPECT_EQ(year.tile(m)->result().text, "\u2014");
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 7; ++k) EXPECT_FALSE(year.tile(m)->slot(j, k).fill);
    }
    year.openMonth(8);
    EXPECT_EQ(c.read(selectedMonthProvider), localMs(2026, 8, 1));
  }
}

TEST_F(CalendarViewsTest, SummaryStripFollowsModeAndCurrency) {
  // R and money figures differ in every pair, so a mix-up between the modes would be visible in
  // the screenshots. The win rate fits the March days: 8 / (8 + 5) = 61.54%.
  SummaryMetrics m;
  m.tradesCount = 15;
  m.tradesWithRCount = 15;
  m.winRateTrades = 61.54;
  m.profitFactor = 1.82;
  m.profitFactorPnl = 2.1;
  m.expectancy = 0.39;
  m.expectancyPnl = 202.9;
  m.avgWin = 1.4;
  m.avgWinPnl = 330;
  m.avgLoss = -0.9;
  m.avgLossPnl = -140;
  m.maxDrawdown = 1.5;
  m.maxDrawdownPnl = 150;
  auto& c = make(kBoth, "CHF", marchDays(),
                 {rangeFilteredMetricsProvider.overrideWithValue(m),
                  rangeFilteredSummaryProvider.overrideWithValue(MonthSummary{5.85, 3043.56, 15, 7})});
  auto* strip = new CalendarMonthSummary(c);
  showIn(strip, 960);
  EXPECT_EQ(strip->kpis().front().label, "Total R");
  save("calendar_summary_strip_r.png", strip);
  c.notifier(calendarMetricModeProvider).set(MetricMode::pnl);
  test::settle();
  EXPECT_EQ(strip->kpis().front().label, "Total PnL");
  EXPECT_EQ(strip->kpis().front().unit, "CHF");
  // Leaves 488 pixels between the margins. The height is then compared with the one the strip
  // would want at 2000 pixels.
  host.resize(520, 900);
  test::settle();
  EXPECT_GT(strip->height(), strip->heightForWidth(2000));  // wrapped
  save("calendar_summary_strip_money.png", strip);
}

// A journal without R, in R mode: every R figure and the profit factor read "—".
TEST_F(CalendarViewsTest, SummaryStripWithoutRShowsDashes) {
  SummaryMetrics m;
  m.tradesCount = 4;
  m.winRateTrades = 50;
  // Only the money profit factor is set, so a strip that fell back to it in R mode would show 2.1
  // instead of a dash.
  m.profitFactorPnl = 2.1;
  auto& c = make(kBoth, "USD", marchDays(),
                 {rangeFilteredMetricsProvider.overrideWithValue(m),
                  rangeFilteredSummaryProvider.overrideWithValue(MonthSummary{0, 310, 4, 3})});
  auto* strip = new CalendarMonthSummary(c);
  showIn(strip, 1280);
  // Collects the values by label. A missing figure shortens the list and fails the comparison, as
  // a wrong value does.
  QStringList shown;
  for (const auto& k : strip->kpis())
    if (k.label == "Profit Factor" || k.label == "Expectancy" || k.label == "Total R") shown << QString::fromStdString(k.value);
  EXPECT_EQ(shown, QStringList({"\u2014", "\u2014", "\u2014"}));
  save("calendar_summary_strip_without_r.png", strip);
}

}  // namespace
}  // namespace vp::calendar_views_tests
