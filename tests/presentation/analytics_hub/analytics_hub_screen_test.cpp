#include "presentation/screens/analytics_hub/analytics_hub_screen.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/analytics_hub/hub_empty_state.h"
#include "presentation/screens/time_analysis/guide_panel.h"
#include "presentation/screens/time_analysis/time_analysis_content.h"
#include "presentation/screens/analytics_hub/hyper_edge_view.h"
#include "presentation/screens/analytics_hub/widgets/full_report/full_report_content.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/psyche_compare_provider.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

class AnalyticsHubTest : public TradeStatsRowsTest {
 protected:
  void TearDown() override {
    delete window;
    test::settle();
    TradeStatsRowsTest::TearDown();
  }
  AnalyticsHubScreen* open() {
    window = new QWidget;
    window->resize(1100, 800);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    hub = new AnalyticsHubScreen(c(), window);
    layout->addWidget(hub);
    dialog = std::make_shared<ScriptedSaveFileDialog>(std::nullopt);
    hub->setSaveFileDialog(dialog);
    hub->setTzPicker([this](QWidget* anchor, std::optional<std::string> current,
                            std::vector<TimezonePickerLeading> leading, std::function<void(std::optional<std::string>)> done) {
      pickerAnchor = anchor;
      pickerCurrent = current;
      pickerLeading = leading;
      done(pickerAnswer);
    });
    window->show();
    test::settle();
    return hub;
  }
  void addTrades(int n, int64_t from) {
    conn().transaction([&] {
      for (int i = 0; i < n; ++i)
        add({"t" + std::to_string(i), from + i * 3'600'000LL, i % 3 ? "take" : "stop", i % 3 ? 200.0 : -100.0,
             i % 3 ? 2.0 : -1.0, std::nullopt, i % 2 ? "ES" : "NQ"});
    });
    test::settle();
  }
  template <class W>
  W* bodyOf() {
    test::settle();
    if (auto* w = dynamic_cast<W*>(hub->body())) return w;
    for (auto* child : hub->body()->findChildren<QWidget*>())
      if (auto* w = dynamic_cast<W*>(child)) return w;
    return nullptr;
  }
  QStringList snackTexts() {
    QStringList texts;
    for (auto* bar : window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) texts << bar->text();
    return texts;
  }
  void grab(const QString& name) {
    test::settle();
    EXPECT_TRUE(window->grab().save(test::screensDir() + "/analytics_hub_" + name + ".png"));
  }

  QWidget* window = nullptr;
  AnalyticsHubScreen* hub = nullptr;
  std::shared_ptr<ScriptedSaveFileDialog> dialog;
  QWidget* pickerAnchor = nullptr;
  std::optional<std::string> pickerCurrent;
  std::vector<TimezonePickerLeading> pickerLeading;
  std::optional<std::string> pickerAnswer;
};

TEST(AnalyticsHubTexts, LabelsOfTabsZonesAndPeriods) {
  EXPECT_EQ(toString(_HubTab::fullReport), "_HubTab.fullReport");
  EXPECT_EQ(hubTabLabel(_HubTab::psyche), "Psyche Profile");
  struct Zone {
    TimeAnalysisTzMode mode;
    const char *zone, *label;
  };
  for (const Zone& z : {Zone{TimeAnalysisTzMode::local, "Europe/Berlin", "Local"},
                        Zone{TimeAnalysisTzMode::utc, "Europe/Berlin", "UTC"},
                        Zone{TimeAnalysisTzMode::custom, "America/New_York", "New York"},
                        Zone{TimeAnalysisTzMode::custom, "America/Argentina/Buenos_Aires", "Buenos Aires"},
                        Zone{TimeAnalysisTzMode::custom, "Mars/Olympus_Mons", "Olympus Mons"},
                        Zone{TimeAnalysisTzMode::custom, "UTC", "UTC"}})
    EXPECT_EQ(tzSelectorLabel(z.mode, z.zone), z.label) << z.zone;
  const std::pair<Period, const char*> periods[] = {
      {Period::today, "today"},        {Period::thisWeek, "week"},          {Period::thisMonth, "month"},
      {Period::thisQuarter, "quarter"}, {Period::thisYear, "year"},          {Period::lastMonth, "last_month"},
      {Period::lastQuarter, "last_quarter"}, {Period::allTime, "all_time"}, {Period::custom, "custom"},
      {Period::lastNTrades, "last_n_trades"}};
  for (const auto& [p, label] : periods) EXPECT_EQ(exportPeriodLabel(p), label);
}

TEST_F(AnalyticsHubTest, AFreshHubOpensOnTimeAnalysisAndTheGuideFollowsItsToggle) {
  open();
  EXPECT_EQ(hub->activeTab(), _HubTab::timeAnalysis);
  EXPECT_FALSE(hub->guideOn());
  EXPECT_NE(hub->trailing()->findChild<MetricModeToggle*>(), nullptr);
  ASSERT_NE(hub->guideToggle(), nullptr);
  EXPECT_EQ(hub->guideToggle()->text(), "Guide Mode");
  ASSERT_NE(hub->tzButton(), nullptr);
  EXPECT_EQ(hub->tzButton()->text(), "Local");
  // No trades on the sheet: the empty state, and the guide in its place when on.
  auto* empty = bodyOf<HubEmptyState>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->title(), "No data for time analysis");
  hub->guideToggle()->tap();
  EXPECT_TRUE(hub->guideOn());
  EXPECT_TRUE(hub->guideToggle()->on());
  EXPECT_NE(bodyOf<GuidePanel>(), nullptr);
  EXPECT_EQ(bodyOf<HubEmptyState>(), nullptr);
  hub->guideToggle()->tap();
  ASSERT_NE(bodyOf<HubEmptyState>(), nullptr);
  // The guide flag and the tab are the page's: they stay while it is hidden and shown again.
  hub->guideToggle()->tap();
  hub->selectTab(_HubTab::compare);
  window->hide();
  window->show();
  EXPECT_EQ(hub->activeTab(), _HubTab::compare);
  EXPECT_TRUE(hub->guideOn());
}

TEST_F(AnalyticsHubTest, TheZonePickerWritesTheZoneBeforeTheModeAndADismissChangesNothing) {
  open();
  std::vector<std::pair<TimeAnalysisTzMode, std::string>> writes;
  Subscription sub = c().listen(timeAnalysisTzModeProvider, [&](TimeAnalysisTzMode m) {
    writes.emplace_back(m, c().read(timeAnalysisCustomTzProvider));
  });
  pickerAnswer = "Europe/Berlin";
  hub->openTzMenu();
  EXPECT_EQ(pickerAnchor, hub->tzButton());
  EXPECT_EQ(pickerCurrent, "local");
  EXPECT_EQ(pickerLeading, (std::vector<TimezonePickerLeading>{{"local", "Local Time", "Device time"},
                                                               {"utc", "UTC", "Coordinated Universal Time"}}));
  EXPECT_EQ(c().read(timeAnalysisTzModeProvider), TimeAnalysisTzMode::custom);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].second, "Europe/Berlin");  // the zone was there when the mode changed
  EXPECT_EQ(hub->tzButton()->text(), "Berlin");

  pickerAnswer = std::nullopt;
  hub->openTzMenu();
  EXPECT_EQ(pickerCurrent, "Europe/Berlin");
  EXPECT_EQ(c().read(timeAnalysisTzModeProvider), TimeAnalysisTzMode::custom);
  EXPECT_EQ(hub->tzButton()->text(), "Berlin");

  pickerAnswer = "utc";
  hub->openTzMenu();
  EXPECT_EQ(c().read(timeAnalysisTzModeProvider), TimeAnalysisTzMode::utc);
  EXPECT_EQ(c().read(timeAnalysisCustomTzProvider), "Europe/Berlin");
  EXPECT_EQ(hub->tzButton()->text(), "UTC");

  pickerAnswer = "Not/A_Zone";  // stored as given; the converter deals with it
  hub->openTzMenu();
  EXPECT_EQ(hub->tzButton()->text(), "A Zone");
  grab("time_analysis");
}

TEST_F(AnalyticsHubTest, TheExportReadsThePeriodsTradesAndNamesThePeriod) {
  addTrades(6, at(2026, 4, 1, 10));  // April; "today" is in May
  open();
  hub->selectTab(_HubTab::fullReport);
  ASSERT_NE(hub->exportButton(), nullptr);
  EXPECT_EQ(hub->exportButton()->text(), "CSV");
  hub->exportButton()->tap();
  EXPECT_TRUE(dialog->requests.empty());
  EXPECT_TRUE(snackTexts().contains("No trades in current period to export"));
  // The period holds none, the sheet does: the report with dashes, not the empty state.
  EXPECT_NE(bodyOf<FullReportContent>(), nullptr);
  EXPECT_EQ(bodyOf<HubEmptyState>(), nullptr);

  c().notifier(selectedPeriodProvider).set(Period::lastNTrades);
  test::settle();
  hub->exportButton()->tap();
  ASSERT_EQ(dialog->requests.size(), 1u);
  EXPECT_NE(dialog->requests[0].suggestedFileName.find("last_n_trades"), std::string::npos)
      << dialog->requests[0].suggestedFileName;
  grab("full_report");
}

TEST_F(AnalyticsHubTest, EveryTabBuildsItsBodyAndItsControls) {
  addTrades(24, at(2026, 4, 1, 10));
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  open();
  EXPECT_NE(bodyOf<TimeAnalysisContent>(), nullptr);
  grab("time_analysis_data");

  hub->selectTab(_HubTab::distributions);
  auto* title = hub->body()->findChild<QLabel*>(QStringLiteral("distributionTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Risk Distribution");
  c().notifier(distributionMetricModeProvider).set(MetricMode::pnl);
  EXPECT_EQ(title->text(), "PnL Distribution");
  EXPECT_EQ(c().read(compareMetricModeProvider), MetricMode::r);
  grab("distributions");

  hub->selectTab(_HubTab::compare);
  EXPECT_NE(hub->trailing()->findChild<MetricModeToggle*>(), nullptr);
  grab("compare");

  hub->selectTab(_HubTab::hyperEdge);
  EXPECT_FALSE(hub->trailing()->isVisible());
  auto* edges = bodyOf<HyperEdgeView>();
  ASSERT_NE(edges, nullptr);
  QElapsedTimer clock;
  clock.start();
  while (edges->shown() == HyperEdgeView::Shown::loading && clock.elapsed() < 30000) QTest::qWait(10);
  grab("hyper_edge");

  hub->selectTab(_HubTab::fullReport);
  EXPECT_EQ(hub->body()->findChild<HyperEdgeView*>(), nullptr);  // the previous body is gone
  grab("full_report_data");

  hub->selectTab(_HubTab::psyche);
  ASSERT_NE(hub->compareChip(), nullptr);
  EXPECT_EQ(hub->compareChip()->text(), "Compare");
  hub->compareChip()->tap();
  EXPECT_TRUE(c().read(psycheCompareModeProvider));
  EXPECT_EQ(hub->compareChip()->text(), "Exit compare");
  grab("psyche");
  hub->compareChip()->tap();
  EXPECT_FALSE(c().read(psycheCompareModeProvider));
}

}  // namespace
}  // namespace vp::state_tests
