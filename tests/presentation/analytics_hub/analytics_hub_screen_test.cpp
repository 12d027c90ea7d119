#include "presentation/screens/analytics_hub/analytics_hub_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QWheelEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <set>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/analytics_hub/hub_empty_state.h"
#include "presentation/screens/time_analysis/guide_panel.h"
#include "presentation/screens/time_analysis/time_analysis_content.h"
#include "presentation/screens/analytics_hub/hyper_edge_view.h"
#include "presentation/screens/analytics_hub/widgets/full_report/full_report_content.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "presentation/screens/analytics_hub/hub_title_strip.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/hyper_edge_provider.h"
#include "state/providers/psyche_compare_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/support/trade_stats_rows_fixture.h"
#include "services/platform/worker_pool.h"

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
  AnalyticsHubScreen* open(int width = 1100) {
    window = new QWidget;
    window->resize(width, 800);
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

// Whether a tab's title lies wholly inside the strip and under no arrow.
bool titleInView(AnalyticsHubScreen* hub, _HubTab tab) {
  HubTitleStrip* strip = hub->titleStrip();
  QWidget* title = hub->tabTitle(tab);
  const QRect box(title->mapTo(strip, QPoint(0, 0)), title->size());
  QRect room = strip->rect();
  if (strip->backArrow()->isVisible()) room.setLeft(strip->backArrow()->geometry().right() + 1);
  if (strip->forwardArrow()->isVisible()) room.setRight(strip->forwardArrow()->geometry().left() - 1);
  return room.contains(box);
}

TEST_F(AnalyticsHubTest, EveryTitleOfANarrowTabRowCanBeBroughtIntoView) {
  open(560);  // too little room for six titles, even on a line of their own
  HubTitleStrip* strip = hub->titleStrip();
  test::settle();
  ASSERT_GT(strip->maxOffset(), 0);
  EXPECT_FALSE(strip->backArrow()->isVisible());
  EXPECT_TRUE(strip->forwardArrow()->isVisible());
  EXPECT_TRUE(titleInView(hub, _HubTab::timeAnalysis));
  EXPECT_FALSE(titleInView(hub, _HubTab::psyche));
  grab("titles_start");

  for (int i = 0; i < 10 && strip->forwardArrow()->isVisible(); ++i) {
    strip->forwardArrow()->tap();
    QTest::qWait(260);  // the scroll animates
  }
  EXPECT_EQ(strip->offset(), strip->maxOffset());
  EXPECT_FALSE(strip->forwardArrow()->isVisible());
  EXPECT_TRUE(strip->backArrow()->isVisible());
  EXPECT_TRUE(titleInView(hub, _HubTab::psyche));
  grab("titles_end");

  for (int i = 0; i < 10 && strip->backArrow()->isVisible(); ++i) {
    strip->backArrow()->tap();
    QTest::qWait(260);
  }
  EXPECT_EQ(strip->offset(), 0);
  EXPECT_TRUE(titleInView(hub, _HubTab::timeAnalysis));

  // The wheel scrolls the row sideways.
  QWheelEvent wheel(QPointF(50, 10), strip->mapToGlobal(QPointF(50, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(strip, &wheel);
  EXPECT_GT(strip->offset(), 0);

  // A chosen tab is kept in view, whichever way the row was scrolled.
  hub->selectTab(_HubTab::psyche);
  test::settle();
  EXPECT_TRUE(titleInView(hub, _HubTab::psyche));
  hub->selectTab(_HubTab::distributions);
  test::settle();
  EXPECT_TRUE(titleInView(hub, _HubTab::distributions));
  hub->selectTab(_HubTab::timeAnalysis);
  test::settle();
  EXPECT_TRUE(titleInView(hub, _HubTab::timeAnalysis));

  // Without controls ("Hyper Edge") the six titles fit at 820: no arrows.
  window->resize(820, 800);
  hub->selectTab(_HubTab::hyperEdge);
  test::settle();
  EXPECT_EQ(strip->maxOffset(), 0);
  EXPECT_FALSE(strip->backArrow()->isVisible());
  EXPECT_FALSE(strip->forwardArrow()->isVisible());
  for (_HubTab tab : kHubTabs) EXPECT_TRUE(titleInView(hub, tab)) << toString(tab).toStdString();
}

// At 804 px (a 1024 window beside the sidebar) every tab's titles show whole: a tab whose
// controls leave too little room puts them on a line of their own under the titles.
TEST_F(AnalyticsHubTest, AtTheNarrowestWindowEveryTitleShowsWhole) {
  open(804);
  test::settle();
  for (_HubTab tab : kHubTabs) {
    SCOPED_TRACE(toString(tab).toStdString());
    hub->selectTab(tab);
    test::settle();
    HubTitleStrip* strip = hub->titleStrip();
    EXPECT_EQ(strip->maxOffset(), 0);
    EXPECT_FALSE(strip->forwardArrow()->isVisible());
    for (_HubTab t : kHubTabs) EXPECT_TRUE(titleInView(hub, t)) << toString(t).toStdString();
    if (hub->trailing()->isVisible()) {
      const QRect controls(hub->trailing()->mapTo(hub, QPoint(0, 0)), hub->trailing()->size());
      EXPECT_LE(controls.right(), hub->width() - 1);
      EXPECT_FALSE(controls.intersects(QRect(strip->mapTo(hub, QPoint(0, 0)), strip->size())));
    }
    if (tab == _HubTab::timeAnalysis) grab("hub_804_time_analysis");
  }
  hub->selectTab(_HubTab::timeAnalysis);
  test::settle();
  EXPECT_TRUE(hub->headerStacked());
  // Wide again, the controls come back beside the titles.
  window->resize(1100, 800);
  test::settle();
  EXPECT_FALSE(hub->headerStacked());
}

TEST_F(AnalyticsHubTest, AFailingSaveDialogShowsItsErrorAndAClosedPageTakesNoMessage) {
  addTrades(6, at(2026, 4, 1, 10));
  c().notifier(selectedPeriodProvider).set(Period::allTime);
  open();
  hub->selectTab(_HubTab::fullReport);
  dialog->failWith("the file portal is not available");
  hub->exportButton()->tap();
  test::settle();
  EXPECT_EQ(dialog->requests.size(), 1u);
  EXPECT_TRUE(snackTexts().contains("Export failed: the file portal is not available")) << snackTexts().join("; ").toStdString();
  EXPECT_NE(bodyOf<FullReportContent>(), nullptr);  // the page goes on as before

  // The page is closed while its dialog asks (the dialog runs its own event loop): the
  // file is still written and nothing reaches the page that went.
  struct ClosingDialog : SaveFileDialog {
    std::function<void()> whileAsking;
    std::string path;
    std::optional<std::string> chooseSavePath(const SaveFileRequest&) override {
      whileAsking();
      return path;
    }
  };
  auto closing = std::make_shared<ClosingDialog>();
  closing->path = (root / "report.csv").string();
  closing->whileAsking = [this] {
    delete window;
    window = nullptr;
  };
  hub->setSaveFileDialog(closing);
  hub->exportCsv();
  test::settle();
  EXPECT_TRUE(std::filesystem::exists(closing->path));
}

TEST_F(AnalyticsHubTest, HyperEdgeReadsJsonListSessionsAndStylesAsTheirValues) {
  addTrades(24, at(2026, 4, 1, 10));
  // Multi-select cells hold JSON lists; each value counts on its own.
  conn().run("UPDATE trade_stats_data SET session = ?, style = ?", std::string(R"(["London","NY"])"),
             std::string(R"(["Breakout", "Fade"])"));
  c().notifier(minTradesFilterProvider).set(2);
  open();
  hub->selectTab(_HubTab::hyperEdge);
  auto* view = bodyOf<HyperEdgeView>();
  ASSERT_NE(view, nullptr);
  QElapsedTimer clock;
  clock.start();
  while (view->shown() == HyperEdgeView::Shown::loading && clock.elapsed() < 30000) QTest::qWait(10);
  ASSERT_EQ(view->shown(), HyperEdgeView::Shown::list);
  const QString all = view->texts().join(QLatin1Char('\n'));
  EXPECT_FALSE(all.contains(QLatin1Char('['))) << all.toStdString();
  EXPECT_FALSE(all.contains(QLatin1Char('"'))) << all.toStdString();
  const auto& result = c().read(hyperEdgeProvider).value;
  ASSERT_TRUE(result.has_value());
  std::set<std::string> sessions, styles;
  for (const auto* list : {&result->edges, &result->holes})
    for (const auto& e : *list)
      for (const auto& f : e.factors) {
        if (f.factor == "Session") sessions.insert(f.value);
        if (f.factor == "Style") styles.insert(f.value);
      }
  for (const auto& v : sessions) EXPECT_TRUE(v == "London" || v == "NY") << v;
  for (const auto& v : styles) EXPECT_TRUE(v == "Breakout" || v == "Fade") << v;
  EXPECT_FALSE(sessions.empty() && styles.empty());
}

// A search that waits for its gate, and tells what it was asked.
struct GatedSearch {
  std::shared_ptr<std::atomic<int>> open = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
  OptimizerRunner::Search search() const {
    return [open = open, started = started](const std::vector<TradeStats>& trades, int64_t,
                                            const std::atomic<bool>& cancelled) -> std::optional<CombinatorialResult> {
      ++*started;
      while (!open->load() && !cancelled.load()) QThread::msleep(2);
      if (cancelled.load()) return std::nullopt;
      CombinatorialResult r;
      CombinatorialEdge e;
      e.factors = {{"Ticker", "ES"}};
      e.tradeCount = static_cast<int64_t>(trades.size());
      r.edges = {e};
      r.evaluatedCount = static_cast<int64_t>(trades.size());
      r.qualifiedCount = static_cast<int64_t>(trades.size());
      return r;
    };
  }
};

// A sheet switch or an import while a search runs: the overtaken search is never shown.
TEST_F(AnalyticsHubTest, AChangeOfTheTradesDuringASearchShowsOnlyTheNewResult) {
  addTrades(6, at(2026, 4, 1, 10));
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
             "VALUES ('s2', ?, 'tpl', 'Sheet 2', 0, 0, 0)",
             std::string(kUser));
  for (int i = 0; i < 3; ++i) {
    const std::string id = "b" + std::to_string(i);
    addTrade(id, Json::object(), 1, "s2");
    conn().run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, entry_time, trade_result, "
               "r_value_net) VALUES (?, ?, 's2', ?, ?, 'take', 1.0)",
               id, std::string(kUser), at(2026, 4, 2) / 1000, at(2026, 4, 2, 10 + i) / 1000);
  }
  GatedSearch gated;
  extraOverrides.push_back(hyperEdgeSearchProvider.overrideWithValue(gated.search()));
  c().notifier(selectedSheetIdProvider).set("s1");
  open();
  struct Case {
    const char* name;
    std::function<void()> change;
    int64_t expected;
  };
  const Case cases[] = {
      {"the other sheet chosen", [&] { c().notifier(selectedSheetIdProvider).set("s2"); }, 3},
      {"back, then a trade imported", [&] {
         const int searches = gated.started->load();
         c().notifier(selectedSheetIdProvider).set("s1");
         test::settle();
         while (gated.started->load() == searches) QTest::qWait(5);  // s1's search again, waiting
         add({"imported", at(2026, 4, 3, 10), "take", 100.0, 1.0, std::nullopt, "ES"});
       },
       7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    gated.open->store(0);
    hub->selectTab(_HubTab::compare);
    test::settle();
    const int before = gated.started->load();
    hub->selectTab(_HubTab::hyperEdge);
    auto* view = bodyOf<HyperEdgeView>();
    ASSERT_NE(view, nullptr);
    std::vector<int64_t> shown;
    Subscription sub = c().listen(hyperEdgeProvider, [&](const AsyncValue<CombinatorialResult>& v) {
      if (v.value && !v.isLoading()) shown.push_back(v.value->evaluatedCount);
    });
    QElapsedTimer clock;
    clock.start();
    if (view->shown() == HyperEdgeView::Shown::loading)
      while (gated.started->load() <= before && clock.elapsed() < 5000) QTest::qWait(5);
    k.change();  // a search is still running
    test::settle();
    gated.open->store(1);
    clock.restart();
    view = bodyOf<HyperEdgeView>();
    while (view->shown() == HyperEdgeView::Shown::loading && clock.elapsed() < 10000) QTest::qWait(10);
    QTest::qWait(50);  // time for an overtaken result to arrive, which it must not
    EXPECT_EQ(shown, std::vector<int64_t>{k.expected});
    const QString footer = QStringLiteral("Evaluated %1 combinations (%1 met min trades filter)").arg(k.expected);
    EXPECT_TRUE(view->texts().contains(footer)) << view->texts().join("; ").toStdString();
  }
}

TEST_F(AnalyticsHubTest, LeavingTheHubWhileASearchRunsIsSafe) {
  addTrades(6, at(2026, 4, 1, 10));
  GatedSearch gated;
  extraOverrides.push_back(hyperEdgeSearchProvider.overrideWithValue(gated.search()));
  open();
  hub->selectTab(_HubTab::hyperEdge);
  ASSERT_NE(bodyOf<HyperEdgeView>(), nullptr);
  QElapsedTimer clock;
  clock.start();
  while (gated.started->load() < 1 && clock.elapsed() < 5000) QTest::qWait(5);
  // Another tab while it runs: the hyper-edge body goes, the search may finish unseen.
  hub->selectTab(_HubTab::compare);
  test::settle();
  EXPECT_EQ(hub->body()->findChild<HyperEdgeView*>(), nullptr);
  // The whole page goes while it runs.
  delete window;
  window = nullptr;
  test::settle();
  gated.open->store(1);
  vp::workerPool().waitForDone(5000);
  test::settle();
  // A new page finds the finished result.
  open();
  hub->selectTab(_HubTab::hyperEdge);
  auto* view = bodyOf<HyperEdgeView>();
  ASSERT_NE(view, nullptr);
  clock.restart();
  while (view->shown() == HyperEdgeView::Shown::loading && clock.elapsed() < 5000) QTest::qWait(10);
  EXPECT_TRUE(view->texts().contains("Evaluated 6 combinations (6 met min trades filter)"))
      << view->texts().join("; ").toStdString();
}

}  // namespace
}  // namespace vp::state_tests
