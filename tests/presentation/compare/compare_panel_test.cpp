/*
 * Drives the compare panel as a user would, by tapping tabs, typing counts and picking date
 * ranges, and checks the configuration this leaves in the ProviderContainer. Changes also go the
 * other way: a configuration set on the container must show up in the field, the pills and the
 * table labels. Each action is followed by test::settle() before anything is read. The fixture
 * owns container and window, and the window owns the panel, so the window has to go before the
 * container. Several tests also save pictures of the widgets.
 */
#include "presentation/screens/compare/compare_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/compare/compare_equity_overlay.h"
#include "presentation/screens/time_analysis/widgets/data_placeholder.h"
#include "presentation/widgets/dual_calendar_popover.h"
#include "presentation/widgets/labeled_dropdown.h"
#include "presentation/widgets/primary_button.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Entry days run through 1 to 20 March and then start again, so trades 0 and 20 share a day.
// Result and money follow from r, and odd indices are long.
TradeStats trade(int i, double r) {
  TradeStats t;
  t.tradeId = "t" + std::to_string(100 + i);
  t.entryTime = at(2025, 3, 1 + i % 20, 10);
  t.entryDate = at(2025, 3, 1 + i % 20);
  t.exitTime = *t.entryTime + 3600000;
  t.rValueNet = r;
  t.pnlNet = r * 100;
  t.tradeResult = r > 0 ? "take" : "stop";
  t.direction = i % 2 ? "Long" : "Short";
  return t;
}

// Each third trade, starting with the first, loses 1R; the others win between 1.1R and 1.5R. Of 30
// trades, 10 are losses.
TradeStatsListPtr trades(int n) {
  TradeStatsList list;
  for (int i = 0; i < n; ++i) list.push_back(trade(i, (i % 3 == 0) ? -1.0 : 1.5 - 0.1 * (i % 5)));
  return std::make_shared<const TradeStatsList>(list);
}

class ComparePanelTest : public ::testing::Test {
 protected:
  // The time zone and the animation switch are not part of the fixture's own state and would carry
  // over into later tests, so TearDown puts both back.
  void SetUp() override {
    setLocalZoneForTesting(newYork());
    charts::setChartAnimationsEnabled(false);
    make(trades(30), {"NET_RISK_RESULT", "PNL_NET", "TRADE_RESULT"});
  }
  // The popover is closed first, while its window still exists. The window then takes the panel
  // with it before the container goes, because the panel works on a reference to that container.
  void TearDown() override {
    DualCalendarPopover::dismiss();
    window.reset();
    container.reset();
    test::settle();
    charts::setChartAnimationsEnabled(true);
    setLocalZoneForTesting(nullptr);
  }
  void make(TradeStatsListPtr list, std::set<std::string> columns) {
    // The old window holds a panel that refers to the old container, so it must be gone before the
    // container is replaced.
    window.reset();
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        domainTradeStatsProvider.overrideWithValue(list),
        timeAnalysisColumnsProvider.overrideWithValue(columns),
        activeCurrencySymbolProvider.overrideWithValue(std::optional<std::string>("USD")),
    });
    window = std::make_unique<QWidget>();
    window->resize(1200, 560);
    window->setAutoFillBackground(true);
    {
      QPalette pal = window->palette();
      pal.setColor(QPalette::Window, QColor("#0C0C0E"));
      window->setPalette(pal);
    }
    panel = new CompareUnifiedPanel(*container, window.get());
    panel->setGeometry(16, 16, 1168, 260);
    window->show();
    // Focus events reach a widget only in an active window, and the count field commits on losing
    // focus, so the tests wait for activation here.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    test::settle();
  }
  const CompareConfig& config() { return container->read(compareConfigProvider); }
  void set(CompareConfig c) {
    container->notifier(compareConfigProvider).set(std::move(c));
    test::settle();
  }
  // Replaces the whole text of the count field and commits it in one of two ways, by Return or by
  // leaving the field. The old text is removed with its own key press, so that an empty string can
  // be tested as input too.
  void type(const QString& text, bool enter) {
    QLineEdit* f = panel->countFilter()->field();
    f->setFocus();
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(f, text);
    if (enter)
      QTest::keyClick(f, Qt::Key_Return);
    else
      f->clearFocus();
    test::settle();
  }
  void grab(QWidget* w, const char* name) { EXPECT_TRUE(w->grab().save(test::screensDir() + "/" + name + ".png")); }

  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  CompareUnifiedPanel* panel = nullptr;
};

TEST(ComparePanelTexts, DatesAndCounts) {
  setLocalZoneForTesting(newYork());
  EXPECT_EQ(_fmt(at(2025, 3, 5, 13)), "05 Mar 2025");
  // The last millisecond of the year in New York is already 1 January in UTC, so this passes only
  // if the date is formatted in the local zone.
  EXPECT_EQ(_fmt(at(2024, 12, 31, 23, 59, 59, 999)), "31 Dec 2024");
  // This test runs without the fixture and has to reset the zone itself.
  setLocalZoneForTesting(nullptr);
  struct Case {
    const char* text;
    int64_t max;
    std::optional<int64_t> value;
  } cases[] = {
      {"5", 30, 5},       {"30", 30, 30},  {"45", 30, std::nullopt},   {"0", 30, std::nullopt},
      {"", 30, std::nullopt}, {"999", 999, 999}, {"1000", 999, std::nullopt}, {"12a", 999, std::nullopt},
      {"1234567890123456789012345", 999, std::nullopt}, {"-3", 999, std::nullopt},
  };
  // Accepted are whole numbers from 1 to max. Anything else gives no value and is not clamped: 45
  // with a maximum of 30 is refused, not cut to 30. The 25-digit text is larger than an int64_t
  // can hold and must be refused as well.
  for (const auto& k : cases) EXPECT_EQ(parseCount(k.text, k.max), k.value) << k.text;
}

TEST_F(ComparePanelTest, TabsWriteTheirStartingConfiguration) {
  EXPECT_TRUE(panel->tab(CompareMode::period)->selected());
  ASSERT_NE(panel->periodDropdown(), nullptr);
  grab(panel, "compare_panel_period");
  set(CompareTradesConfig{50});
  // The configuration is already one for trades, with a count of 50. The tap still writes the
  // starting count of 20, so a tab does not keep an earlier count.
  panel->tab(CompareMode::trades)->tap();
  test::settle();
  EXPECT_EQ(config(), CompareConfig(CompareTradesConfig{20}));
  EXPECT_EQ(panel->countFilter()->field()->text(), "20");
  EXPECT_TRUE(panel->tab(CompareMode::trades)->selected());
  EXPECT_FALSE(panel->tab(CompareMode::period)->selected());
  grab(panel, "compare_panel_trades");
  panel->tab(CompareMode::tradingDays)->tap();
  test::settle();
  EXPECT_EQ(config(), CompareConfig(CompareTradingDaysConfig{5}));
  // The limit changes with the tab: 30 for trading days, while the trades tab takes up to 999.
  EXPECT_EQ(panel->countFilter()->maximum(), 30);
  grab(panel, "compare_panel_trading_days");
  panel->tab(CompareMode::custom)->tap();
  test::settle();
  EXPECT_EQ(config(), CompareConfig(CompareCustomConfig{}));
  EXPECT_EQ(panel->rangePill(1)->text(), "From – To");
  grab(panel, "compare_panel_custom");
  panel->tab(CompareMode::period)->tap();
  test::settle();
  EXPECT_EQ(config(), CompareConfig(ComparePeriodConfig{Period::thisMonth}));
  EXPECT_EQ(panel->table()->rowLabel(0), "This Month");
  EXPECT_EQ(panel->table()->rowLabel(1), "Last Month");
}

// The cases build on each other: refused input must bring back the last accepted count, which is 5
// until "12" is committed. Both ways of committing are tried with good and with bad input.
TEST_F(ComparePanelTest, CountFieldCommitsOnlyValidChanges) {
  panel->tab(CompareMode::tradingDays)->tap();
  test::settle();
  struct Case {
    const char* typed;
    bool enter;
    int64_t written;  // the days in the configuration afterwards
    const char* shown;
  } cases[] = {
      {"45", true, 5, "5"},  {"0", false, 5, "5"},  {"", false, 5, "5"},
      {"12", true, 12, "12"}, {"30", false, 30, "30"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    type(k.typed, k.enter);
    EXPECT_EQ(config(), CompareConfig(CompareTradingDaysConfig{k.written}));
    EXPECT_EQ(panel->countFilter()->field()->text(), k.shown);
  }
  panel->tab(CompareMode::trades)->tap();
  test::settle();
  // The same field now takes 999, far above the 30 of the trading days tab; 1000 is one too many
  // and the text falls back to 999.
  type("999", true);
  EXPECT_EQ(config(), CompareConfig(CompareTradesConfig{999}));
  type("1000", true);
  EXPECT_EQ(config(), CompareConfig(CompareTradesConfig{999}));
  EXPECT_EQ(panel->countFilter()->field()->text(), "999");
  EXPECT_EQ(panel->table()->rowLabel(1), "Prev 999 trades");
}

TEST_F(ComparePanelTest, SameValueWritesNothingAndAFocusedFieldKeepsItsText) {
  panel->tab(CompareMode::trades)->tap();
  test::settle();
  int writes = 0;
  auto sub = container->listen(compareConfigProvider, [&](const CompareConfig&) { ++writes; });
  // 20 is what the tab has just written, so committing it again must not notify the listener.
  type("20", true);
  EXPECT_EQ(writes, 0);

  QLineEdit* f = panel->countFilter()->field();
  f->setFocus();
  f->selectAll();
  QTest::keyClicks(f, "77");
  set(CompareTradesConfig{40});  // from elsewhere, while typing
  // The count of 40 set from outside must not overwrite what is being typed. Once the focus has
  // left, the field follows the configuration again, as the 33 at the end shows.
  EXPECT_EQ(f->text(), "77");
  f->clearFocus();  // leaving commits what was typed
  test::settle();
  EXPECT_EQ(config(), CompareConfig(CompareTradesConfig{77}));
  set(CompareTradesConfig{33});
  EXPECT_EQ(f->text(), "33");
}

TEST_F(ComparePanelTest, RangePillsKeepTheOtherRange) {
  panel->tab(CompareMode::custom)->tap();
  test::settle();
  panel->rangePill(2)->tap();
  test::settle();
  ASSERT_TRUE(DualCalendarPopover::isOpen());
  auto* body = DualCalendarPopover::body();
  // The first click sets the start of the range and the second its end; the configuration is read
  // after OK.
  body->clickDay(QDate(2025, 3, 1));
  body->clickDay(QDate(2025, 3, 15));
  grab(window.get(), "compare_panel_range_picker");
  QTest::mouseClick(body->okButton(), Qt::LeftButton);
  test::settle();
  const auto* c = std::get_if<CompareCustomConfig>(&config());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->range1, std::nullopt);
  ASSERT_TRUE(c->range2.has_value());
  EXPECT_EQ(panel->rangePill(2)->text(), "01 Mar 2025 – 15 Mar 2025");
  EXPECT_EQ(panel->rangePill(1)->text(), "From – To");
  // Slice 1 is then the whole list.
  EXPECT_EQ(container->read(compareTrades1Provider)->size(), 30u);
  // Trades 0 to 19 fall on the days 1 to 20, 15 of them within the range. Trades 20 to 29 fall on
  // the days 1 to 10, all within it, which makes 25.
  EXPECT_EQ(container->read(compareTrades2Provider)->size(), 25u);
  grab(panel, "compare_panel_custom_range");
}

TEST_F(ComparePanelTest, TableAndOverlayPicture) {
  set(CompareTradesConfig{12});
  // The window owns the overlay. As a child added to a window already on screen it stays hidden
  // until show() is called.
  auto* overlay = new CompareEquityOverlay(*container, window.get());
  overlay->setGeometry(16, 290, 1168, 400);
  window->resize(1200, 720);
  overlay->show();
  test::settle();
  EXPECT_TRUE(overlay->placeholder()->hasData());
  EXPECT_EQ(overlay->legend(1)->label(), "Last 12 trades");
  EXPECT_EQ(panel->table()->columns().size(), 12u);
  grab(window.get(), "compare_panel_table_overlay");
  container->notifier(compareMetricModeProvider).set(MetricMode::pnl);
  test::settle();
  // The third column changes its label with the metric mode, with no new configuration written.
  EXPECT_EQ(panel->table()->columns()[2].label, "Total PnL");
  EXPECT_EQ(overlay->unitLabel()->text(), "$");
  grab(window.get(), "compare_panel_table_overlay_money");
}

}  // namespace
}  // namespace vp::state_tests
