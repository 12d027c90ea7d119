#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "presentation/screens/calendar/calendar_grid.h"
#include "presentation/screens/calendar/calendar_year_view.h"
#include "presentation/screens/dashboard/dashboard_calendar_section.h"
#include "presentation/screens/dashboard/month_grids.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_icon_button.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

// A namespace of this file's own, so the using-directive below stays out of the other
// files of its unity batch.
namespace vp::dashboard_calendar_section_tests {
namespace {

using namespace vp::state;
namespace dash = vp::dashboard;
using dash::CalendarViewKind;

int64_t at(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  DateTimeFields f;
  f.year = y;
  f.month = m;
  f.day = d;
  f.hour = h;
  f.minute = mi;
  f.second = s;
  f.millisecond = ms;
  return epochMsFromFields(f, localZone());
}

DateRange days(int y1, int m1, int d1, int y2, int m2, int d2) {
  return {at(y1, m1, d1), at(y2, m2, d2, 23, 59, 59, 999)};
}

CalendarDay traded(int y, int m, int d, int64_t trades, double r, double pnl) {
  CalendarDay c;
  c.date = at(y, m, d);
  c.tradesCount = trades;
  c.winCount = r > 0 ? trades : 0;
  c.lossCount = r < 0 ? trades : 0;
  c.totalR = r;
  c.totalPnlNet = pnl;
  return c;
}

// Two years of scattered days, with March 2025 (the current month) busy.
CalendarDayList sheetDays() {
  return {traded(2023, 3, 10, 2, 5, 500),   traded(2023, 11, 2, 1, 1.5, 150), traded(2023, 12, 5, 3, 2, 200),
          traded(2024, 2, 12, 2, -1, -80),  traded(2024, 6, 3, 4, -1, -90),   traded(2024, 11, 4, 2, 1, 100),
          traded(2024, 12, 9, 1, -3, -300), traded(2025, 1, 6, 4, 2, 200),    traded(2025, 2, 3, 1, 0.5, 50),
          traded(2025, 3, 3, 2, 1.25, 125), traded(2025, 3, 5, 1, -0.5, -40), traded(2025, 3, 12, 3, 2, 260),
          traded(2025, 3, 20, 1, 0.75, 75), traded(2025, 4, 8, 2, -1, -100),  traded(2025, 5, 14, 1, 3, 300),
          traded(2025, 8, 1, 3, 4, 40),     traded(2025, 12, 15, 2, 1, 10)};
}

const std::set<std::string> kSectionBoth = {"PNL_NET", "NET_RISK_RESULT", "TRADE_RESULT"};

class DashboardCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClockForTesting([] { return at(2025, 3, 12, 12); });
    root = std::filesystem::temp_directory_path() / ("vp_dash_cal_" + newHexId32());
    std::filesystem::create_directories(root);
    prefs = std::make_shared<PreferencesStore>(root / "prefs.json");
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, colors::windowBackground);
    host.setPalette(pal);
  }
  void TearDown() override {
    for (auto* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    test::settle();
    container.reset();
    setClockForTesting({});
    std::filesystem::remove_all(root);
  }
  ProviderContainer& make(std::set<std::string> columns = kSectionBoth, CalendarDayList list = sheetDays(),
                          ResolvedDateFormat order = ResolvedDateFormat::mmddyyyy) {
    std::vector<Override> all = {
        preferencesStoreProvider.overrideWithValue(prefs),
        timeAnalysisColumnsProvider.overrideWithValue(std::move(columns)),
        activeCurrencySymbolProvider.overrideWithValue(std::optional<std::string>("USD")),
        calendarAllDaysProvider.overrideWithValue(std::move(list)),
        domainTradeStatsProvider.overrideWithValue(std::make_shared<const TradeStatsList>()),
        dateTimeFormatterProvider.overrideWithValue(
            DateTimeFormatter(order, ResolvedTimeFormat::twentyFourHour, localZone())),
    };
    container = std::make_unique<ProviderContainer>(std::move(all));
    return *container;
  }
  void showIn(QWidget* w, int width) {
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(w);
    layout->addStretch(1);
    host.resize(width + 32, 1400);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
    test::settle();
  }
  void save(const std::string& name, QWidget* w) {
    test::settle();
    const QRect r = w->geometry().adjusted(-16, -16, 16, 16).intersected(host.rect());
    EXPECT_TRUE(host.grab(r).save(test::screensDir() + "/" + QString::fromStdString(name)));
  }
  void setPeriod(Period period, std::optional<DateRange> range = std::nullopt, std::optional<int64_t> month = {}) {
    if (month) container->notifier(selectedMonthProvider).set(*month);
    container->notifier(customDateRangeProvider).set(range);
    container->notifier(selectedPeriodProvider).set(period);
    test::settle();
  }
  void expectOpened(int64_t month, DateRange range) {
    EXPECT_EQ(container->read(selectedMonthProvider), month);
    EXPECT_EQ(container->read(customDateRangeProvider), std::optional<DateRange>(range));
    EXPECT_EQ(container->read(selectedPeriodProvider), Period::custom);
  }

  std::filesystem::path root;
  std::shared_ptr<PreferencesStore> prefs;
  std::unique_ptr<ProviderContainer> container;
  QWidget host;
};

std::vector<int64_t> monthsFrom(int y, int m, int count) {
  std::vector<int64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(dash::monthStart(y, m + i));
  return out;
}

// ---- month grids ----

TEST_F(DashboardCalendarTest, YearBlocksBorderValueAndTotalOnlyTheRange) {
  auto& c = make();
  // Nov 2023 to Dec 2024; 2023 also has trades in March, outside the range.
  auto* grid = new MultiYearMonthGrid(c, monthsFrom(2023, 11, 14));
  showIn(grid, 960);
  ASSERT_EQ(grid->blocks().size(), 2u);
  YearBlock* y2023 = grid->blocks()[0];
  EXPECT_EQ(y2023->year(), 2023);
  EXPECT_EQ(grid->blocks()[1]->year(), 2024);
  for (int m = 1; m <= 12; ++m) {
    SCOPED_TRACE(m);
    const auto content = y2023->tile(m)->content();
    EXPECT_EQ(content.bordered, m >= 11);
    EXPECT_EQ(content.value.has_value(), m >= 11);
  }
  EXPECT_EQ(y2023->tile(11)->content().value->text, "+1.5R");
  EXPECT_EQ(y2023->tile(3)->content().countText, "");  // dimmed, though it has trades
  test::hover(y2023->tile(11));
  EXPECT_EQ(y2023->tile(11)->content().background, colors::withOpacity(dash::color::positive, 0.26));
  test::unhover(y2023->tile(11));
  EXPECT_EQ(y2023->tile(11)->content().background, colors::withOpacity(dash::color::positive, 0.18));
  EXPECT_EQ(y2023->totalText(), (dash::StyledText{"+3.5R", dash::color::positive}));
  EXPECT_EQ(grid->blocks()[1]->totalText(), (dash::StyledText{"-4R", dash::color::negative}));
  // An in-range month without trades: grey dash on the plain tile, bordered, no count.
  const auto empty = grid->blocks()[1]->tile(1)->content();
  EXPECT_EQ(empty.value, (dash::StyledText{"\u2014", dash::color::neutral}));
  EXPECT_EQ(empty.background, dash::color::tileBackground);
  EXPECT_TRUE(empty.bordered);
  EXPECT_EQ(empty.countText, "");
  EXPECT_GE(y2023->tile(1)->height(), MonthTile::kMinHeight);
  EXPECT_EQ(grid->blocks()[1]->y() - y2023->geometry().bottom() - 1, dash::kYearBlockGap);

  // Money mode follows the dashboard's holder.
  c.notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(y2023->tile(12)->content().value->text, "+$200");
  EXPECT_EQ(y2023->totalText().text, "+$350.00");

  // The dimmed March 2023 tile still opens its month.
  QTest::mouseClick(y2023->tile(3), Qt::LeftButton);
  expectOpened(at(2023, 3, 1), days(2023, 3, 1, 2023, 3, 31));
}

TEST_F(DashboardCalendarTest, WithoutTheColumnEveryValueIsADashButTilesKeepTheirTint) {
  auto& c = make({"PNL_NET"});
  auto* grid = new MultiYearMonthGrid(c, monthsFrom(2024, 1, 24));
  showIn(grid, 960);
  for (YearBlock* b : grid->blocks()) {
    EXPECT_EQ(b->totalText(), (dash::StyledText{"\u2014", dash::color::neutral}));
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(b->tile(m)->content().value->text, "\u2014");
  }
  const auto june = grid->blocks()[0]->tile(6)->content();
  EXPECT_EQ(june.countText, "4t");
  EXPECT_EQ(june.background, colors::withOpacity(dash::color::negative, 0.18));
  save("month_grid_years_no_column.png", grid);

  // A grid given another holder does not follow the dashboard's.
  auto* own = new MultiYearMonthGrid(c, monthsFrom(2024, 1, 24), calendarMetricModeProvider);
  own->setParent(&host);
  c.notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(grid->blocks()[0]->totalText().text, "-$370.00");
  EXPECT_EQ(own->blocks()[0]->totalText().text, "\u2014");
  c.notifier(calendarMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(own->blocks()[0]->totalText().text, "-$370.00");
}

// Twenty years of blocks are made a few at a time: the first at once, the rest a turn apart,
// each in its place with its figures and following the mode; the grid takes every year's
// height from the start, so the page's scroll range does not grow under the trader.
TEST_F(DashboardCalendarTest, ManyYearsOfBlocksAreMadeAFewATurn) {
  auto& c = make();
  auto* grid = new MultiYearMonthGrid(c, monthsFrom(2005, 1, 240));
  EXPECT_EQ(grid->blocks().size(), MultiYearMonthGrid::kBlocksPerSlice);
  EXPECT_TRUE(grid->buildingBlocks());
  EXPECT_EQ(grid->heightForWidth(960), 20 * YearBlock::blockHeight() + 19 * dash::kYearBlockGap);
  showIn(grid, 960);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->buildingBlocks(); }, 5000));
  ASSERT_EQ(grid->blocks().size(), 20u);
  for (size_t i = 0; i < grid->blocks().size(); ++i) {
    SCOPED_TRACE(i);
    const YearBlock* b = grid->blocks()[i];
    EXPECT_EQ(b->year(), 2005 + static_cast<int>(i));
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->geometry(), QRect(0, static_cast<int>(i) * (YearBlock::blockHeight() + dash::kYearBlockGap),
                                   grid->width(), YearBlock::blockHeight()));
  }
  YearBlock* late = grid->blocks()[18];
  EXPECT_EQ(late->tile(11)->content().value->text, "+1.5R");
  EXPECT_EQ(late->totalText(), (dash::StyledText{"+8.5R", dash::color::positive}));
  c.notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(late->tile(12)->content().value->text, "+$200");
}

TEST_F(DashboardCalendarTest, MiniMonthsWrapInUpToThreeColumnsAndOpenTheirMonth) {
  auto& c = make();
  auto* grid = new MultiMonthsGrid(c, monthsFrom(2024, 2, 2), {{202402, {12, 13}}});
  showIn(grid, 960);
  ASSERT_EQ(grid->tileCount(), 2u);
  EXPECT_EQ(grid->columns(), 2);
  EXPECT_EQ(grid->tile(0)->width(), (960 - 10) / 2);
  EXPECT_EQ(grid->tile(1)->x(), grid->tile(0)->width() + 10);
  EXPECT_EQ(grid->tile(0)->params().highlightedDays, (std::set<int>{12, 13}));
  EXPECT_EQ(grid->tile(0)->params().summary, (MonthSummary{-1, -80, 2, 1}));
  EXPECT_TRUE(grid->tile(1)->params().highlightedDays.empty());

  QTest::mouseClick(grid->tile(0), Qt::LeftButton);
  expectOpened(at(2024, 2, 1), days(2024, 2, 1, 2024, 2, 29));

  grid->setMonths(monthsFrom(2025, 1, 4));
  test::settle();
  ASSERT_EQ(grid->tileCount(), 4u);
  EXPECT_EQ(grid->columns(), 3);
  EXPECT_EQ(grid->tile(3)->x(), grid->tile(0)->x());
  EXPECT_EQ(grid->tile(3)->y(), grid->tile(0)->height() + 12);
  EXPECT_EQ(grid->tile(2)->y(), grid->tile(0)->y());
  EXPECT_EQ(grid->height(), grid->heightForWidth(grid->width()));

  // Too narrow for three columns: the tiles shrink to nothing, nothing breaks.
  host.resize(60, 400);
  test::settle();
  EXPECT_GE(grid->tile(0)->width(), 0);

  grid->setMonths({});
  test::settle();
  EXPECT_EQ(grid->tileCount(), 0u);
  EXPECT_EQ(grid->heightForWidth(960), 0);
}

TEST_F(DashboardCalendarTest, QuarterFollowsTheSelectedMonth) {
  auto& c = make();
  c.notifier(selectedMonthProvider).set(at(2025, 8, 1));
  auto* quarter = new QuarterMiniGrid(c);
  showIn(quarter, 960);
  EXPECT_EQ(quarter->grid()->months(), monthsFrom(2025, 7, 3));
  EXPECT_EQ(quarter->grid()->tile(1)->params().summary.tradeCount, 3);
  c.notifier(selectedMonthProvider).set(at(2025, 11, 1));
  EXPECT_EQ(quarter->grid()->months(), monthsFrom(2025, 10, 3));
}

// ---- the section ----

TEST_F(DashboardCalendarTest, TodayButtonAndMonthArrows) {
  auto& c = make();
  auto* section = new DashboardCalendarSection(c);
  showIn(section, 960);
  EXPECT_EQ(section->viewKind(), CalendarViewKind::singleMonth);
  EXPECT_EQ(section->titleText(), "March 2025");
  EXPECT_FALSE(section->todayButton()->isVisible());
  EXPECT_EQ(section->previousButton()->toolTip(), "Previous month");
  EXPECT_EQ(section->nextButton()->toolTip(), "Next month");

  QTest::mouseClick(section->previousButton(), Qt::LeftButton);
  test::settle();
  expectOpened(at(2025, 2, 1), days(2025, 2, 1, 2025, 2, 28));
  EXPECT_EQ(section->titleText(), "February 2025");
  EXPECT_TRUE(section->todayButton()->isVisible());

  QTest::mouseClick(section->todayButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(c.read(selectedMonthProvider), at(2025, 3, 1));
  EXPECT_EQ(c.read(customDateRangeProvider), std::nullopt);
  EXPECT_EQ(c.read(selectedPeriodProvider), Period::today);
  EXPECT_FALSE(section->todayButton()->isVisible());

  // Next from December rolls into January of the next year.
  setPeriod(Period::custom, days(2025, 12, 1, 2025, 12, 31), at(2025, 12, 1));
  QTest::mouseClick(section->nextButton(), Qt::LeftButton);
  test::settle();
  expectOpened(at(2026, 1, 1), days(2026, 1, 1, 2026, 1, 31));
  section->previousMonth();
  section->previousMonth();
  expectOpened(at(2025, 11, 1), days(2025, 11, 1, 2025, 11, 30));
}

TEST_F(DashboardCalendarTest, DayTapsAndDragsSetDayRanges) {
  auto& c = make();
  auto* section = new DashboardCalendarSection(c);
  showIn(section, 960);
  auto* grid = qobject_cast<CalendarGrid*>(section->body());
  ASSERT_NE(grid, nullptr);

  QTest::mouseClick(grid->dayCell(5), Qt::LeftButton);
  test::settle();
  expectOpened(at(2025, 3, 1), days(2025, 3, 5, 2025, 3, 5));
  EXPECT_EQ(c.read(dashboardSelectedRangeProvider).highlightedDays, (std::set<int>{5}));
  EXPECT_TRUE(grid->dayCell(5)->isHighlighted());
  EXPECT_EQ(section->body(), grid);  // the grid stays; only its highlights change

  QTest::mouseClick(grid->dayCell(5), Qt::LeftButton);
  test::settle();
  expectOpened(at(2025, 3, 1), days(2025, 3, 1, 2025, 3, 31));
  EXPECT_FALSE(grid->dayCell(5)->isHighlighted());

  section->onRangeSelected(3, 9);
  test::settle();
  expectOpened(at(2025, 3, 1), days(2025, 3, 3, 2025, 3, 9));
  EXPECT_EQ(c.read(dashboardSelectedRangeProvider).highlightedDays, (std::set<int>{3, 4, 5, 6, 7, 8, 9}));
  save("dashboard_calendar_month_highlights.png", section);
}

TEST_F(DashboardCalendarTest, SingleMonthHeaderTotalIsTheWholeMonth) {
  auto& c = make();
  auto* section = new DashboardCalendarSection(c);
  showIn(section, 960);
  const dash::Total march{7, 3.5};
  struct Case {
    const char* name;
    Period period;
    std::optional<DateRange> range;
  };
  const Case cases[] = {{"today", Period::today, std::nullopt},
                        {"this week", Period::thisWeek, std::nullopt},
                        {"last N", Period::lastNTrades, std::nullopt},
                        {"one day", Period::custom, days(2025, 3, 5, 2025, 3, 5)}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    setPeriod(cs.period, cs.range);
    EXPECT_EQ(section->viewKind(), CalendarViewKind::singleMonth);
    EXPECT_EQ(section->header().total, march);
    EXPECT_EQ(section->totalText(), (dash::StyledText{"+3.5R", dash::color::positive}));
    EXPECT_EQ(section->totalLabelText(), "Total Risk: ");
  }
  c.notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(section->totalLabelText(), "Total PnL: ");
  EXPECT_EQ(section->totalText().text, "+$420.00");
}

TEST_F(DashboardCalendarTest, ZeroTotalsReadAsDashes) {
  auto& c = make(kSectionBoth, {traded(2025, 3, 3, 2, 1, 50), traded(2025, 3, 4, 1, -1, -50)});
  auto* section = new DashboardCalendarSection(c);
  showIn(section, 960);
  EXPECT_EQ(section->totalText(), (dash::StyledText{"\u2014", dash::color::positive}));
  c.notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(section->totalText(), (dash::StyledText{"\u2014", dash::color::positive}));
  section->previousMonth();
  test::settle();
  EXPECT_EQ(section->totalText(), (dash::StyledText{"\u2014", dash::color::neutral}));
}

TEST_F(DashboardCalendarTest, ViewsByPeriodWithTheirTitlesAndTotals) {
  auto& c = make();
  auto* section = new DashboardCalendarSection(c);
  showIn(section, 960);
  struct Case {
    const char* name;
    Period period;
    std::optional<DateRange> range;
    int64_t month;
    CalendarViewKind kind;
    const char* title;
    dash::Total total;
  };
  const Case cases[] = {
      {"three months", Period::custom, days(2025, 3, 1, 2025, 5, 31), at(2025, 3, 1), CalendarViewKind::multiMonths,
       "Mar \u2013 May 2025", {10, 5.5}},
      {"across new year", Period::custom, days(2024, 11, 1, 2025, 2, 28), at(2024, 11, 1),
       CalendarViewKind::multiMonths, "Nov 2024 \u2013 Feb 2025", {8, 0.5}},
      {"two years", Period::custom, days(2024, 1, 1, 2025, 12, 31), at(2024, 1, 1), CalendarViewKind::multiYear,
       "2024 \u2013 2025", {29, 9}},
      {"this year", Period::thisYear, std::nullopt, at(2025, 3, 1), CalendarViewKind::year, "2025", {20, 13}},
      {"this quarter", Period::thisQuarter, std::nullopt, at(2025, 3, 1), CalendarViewKind::quarter, "Q1 2025",
       {12, 6}},
      {"all time", Period::allTime, std::nullopt, at(2025, 3, 1), CalendarViewKind::multiYear, "2023 \u2013 2025",
       {35, 17.5}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    setPeriod(cs.period, cs.range, cs.month);
    EXPECT_EQ(section->viewKind(), cs.kind);
    EXPECT_EQ(section->titleText().toStdString(), cs.title);
    EXPECT_EQ(section->header().total, cs.total);
    EXPECT_FALSE(section->previousButton()->isVisible());
    EXPECT_FALSE(section->nextButton()->isVisible());
  }
  setPeriod(Period::custom, days(2025, 3, 1, 2025, 5, 31), at(2025, 3, 1));
  auto* months = qobject_cast<MultiMonthsGrid*>(section->body());
  ASSERT_NE(months, nullptr);
  EXPECT_EQ(months->tileCount(), 3u);
  EXPECT_EQ(months->tile(0)->params().highlightedDays.size(), 31u);
  save("dashboard_calendar_three_months.png", section);

  setPeriod(Period::custom, days(2024, 1, 1, 2025, 12, 31), at(2024, 1, 1));
  auto* years = qobject_cast<MultiYearMonthGrid*>(section->body());
  ASSERT_NE(years, nullptr);
  EXPECT_EQ(years->blocks().size(), 2u);
  save("dashboard_calendar_24_months.png", section);

  setPeriod(Period::thisYear, std::nullopt, at(2025, 3, 1));
  ASSERT_NE(qobject_cast<CalendarYearView*>(section->body()), nullptr);
  save("dashboard_calendar_year.png", section);

  setPeriod(Period::thisQuarter, std::nullopt, at(2025, 3, 1));
  ASSERT_NE(qobject_cast<QuarterMiniGrid*>(section->body()), nullptr);
  save("dashboard_calendar_quarter.png", section);

  // Twenty-five years stop at 240 months; a month tile opens its month from there.
  setPeriod(Period::custom, days(2000, 1, 1, 2024, 12, 31), at(2000, 1, 1));
  years = qobject_cast<MultiYearMonthGrid*>(section->body());
  ASSERT_NE(years, nullptr);
  EXPECT_EQ(years->months().size(), kMaxMonthsInRange);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !years->buildingBlocks(); }, 5000));
  EXPECT_EQ(years->blocks().size(), 20u);
  EXPECT_EQ(section->titleText(), "2000 \u2013 2019");
  QTest::mouseClick(years->blocks()[0]->tile(3), Qt::LeftButton);
  test::settle();
  expectOpened(at(2000, 3, 1), days(2000, 3, 1, 2000, 3, 31));
  EXPECT_EQ(section->viewKind(), CalendarViewKind::singleMonth);
}

TEST_F(DashboardCalendarTest, TwoYearsWithoutTradesShowOnlyDashes) {
  make(kSectionBoth, {});
  auto* section = new DashboardCalendarSection(*container);
  showIn(section, 960);
  setPeriod(Period::custom, days(2024, 1, 1, 2025, 12, 31), at(2024, 1, 1));
  auto* years = qobject_cast<MultiYearMonthGrid*>(section->body());
  ASSERT_NE(years, nullptr);
  EXPECT_EQ(section->totalText(), (dash::StyledText{"\u2014", dash::color::neutral}));
  for (YearBlock* b : years->blocks()) {
    EXPECT_EQ(b->totalText().text, "\u2014");
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(b->tile(m)->content().value->text, "\u2014");
  }
}

TEST_F(DashboardCalendarTest, ArrowsKeepTheirPlaceThroughTheYear) {
  for (ResolvedDateFormat order : {ResolvedDateFormat::mmddyyyy, ResolvedDateFormat::yyyymmdd}) {
    SCOPED_TRACE(static_cast<int>(order));
    auto& c = make(kSectionBoth, sheetDays(), order);
    auto* section = new DashboardCalendarSection(c);
    showIn(section, 960);
    setPeriod(Period::custom, days(2025, 1, 1, 2025, 1, 31), at(2025, 1, 1));
    const int prevX = section->previousButton()->x();
    const int nextX = section->nextButton()->x();
    for (int m = 1; m <= 12; ++m) {
      SCOPED_TRACE(m);
      if (m > 1) QTest::mouseClick(section->nextButton(), Qt::LeftButton);
      test::settle();
      EXPECT_EQ(c.read(selectedMonthProvider), at(2025, m, 1));
      EXPECT_EQ(section->previousButton()->x(), prevX);
      EXPECT_EQ(section->nextButton()->x(), nextX);
      const QFontMetricsF fm(section->findChildren<QLabel*>().front()->font());
      EXPECT_GE(section->titleBoxWidth(), fm.horizontalAdvance(section->titleText()));
    }
    EXPECT_EQ(section->titleMeasure().yearMeasurements(), 1);
    if (order == ResolvedDateFormat::yyyymmdd) {
      EXPECT_EQ(section->titleText(), "2025 December");
      // A card too narrow for three columns still lays the mini months out side by side.
      setPeriod(Period::custom, days(2025, 3, 1, 2025, 5, 31), at(2025, 3, 1));
      host.resize(300, 600);
      test::settle();
      auto* months = qobject_cast<MultiMonthsGrid*>(section->body());
      ASSERT_NE(months, nullptr);
      EXPECT_EQ(months->tile(2)->x(), 2 * (months->tile(0)->width() + 10));
      EXPECT_LE(months->tile(2)->geometry().right(), months->width());
      save("dashboard_calendar_narrow_year_first.png", section);
    }
    delete section;
    delete host.layout();
    test::settle();
  }
}

}  // namespace
}  // namespace vp::dashboard_calendar_section_tests
