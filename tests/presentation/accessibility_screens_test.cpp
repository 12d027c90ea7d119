// What a screen reader meets on each main screen over a journal with trades: every control
// Tab reaches has a role and a name.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "accessibility_walk.h"
#include "kit_test_support.h"
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"
#include "presentation/screens/calendar/calendar_screen.h"
#include "presentation/screens/connections/connections_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/equity/equity_screen.h"
#include "presentation/screens/mentoring/mentoring_screen.h"
#include "presentation/screens/prop_calc/prop_calc_screen.h"
#include "presentation/screens/research/research_screen.h"
#include "presentation/screens/setups/setups_screen.h"
#include "presentation/screens/time_analysis/time_analysis_content.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

class ScreensAccessibilityTest : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    addColumn("pnl", "PNL_NET", "number", 0);
    addColumn("r", "NET_RISK_RESULT", "number", 1);
    addColumn("res", "TRADE_RESULT", "dropdown", 2);
    const char* results[] = {"take", "stop", "take", "be", "take", "stop"};
    const double r[] = {2, -1, 1.5, 0, 1, -1};
    conn().transaction([&] {
      for (int i = 0; i < 6; ++i)
        add({"t" + std::to_string(i), at(2026, 5, 4 + i, 10 + i), results[i], r[i] * 100, r[i], std::string("USD"),
             i % 2 ? "NQ" : "ES", "live", false, at(2026, 5, 4 + i, 11 + i)});
    });
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
  }
  void TearDown() override {
    window.reset();
    test::settle();
    TradeStatsRowsTest::TearDown();
  }
  // Shows `screen` filling the window and answers its nameless controls.
  QStringList walk(QWidget* screen) {
    window->layout()->addWidget(screen);
    screen->show();
    test::settle();
    // The dashboard's calendar and panels come in turns of their own.
    if (auto* dashboard = qobject_cast<DashboardScreen*>(screen)) {
      (void)QTest::qWaitFor([&] { return !dashboard->buildingSections(); }, 5000);
      test::settle();
    }
    return test::namelessControls(screen);
  }
  std::unique_ptr<QWidget> window;
  std::vector<std::string> locations;
};

TEST_F(ScreensAccessibilityTest, EveryMainScreenNamesEachOfItsControls) {
  auto navigate = [this](const std::string& l) { locations.push_back(l); };
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
  };
  const Case cases[] = {
      {"Dashboard", [&] { return new DashboardScreen(c()); }},
      {"Calendar", [&] { return new CalendarScreen(c()); }},
      {"Equity", [&] { return new EquityScreen(c()); }},
      {"Prop Firm Calculator", [&] { return new PropCalcScreen(c()); }},
      {"Setups", [&] { return new SetupsScreen(c(), navigate); }},
      {"Research", [&] { return new ResearchScreen(c(), navigate); }},
      {"Mentoring", [&] { return new MentoringScreen(c(), "/mentoring", navigate); }},
      {"Connections", [&] { return new ConnectionsScreen(c()); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QWidget* screen = k.make();
    const QStringList nameless = walk(screen);
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join("\n").toStdString();
    delete screen;
    test::settle();
  }
}

// The hub's six tabs: Time Analysis, Distributions, Compare, Hyper Edge, Full Report and
// the Psyche Profile.
TEST_F(ScreensAccessibilityTest, EveryTabOfTheAnalyticsHubNamesEachOfItsControls) {
  auto* hub = new AnalyticsHubScreen(c());
  walk(hub);
  for (_HubTab tab : kHubTabs) {
    SCOPED_TRACE(toString(tab).toStdString());
    hub->selectTab(tab);
    test::settle();
    // Time Analysis makes its views a few a turn: all of them are what a reader meets.
    for (auto* content : hub->findChildren<TimeAnalysisContent*>())
      (void)QTest::qWaitFor([&] { return !content->buildingViews(); }, 5000);
    test::settle();
    const QStringList nameless = test::namelessControls(hub);
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join("\n").toStdString();
  }
}

}  // namespace
}  // namespace vp::state_tests
