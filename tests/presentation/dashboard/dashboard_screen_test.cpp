/*
 * Drives the real dashboard page in a window against the fixture's database and provider
 * container. Rows and columns are written first, the screen is then opened on them, and changes
 * made through its controls or directly in the providers are read back from labels, gauges and
 * provider values. The calendar and the panels are built after the page itself, so a test has to
 * wait for buildingSections() to turn false before it touches them. Several tests also save a
 * picture of the page; these pictures are written out, not compared.
 */
#include "presentation/screens/dashboard/dashboard_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "../kit_test_support.h"
#include "../worker_pool_hold.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/dashboard/dashboard_calendar_section.h"
#include "presentation/screens/dashboard/dashboard_metric_cards.h"
#include "presentation/screens/dashboard/mini_equity_curve.h"
#include "presentation/screens/dashboard/performance_bars.h"
#include "presentation/screens/dashboard/gauge_painters.h"
#include "presentation/screens/mentoring/accept_invite_dialog.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "presentation/widgets/period_range_dropdown.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_selection.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

QStringList labelsOf(const QList<LabeledDropdownItem>& items) {
  QStringList out;
  for (const auto& item : items) out << item.label;
  return out;
}

// The window owns the screen as its parent but has no layout, so a test that changes the window's
// size has to resize the screen as well. Tests add their data before they make the screen, unless
// a live update is the point.
class DashboardScreenTest : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    window.resize(1280, 1000);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  void TearDown() override {
    // The screen goes first, while the base fixture whose container it was given is still set up.
    // Deleting it also takes it off the window's child list, so the window does not delete it
    // again; a test that never made one deletes null, which does nothing.
    delete screen;
    test::settle();
    TradeStatsRowsTest::TearDown();
  }
  // The trades of the tests lie in the clock's month.
  void open(Period period = Period::thisMonth) {
    // Set before the screen is made, so its first build already reads this period.
    c().notifier(selectedPeriodProvider).set(period);
    screen = new DashboardScreen(c(), &window);
    screen->resize(window.size());
    screen->show();
    test::settle();
    // The calendar and the panels come in turns of their own after the page.
    (void)QTest::qWaitFor([&] { return !screen->buildingSections(); }, 5000);
    // Once the sections exist, whatever their creation queued is still to be handled before a test
    // reads them.
    test::settle();
  }
  void grab(const char* name) {
    test::settle();
    // Fails only when the picture cannot be saved; how it looks is not checked.
    EXPECT_TRUE(screen->grab().save(test::screensDir() + "/" + name + ".png"));
  }
  void grabCards(const char* name) {
    test::settle();
    EXPECT_TRUE(screen->metricCards()->grab().save(test::screensDir() + "/" + name + ".png"));
  }
  MetricCard* card(MetricCardKind kind) { return screen->metricCards()->card(kind); }
  // The three column types the cards look for. A test about missing columns adds its own subset
  // instead, because a card lacking its column hides its value.
  void allColumns() {
    addColumn("pnl", "PNL_NET", "number", 0);
    addColumn("r", "NET_RISK_RESULT", "number", 1);
    addColumn("res", "TRADE_RESULT", "dropdown", 2);
  }
  // Ten trades this month, 6 wins, 2 break-evens, 2 losses, in `asset`.
  void addMonth(const std::string& asset = "USD", const std::string& prefix = "m") {
    // The R values sum to 8.5 won and 2 lost, so +6.5R and a profit factor of 8.5 / 2 = 4.25.
    // Money is R times 200, which makes 1300. The win rate leaves the break-evens out: 6 / 8 =
    // 75%. Changing either array changes these expected texts in several tests.
    const char* results[] = {"take", "take", "be", "stop", "take", "take", "be", "stop", "take", "take"};
    const double r[] = {2, 1.5, 0, -1, 1, 0.5, 0, -1, 2.5, 1};
    // One transaction commits the ten rows together. The prefix keeps the ids apart when a test
    // adds a second month in another currency.
    conn().transaction([&] {
      for (int i = 0; i < 10; ++i)
        add({prefix + std::to_string(i), at(2026, 5, 1 + i, 10), results[i], r[i] * 200, r[i], asset,
             i % 2 ? "NQ" : "ES", "live", false, at(2026, 5, 1 + i, 11)});
    });
  }

  QWidget window;
  DashboardScreen* screen = nullptr;
};

TEST_F(DashboardScreenTest, ASheetWithoutTradesShowsEveryEmptyState) {
  allColumns();
  open();
  // State 2 is the normal content, which a sheet without trades shows too; state 1 is the error
  // text.
  EXPECT_EQ(screen->shownState(), 2);
  EXPECT_FALSE(screen->shareButton()->isVisibleTo(screen));
  EXPECT_FALSE(screen->currencyFilter()->isVisibleTo(screen));
  EXPECT_FALSE(screen->mentorBanner()->isVisibleTo(screen));
  for (auto kind : {MetricCardKind::total, MetricCardKind::winRate, MetricCardKind::profitFactor,
                    MetricCardKind::avgWinLoss}) {
    EXPECT_EQ(card(kind)->valueLabel()->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(card(kind)->model().color, gauge_colors::noData);
  }
  // The gauge shows zeros for its three counts where the card's own value is a dash.
  EXPECT_EQ(screen->metricCards()->winRateGauge()->countTexts(), (QStringList{"0", "0", "0"}));
  EXPECT_FALSE(screen->metricCards()->profitFactorRing()->painter()->hasData());
  EXPECT_EQ(screen->contextFilter()->valueText(), "All");
  for (QWidget* section : {static_cast<QWidget*>(screen->calendarSection()),
                           static_cast<QWidget*>(screen->miniEquityCurve()),
                           static_cast<QWidget*>(screen->performanceByDay()),
                           static_cast<QWidget*>(screen->performanceBySymbol())})
    EXPECT_TRUE(section->isVisibleTo(screen));
  EXPECT_FALSE(screen->periodDropdown()->valueText().isEmpty());
  ASSERT_NE(screen->calendarSection(), nullptr);
  grab("dashboard_empty");
}

// The page is up at once with its header and headline cards; the calendar and the panels
// below it follow in turns of their own with the figures they show when made on their own.
TEST_F(DashboardScreenTest, ThePageIsUpAtOnceAndItsSectionsFollowWithTheirFigures) {
  allColumns();
  addMonth();
  // The steps of open() are written out here without its waiting, because the checks that follow
  // must run before the event loop has had a turn to build the sections.
  c().notifier(selectedPeriodProvider).set(Period::thisMonth);
  screen = new DashboardScreen(c(), &window);
  screen->resize(window.size());
  screen->show();
  EXPECT_EQ(screen->shownState(), 2);
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), "+6.5R");
  // Null sections are part of the contract at this point: the accessors return nullptr until the
  // section has been built.
  EXPECT_TRUE(screen->buildingSections());
  EXPECT_EQ(screen->calendarSection(), nullptr);
  EXPECT_EQ(screen->performanceBySymbol(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->buildingSections(); }, 5000));
  test::settle();
  for (QWidget* section : {static_cast<QWidget*>(screen->calendarSection()),
                           static_cast<QWidget*>(screen->miniEquityCurve()),
                           static_cast<QWidget*>(screen->performanceByDay()),
                           static_cast<QWidget*>(screen->performanceBySymbol())}) {
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isVisibleTo(screen));
  }
  // A second calendar on the same container serves as the reference, so the test need not spell
  // out the texts. The check that its total is not empty keeps two blank calendars from passing as
  // equal.
  DashboardCalendarSection calendar(c());
  EXPECT_FALSE(calendar.totalText().text.empty());
  EXPECT_EQ(screen->calendarSection()->totalText().text, calendar.totalText().text);
  EXPECT_EQ(screen->calendarSection()->titleText(), calendar.titleText());
  PerformanceBySymbol symbols(c());
  ASSERT_TRUE(symbols.showsChart());
  ASSERT_TRUE(screen->performanceBySymbol()->showsChart());
  const auto& shown = screen->performanceBySymbol()->chart()->renderer().bars();
  const auto& alone = symbols.chart()->renderer().bars();
  // Must stop the test on a mismatch, since the loop indexes both lists by the size of the first.
  ASSERT_EQ(shown.size(), alone.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].label, alone[i].label);
    EXPECT_EQ(shown[i].tooltip, alone[i].tooltip);
  }
  grab("dashboard_sections_filled");
}

// A large sheet's calendar days are worked out on a worker: the calendar's place stays empty
// until they land, and the calendar then shows what one made with them at hand does.
TEST_F(DashboardScreenTest, ALargeSheetsCalendarWaitsInItsPlaceForTheWorkersDays) {
  // With the limit at one trade, the ten trades of addMonth are enough to send the calendar's days
  // to a worker.
  extraOverrides.push_back(calendarInlineTradesProvider.overrideWithValue(size_t(1)));
  allColumns();
  addMonth();
  c().notifier(selectedPeriodProvider).set(Period::thisMonth);
  // Both providers are listened to before any screen exists, so that the wait below has live
  // values to look at. The subscriptions stay until the test ends.
  Subscription stats = c().listen(dashboardStatsStreamProvider, [](const auto&) {});
  Subscription trades = c().listen(domainTradeStatsProvider, [](const auto&) {});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return c().read(domainTradeStatsProvider)->size() > 1 && c().read(dashboardStatsStreamProvider).value;
      },
      5000));
  // Worked out here directly from the same trades and time zone, as the result the worker has to
  // match.
  const auto days = StatisticsEngine::computeCalendarData(*c().read(domainTradeStatsProvider),
                                                          c().read(userTimezoneProvider));
  {
    // Keeps the worker pool busy for the length of this block, so the days cannot land while the
    // page is checked. The hold has to end before the wait that follows, or the sections would
    // never finish.
    test::WorkerPoolHold hold;
    screen = new DashboardScreen(c(), &window);
    screen->resize(window.size());
    screen->show();
    QTest::qWait(300);  // every turn of sections made on the UI thread has been taken by now
    test::settle();
    EXPECT_EQ(screen->shownState(), 2);
    // The page counts as shown and yet still building: the missing days hold back the calendar,
    // not the headline cards.
    EXPECT_EQ(screen->calendarSection(), nullptr);
    EXPECT_TRUE(screen->buildingSections());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->buildingSections(); }, 5000));
  test::settle();
  ASSERT_NE(screen->calendarSection(), nullptr);
  EXPECT_EQ(c().read(calendarAllDaysProvider), days);
  DashboardCalendarSection calendar(c());
  EXPECT_FALSE(calendar.totalText().text.empty());
  EXPECT_EQ(screen->calendarSection()->totalText().text, calendar.totalText().text);
  EXPECT_EQ(screen->calendarSection()->titleText(), calendar.titleText());
  // Putting it under the same window at the same size makes the two pictures comparable pixel by
  // pixel. It is a local object, destroyed before the window member, so the parent never gets to
  // delete it.
  calendar.setParent(&window);
  calendar.setGeometry(screen->calendarSection()->geometry());
  calendar.show();
  test::settle();
  EXPECT_EQ(screen->calendarSection()->grab().toImage(), calendar.grab().toImage());
}

// The total reads the decimal sum of the amounts to the cent (0.70 + 0.10 is
// 0.7999999999999999 in doubles); at 1280 × 800 the mini curve of large values keeps its
// axis labels apart.
TEST_F(DashboardScreenTest, TotalsToTheCentAndTheMiniCurveOfLargeValues) {
  allColumns();
  // The first four amounts cancel out and the last two leave 0.80. The sign of each amount also
  // picks its result, take or stop.
  const double pnl[] = {0.70, 0.10, -0.70, -0.10, 0.70, 0.10};
  conn().transaction([&] {
    for (int i = 0; i < 6; ++i)
      add({"c" + std::to_string(i), at(2026, 5, 4 + i, 10), pnl[i] > 0 ? "take" : "stop", pnl[i], pnl[i] / 100,
           std::string("USD"), "ES", "live", false, at(2026, 5, 4 + i, 11)});
  });
  // Set before opening, so the cards start out in money.
  c().notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  window.resize(1280, 800);
  open();
  screen->resize(1280, 800);
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), "+$0.80");

  // Written while the page is open, so the new total has to arrive through the providers. 0.80 -
  // 350,700 - 79,749,300.80 is exactly -80,100,000.00.
  conn().transaction([&] {
    add({"big1", at(2026, 5, 11, 10), "stop", -350'700, -3, std::string("USD"), "ES", "live", false, at(2026, 5, 11, 11)});
    add({"big2", at(2026, 5, 12, 10), "stop", -79'749'300.80, -5, std::string("USD"), "NQ", "live", false,
         at(2026, 5, 12, 11)});
  });
  test::settle();
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), "-$80,100,000.00");
  auto* scroll = screen->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // Scrolls the curve into view first, because the picture holds just the visible part of the
  // page.
  scroll->ensureWidgetVisible(screen->miniEquityCurve(), 0, 0);
  grab("dashboard_large_values");
}

TEST_F(DashboardScreenTest, DataInRAndInMoney) {
  allColumns();
  addMonth();
  open();
  EXPECT_TRUE(screen->shareButton()->isVisibleTo(screen));
  EXPECT_EQ(screen->shareButton()->toolTip(), "Share Stats");
  EXPECT_EQ(card(MetricCardKind::total)->titleLabel()->text(), "Total Risk");
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), "+6.5R");
  EXPECT_EQ(card(MetricCardKind::winRate)->valueLabel()->text(), "75%");
  EXPECT_EQ(screen->metricCards()->winRateGauge()->countTexts(), (QStringList{"6", "2", "2"}));
  // The fractions are taken over the full ten trades, 6, 2 and 2 of 10, so the win arc is 0.6
  // although the card reads 75%, which leaves the break-evens out.
  EXPECT_EQ(screen->metricCards()->winRateGauge()->painter()->fractions(), (GaugeFractions{0.6, 0.2, 0.2}));
  EXPECT_EQ(card(MetricCardKind::profitFactor)->valueLabel()->text(), "4.25");
  grab("dashboard_r");

  // A real click on the toggle has to reach the provider as well as the cards; the same trades
  // then read 6.5 × 200 = 1300.
  QTest::mouseClick(screen->metricModeToggle()->segment(MetricMode::pnl), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(c().read(dashboardMetricModeProvider), MetricMode::pnl);
  EXPECT_EQ(card(MetricCardKind::total)->titleLabel()->text(), "Total PnL");
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), "+$1,300.00");
  grab("dashboard_money");

  // A period without trades keeps the share button: it counts the stream's rows.
  c().notifier(selectedPeriodProvider).set(Period::lastMonth);
  test::settle();
  EXPECT_TRUE(screen->shareButton()->isVisibleTo(screen));
  // The dash stands for no trades in the period, and the cards follow the period although the
  // share button does not.
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), QStringLiteral("\u2014"));
}

TEST_F(DashboardScreenTest, CurrencyAndContextFiltersShareTheTradesTableHolders) {
  allColumns();
  addMonth("USD", "u");
  addMonth("EUR", "e");
  open();
  // The filter shows once the trades hold two currencies; its items are sorted by code after the
  // entry for all.
  ASSERT_TRUE(screen->currencyFilter()->isVisibleTo(screen));
  EXPECT_EQ(labelsOf(screen->currencyFilter()->currentItems()), (QStringList{"All currencies", "EUR", "USD"}));
  EXPECT_EQ(screen->currencyFilter()->valueText(), "All");
  EXPECT_TRUE(screen->currencyFilter()->currentItems()[0].selected);
  EXPECT_EQ(screen->currencyFilter()->currentItems()[0].value.toString(), "__all__");
  // R values of both currencies can be added, 6.5 + 6.5, where money amounts cannot.
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), "+13R");
  const size_t before = c().read(displayTradesProvider).size();
  EXPECT_EQ(before, 20u);

  // Choosing narrows the trades table's own list from 20 to 10, as both screens read one
  // selection.
  screen->currencyFilter()->choose(QStringLiteral("EUR"));
  test::settle();
  EXPECT_EQ(screen->currencyFilter()->valueText(), "EUR");
  EXPECT_TRUE(screen->currencyFilter()->currentItems()[1].selected);
  EXPECT_EQ(c().read(displayTradesProvider).size(), 10u);
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), "+6.5R");
  screen->currencyFilter()->choose(QStringLiteral("__all__"));
  test::settle();
  // The "__all__" value exists just in the menu: the provider stores an empty selection for it.
  EXPECT_TRUE(c().read(selectedCurrencyProvider).empty());

  // In money display two currencies without a choice read "--".
  c().notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  test::settle();
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), "--");

  // Two contexts chosen on the trades screen: "All", and every context counts.
  add({"bt", at(2026, 5, 12, 10), "take", 100, 1, "USD", "ES", "backtest"});
  c().notifier(selectedContextProvider).set({db::TradeContext::live, db::TradeContext::backtest});
  test::settle();
  EXPECT_EQ(screen->contextFilter()->valueText(), "All");
  EXPECT_TRUE(screen->contextFilter()->currentItems()[0].selected);
  // Ten USD, ten EUR and the one backtest trade.
  EXPECT_EQ(c().read(domainTradeStatsProvider)->size(), 21u);
  // Choosing here replaces the whole set of two contexts with a single one.
  screen->contextFilter()->choose(QStringLiteral("backtest"));
  test::settle();
  EXPECT_EQ(screen->contextFilter()->valueText(), "Backtest");
  EXPECT_EQ(c().read(selectedContextProvider), (ContextSet{db::TradeContext::backtest}));
  EXPECT_EQ(labelsOf(screen->contextFilter()->currentItems()),
            (QStringList{"All", "Live", "Backtest", "Demo", "Paper"}));
  screen->contextFilter()->choose(QStringLiteral("all"));
  test::settle();
  // As with currencies, "all" is stored as an empty set, not as a set of the four contexts.
  EXPECT_TRUE(c().read(selectedContextProvider).empty());
}

TEST_F(DashboardScreenTest, CardsNameMissingColumnsAndShowTheWinsOnlyState) {
  // The Net PnL column is left out on purpose, while the rows still carry money amounts. In R
  // display no card needs that column, so the first half shows plain values.
  addColumn("r", "NET_RISK_RESULT", "number", 0);
  addColumn("res", "TRADE_RESULT", "dropdown", 1);
  add({"a", at(2026, 5, 4, 10), "take", 100, 1, "USD"});
  add({"b", at(2026, 5, 5, 10), "take", 200, 2, "USD"});
  open();
  EXPECT_EQ(card(MetricCardKind::total)->valueLabel()->text(), "+3R");
  EXPECT_EQ(card(MetricCardKind::profitFactor)->valueLabel()->text(), QStringLiteral("\u221e"));
  // With no losses there is nothing to divide by: the value reads infinity and the ring is filled
  // entirely by wins.
  const auto& ring = *screen->metricCards()->profitFactorRing()->painter();
  EXPECT_TRUE(ring.hasData());
  EXPECT_EQ(ring.winFraction(), 1.0);
  EXPECT_EQ(card(MetricCardKind::avgWinLoss)->valueLabel()->text(), QStringLiteral("\u2014"));
  // The average win here is (1 + 2) / 2 = 1.5 and there is no average loss, so the bar is drawn as
  // one piece.
  EXPECT_EQ(avgWinLossPieces(1.5, 0, 96, 8).size(), 1u);
  grabCards("dashboard_cards_wins_only");

  // Money display on a sheet without a Net PnL column.
  c().notifier(dashboardMetricModeProvider).set(MetricMode::pnl);
  test::settle();
  for (auto kind : {MetricCardKind::total, MetricCardKind::profitFactor, MetricCardKind::avgWinLoss}) {
    auto* row = card(kind)->missingRow();
    // The row exists only on a card that lacks a column, so the pointer is checked before it is
    // used.
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisibleTo(screen));
    EXPECT_EQ(row->labels(), QStringList{"Net PnL"});
    EXPECT_FALSE(card(kind)->valueLabel()->isVisibleTo(screen));
  }
  EXPECT_FALSE(screen->metricCards()->profitFactorRing()->isVisibleTo(screen));
  // The win rate depends on the Result column, which this sheet has, so its card and gauge stay as
  // they were in money display too.
  EXPECT_EQ(card(MetricCardKind::winRate)->missingRow(), nullptr);
  EXPECT_TRUE(screen->metricCards()->winRateGauge()->isVisibleTo(screen));
  grabCards("dashboard_cards_missing_columns");
}

// In a 1024 x 700 window the page gets 804 px beside the expanded sidebar: with the range
// "All" and two currencies (the widest header) nothing runs past its right edge and the
// column never scrolls sideways.
TEST_F(DashboardScreenTest, AtTheNarrowestWindowNothingRunsPastTheRightEdge) {
  allColumns();
  addMonth("USD", "u");
  addMonth("EUR", "e");
  // The size has to be set before open(), which gives the screen the window's size and lets the
  // sections be built at that width.
  window.resize(804, 700);
  open(Period::allTime);
  screen->resize(804, 700);
  test::settle();
  grab("dashboard_1024x700_all");
  auto* scroll = screen->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // A maximum of 0 means the scroll area has no sideways range left, so its content fits the
  // width.
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
  for (QWidget* w : {static_cast<QWidget*>(screen->periodDropdown()), static_cast<QWidget*>(screen->currencyFilter()),
                     static_cast<QWidget*>(screen->contextFilter()), static_cast<QWidget*>(screen->performanceBySymbol()),
                     static_cast<QWidget*>(screen->metricCards()), static_cast<QWidget*>(screen->calendarSection())}) {
    // The widgets sit at different depths, so their corners are mapped to the screen first.
    // QRect::right() is the last pixel inside, left + width - 1, hence the limit of 803 on a page
    // 804 wide.
    const QRect r(w->mapTo(screen, QPoint(0, 0)), w->size());
    EXPECT_LE(r.right(), screen->width() - 1) << w->metaObject()->className() << " ends at " << r.right();
  }
}

TEST_F(DashboardScreenTest, AStreamErrorReplacesTheContentAndKeepsTheHeader) {
  // The stream is replaced by one that has already failed, so the page opens straight into the
  // error state.
  extraOverrides.push_back(dashboardStatsStreamProvider.overrideWith(
      [](Ref&) { return StreamNotifier<TradeStatsRecords>::failed("disk I/O error"); }));
  open();
  EXPECT_EQ(screen->shownState(), 1);
  EXPECT_EQ(screen->errorLabel()->text(), "Error: disk I/O error");
  EXPECT_FALSE(screen->shareButton()->isVisibleTo(screen));
  EXPECT_TRUE(screen->contextFilter()->isVisibleTo(screen));
  // The filter is not only visible but still works: the choice reaches the provider although the
  // content is replaced by the error.
  screen->contextFilter()->choose(QStringLiteral("live"));
  EXPECT_EQ(c().read(selectedContextProvider), (ContextSet{db::TradeContext::live}));
}

TEST_F(DashboardScreenTest, TheMentorPromptShowsFromTwentyTradesAndDismissHidesIt) {
  conn().transaction([&] {
    // Twenty rows with ids of their own; the hours run from 9 to 16 and repeat, so several trades
    // share an entry time.
    for (int i = 0; i < 20; ++i) add({"p" + std::to_string(i), at(2026, 5, 1, 9 + i % 8), "take", 10, 0.1, "USD"});
  });
  open();
  auto* banner = screen->mentorBanner();
  ASSERT_TRUE(banner->isVisibleTo(screen));
  grab("dashboard_mentor_prompt");

  // "Enter Code": the invite dialog asks for a code, and without a mentor service a code
  // is refused as not signed in and the dialog stays open.
  QTest::mouseClick(banner->enterCodeButton(), Qt::LeftButton);
  test::settle();
  // The dialog is a child of the window and is destroyed after it closes. The QPointer turns null
  // at that moment, which the later checks rely on; a plain pointer would dangle.
  QPointer<AcceptInviteDialog> dialog = window.findChild<AcceptInviteDialog*>();
  ASSERT_NE(dialog, nullptr);
  // Pressing connect on an empty field is answered with a message in the dialog.
  QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(dialog->errorLabel()->text(), "Please enter an invite code");
  QTest::qWait(220);  // the opening fade
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/accept_invite_dialog.png"));
  QTest::keyClicks(dialog->codeField(), "  ABC123 ");
  // Return in the field submits just as the button does. The different message shows that the
  // typed code got past the check for an empty one.
  QTest::keyClick(dialog->codeField(), Qt::Key_Return);
  test::settle();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_EQ(dialog->errorLabel()->text(), "Not authenticated");
  auto* cancel = dialog->findChild<SecondaryButton*>();
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  test::settle();
  // Closing takes a while, so the test waits for the dialog to be gone instead of checking at
  // once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
  // Cancelling the dialog does not count as dismissing the prompt.
  EXPECT_TRUE(banner->isVisibleTo(screen));

  QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(banner->isVisibleTo(screen));
  // The dismissal is also written to the preferences, not just applied to the open page.
  EXPECT_EQ(prefs->getBool(kMentorPromptDismissedKey), true);
}

}  // namespace
}  // namespace vp::state_tests
