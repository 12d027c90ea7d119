#include "app/vorn_plix_app.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <QTest>

#include "app/exit_handler.h"
#include "app/startup.h"
#include "app/window_geometry.h"
#include "state/providers/preferences_provider.h"
#include "app_test_support.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/onboarding/fills_onboarding_dialog.h"
#include "services/app_paths.h"
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/calendar/calendar_screen.h"
#include "presentation/screens/connections/connections_screen.h"
#include "presentation/screens/placeholder/placeholder_screen.h"
#include "presentation/screens/equity/equity_screen.h"
#include "presentation/screens/prop_calc/prop_calc_screen.h"
#include "presentation/screens/research/research_screen.h"
#include "presentation/screens/mentoring/mentoring_screen.h"
#include "presentation/screens/setups/setups_screen.h"
#include "presentation/screens/trades/trades_screen.h"
#include "presentation/widgets/sidebar/sidebar_nav.h"
#include "state/providers/database_provider.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/prop_calc_collapse_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/router_provider.h"
#include "state/providers/sidebar_layout_provider.h"
#include "support/screens_dir.h"
#include "presentation/screens/settings/settings_screen.h"

namespace vp {
namespace {

using testing::TempHome;
using testing::waitFor;

QString topTitle(app::ShellScaffold* shell, int branch) {
  auto* nav = shell->branchNavigator(branch);
  auto* page = nav ? qobject_cast<PlaceholderScreen*>(nav->topPage()) : nullptr;
  return page ? page->title() : QString();
}

QPushButton* buttonNamed(QWidget* root, const QString& text) {
  for (auto* b : root->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

struct Started {
  app::StartupResult result;
  std::unique_ptr<VornPlixApp> window;
};

std::unique_ptr<VornPlixApp> openWindow(state::ProviderContainer& container) {
  auto w = std::make_unique<VornPlixApp>(container);
  EXPECT_TRUE(testing::showUntilFirstFrame(*w));
  return w;
}

TEST(VornPlixApp, OpensTheShellOnTheDashboardAndShowsEveryBranch) {
  testing::testApp();
  TempHome home;
  // The shell alone: the one-time "What's new" dialog was seen on an earlier run.
  std::filesystem::create_directories(AppPaths::dataDir());
  PreferencesStore(AppPaths::dataDir() / "preferences.json").setBool(kFillsOnboardingSeenKey, true);
  auto started = app::prepareStartup({});
  auto w = openWindow(*started.container);
  EXPECT_EQ(w->windowTitle(), "Vorn Plix");
  if (QFontDatabase::families().contains("Geist")) {
    EXPECT_EQ(QApplication::font().family(), "Geist");
  }
  EXPECT_FALSE(w->busy());
  // The hidden progress cover keeps no timer running: an idle window stays asleep.
  auto* cover = w->findChild<QWidget*>(QStringLiteral("BusyCover"));
  ASSERT_NE(cover, nullptr);
  EXPECT_FALSE(cover->isVisible());
  for (auto* timer : cover->findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(w->router()->location(), "/dashboard");
  ASSERT_NE(w->shell(), nullptr);
  EXPECT_EQ(w->shell()->sidebarWidth(), app::kSidebarExpandedWidth);
  EXPECT_NE(qobject_cast<DashboardScreen*>(w->shell()->branchNavigator(0)->topPage()), nullptr);

  QImage shot = w->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(1280, 800));
  EXPECT_EQ(QColor(shot.pixel(1270, 790)), QColor(0x0C, 0x0C, 0x0E));
  EXPECT_TRUE(shot.save(test::screensDir() + "/shell.png"));

  auto* nav = qobject_cast<SidebarNav*>(w->shell()->sidebar());
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->currentIndex(), 0);
  for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}) {
    QWidget* entry = nav->entryFor(i);
    ASSERT_NE(entry, nullptr) << i;
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    EXPECT_EQ(nav->currentIndex(), i);
    EXPECT_EQ(w->router()->currentBranchIndex(), i);
    EXPECT_EQ(w->router()->location(), app::kBranches[i].path);
    if (std::string_view(app::kBranches[i].path) == "/trades") {
      auto* page = w->shell()->branchNavigator(i)->topPage();
      EXPECT_NE(qobject_cast<TradesScreen*>(page), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/dashboard") {
      EXPECT_NE(qobject_cast<DashboardScreen*>(w->shell()->branchNavigator(i)->topPage()), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/prop-calc") {
      auto* page = w->shell()->branchNavigator(i)->topPage();
      EXPECT_NE(qobject_cast<PropCalcScreen*>(page), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/analytics-hub") {
      EXPECT_NE(qobject_cast<AnalyticsHubScreen*>(w->shell()->branchNavigator(i)->topPage()), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/calendar") {
      EXPECT_NE(qobject_cast<CalendarScreen*>(w->shell()->branchNavigator(i)->topPage()), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/connections") {
      EXPECT_NE(qobject_cast<ConnectionsScreen*>(w->shell()->branchNavigator(i)->topPage()), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/settings") {
      EXPECT_NE(qobject_cast<SettingsScreen*>(w->shell()->branchNavigator(i)->topPage()), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/setups") {
      EXPECT_NE(dynamic_cast<SetupsScreen*>(w->shell()->branchNavigator(i)->topPage()), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/mentoring") {
      EXPECT_NE(dynamic_cast<MentoringScreen*>(w->shell()->branchNavigator(i)->topPage()), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/research") {
      EXPECT_NE(dynamic_cast<ResearchScreen*>(w->shell()->branchNavigator(i)->topPage()), nullptr);
      continue;
    }
    if (std::string_view(app::kBranches[i].path) == "/equity") {
      auto* page = w->shell()->branchNavigator(i)->topPage();
      EXPECT_NE(qobject_cast<EquityScreen*>(page), nullptr);
      continue;
    }
    EXPECT_EQ(topTitle(w->shell(), i), QString::fromUtf8(app::kBranches[i].title)) << i;
  }
  // Team branches are not offered to this account.
  EXPECT_EQ(nav->entryFor(11), nullptr);
}

TEST(VornPlixApp, BranchesKeepTheirStackAndASecondClickResetsIt) {
  testing::testApp();
  TempHome home;
  auto started = app::prepareStartup({});
  auto w = openWindow(*started.container);
  auto* router = w->router();
  router->goBranch(5);
  router->go("/setups/abc");
  auto* nav = w->shell()->branchNavigator(5);
  ASSERT_NE(nav, nullptr);
  EXPECT_TRUE(nav->animating());  // slides in
  QPointer<QWidget> detail = nav->topPage();
  EXPECT_TRUE(waitFor([&] { return !nav->animating(); }));
  EXPECT_EQ(detail->pos(), QPoint(0, 0));
  EXPECT_EQ(nav->pageCount(), 2);

  router->goBranch(0);
  EXPECT_EQ(router->location(), "/dashboard");
  router->goBranch(5);
  EXPECT_EQ(router->location(), "/setups/abc");
  EXPECT_EQ(nav->topPage(), detail.data());  // kept alive while away

  router->goBranch(5);
  EXPECT_EQ(router->location(), "/setups");
  EXPECT_TRUE(waitFor([&] { return !nav->animating(); }));
  EXPECT_EQ(nav->pageCount(), 1);
  EXPECT_TRUE(waitFor([&] { return detail.isNull(); }));
  EXPECT_FALSE(router->pop());

  router->go("/nowhere");  // an unknown route: a plain page, no shell
  auto* page = qobject_cast<PlaceholderScreen*>(w->currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->title(), "Page not found");
  EXPECT_EQ(w->shell(), nullptr);
  router->go("/trades");
  ASSERT_NE(w->shell(), nullptr);
}

TEST(VornPlixApp, FirstFrameTasksRunOncePerShellAndTheirExceptionsStayInside) {
  testing::testApp();
  TempHome home;
  auto started = app::prepareStartup({});
  int syncRuns = 0, fillsRuns = 0;
  VornPlixApp w(*started.container);
  w.setShellStartupTasksForTesting({[&] {
                                      ++syncRuns;
                                      throw std::runtime_error("boom");
                                    },
                                    [&] {
                                      ++fillsRuns;
                                      throw 42;
                                    }});
  // The first shell was made before the override: a new router makes a new shell.
  const auto freshRouter = [&] {
    w.installRouterForTesting(std::make_shared<app::AppRouter>(started.container->read(state::routerSnapshotProvider)));
  };
  freshRouter();
  w.resize(1280, 800);
  w.show();
  ASSERT_TRUE(waitFor([&] { return w.shell() && w.shell()->firstFrameTasksRan(); }));
  w.shell()->update();
  QTest::qWait(30);
  EXPECT_EQ(syncRuns, 1);
  EXPECT_EQ(fillsRuns, 1);
  freshRouter();
  ASSERT_TRUE(waitFor([&] { return syncRuns == 2 && fillsRuns == 2; }));
}

TEST(VornPlixApp, SidebarCollapseAnimatesAndSurvivesARestart) {
  testing::testApp();
  TempHome home;
  {
    auto started = app::prepareStartup({});
    EXPECT_FALSE(started.preferences.sidebarCollapsed);
    auto w = openWindow(*started.container);
    started.container->notifier(state::sidebarLayoutProvider).toggle();
    EXPECT_TRUE(w->shell()->sidebarCollapsed());
    EXPECT_GT(w->shell()->sidebarWidth(), app::kSidebarCollapsedWidth);  // still moving
    ASSERT_TRUE(waitFor([&] { return w->shell()->sidebarWidth() == app::kSidebarCollapsedWidth; }));
    EXPECT_EQ(w->shell()->content()->x(), app::kSidebarCollapsedWidth);
    EXPECT_EQ(w->shell()->sidebar()->width(), app::kSidebarCollapsedWidth);
    EXPECT_TRUE(w->grab().toImage().save(test::screensDir() + "/shell_collapsed.png"));
  }
  AppPaths::resetForTesting();
  auto again = app::prepareStartup({});
  EXPECT_TRUE(again.preferences.sidebarCollapsed);
  auto w = openWindow(*again.container);
  EXPECT_EQ(w->shell()->sidebarWidth(), app::kSidebarCollapsedWidth);
}

TEST(Startup, ReadsFourPreferencesWithDefaultsAndIgnoresWrongTypes) {
  TempHome home;
  {
    PreferencesStore store(AppPaths::dataDir() / "preferences.json");
    store.setString("ui_sidebar_collapsed", "true");    // wrong type: default
    store.setInt("ui_show_broker_icon_in_selector", 0);  // wrong type: default
    store.setBool("prop_calc_streaks_collapsed", true);
  }
  auto started = app::prepareStartup({});
  EXPECT_EQ(started.preferences, (app::StartupPreferences{false, true, false, true}));
  EXPECT_FALSE(started.container->read(state::sidebarLayoutProvider));
  EXPECT_TRUE(started.container->read(state::showBrokerIconInSelectorProvider));
  {
    PreferencesStore store(AppPaths::dataDir() / "preferences.json");
    store.setBool("ui_show_broker_icon_in_selector", false);
  }
  EXPECT_FALSE(app::prepareStartup({}).container->read(state::showBrokerIconInSelectorProvider));
}

TEST(Startup, TheCalculatorsFoldsSurviveARestartAndItsRiskDoesNot) {
  TempHome home;
  {
    auto started = app::prepareStartup({});
    EXPECT_FALSE(started.container->read(state::propCalcStreaksCollapsedProvider));
    EXPECT_FALSE(started.container->read(state::propCalcInstrumentsCollapsedProvider));
    started.container->notifier(state::propCalcStreaksCollapsedProvider).toggle();
    EXPECT_TRUE(started.container->read(state::propCalcStreaksCollapsedProvider));
    started.container->notifier(state::propRiskPerTradeProvider).set(450);
  }
  auto again = app::prepareStartup({});
  EXPECT_TRUE(again.container->read(state::propCalcStreaksCollapsedProvider));
  EXPECT_FALSE(again.container->read(state::propCalcInstrumentsCollapsedProvider));
  EXPECT_EQ(again.container->read(state::propRiskPerTradeProvider), 300);
}

TEST(Startup, AFailingBackendOrPreferencesStoreIsReportedNotSwallowed) {
  {
    TempHome home;
    EXPECT_THROW(app::prepareStartup({"ftp://example.invalid", "key"}), app::StartupError);
    EXPECT_THROW(app::prepareStartup({"https://example.invalid", ""}), app::StartupError);
  }
  TempHome home;
  const auto file = home.path / "not-a-folder";
  { std::ofstream(file) << "x"; }
  qputenv("VORN_PLIX_HOME", QByteArray::fromStdString(file.string()));
  AppPaths::resetForTesting();
  try {
    app::prepareStartup({});
    ADD_FAILURE() << "no error";
  } catch (const app::StartupError& e) {
    // The data folder is the cause, not the preferences; no library text.
    const std::string text = e.what();
    EXPECT_EQ(text.find("preferences"), std::string::npos) << text;
    EXPECT_EQ(text.find("filesystem error"), std::string::npos) << text;
    EXPECT_EQ(text, "A folder on the way to the data folder could not be created: a file stands where a folder should be.\n" +
                        (file / "support").string());
  }
}

TEST(RootWidget, BusyOnlyWhileABackendResolvesSignInOrTheStorageMode) {
  using A = state::RouterAuthStatus;
  struct Case {
    bool configured;
    A auth;
    bool modeLoading;
    bool busy;
  } cases[] = {
      {false, A::unknown, true, false},        {true, A::unknown, false, true},
      {true, A::authenticated, true, true},    {true, A::authenticated, false, false},
      {true, A::unauthenticated, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(computeBusy(c.configured, c.auth, c.modeLoading), c.busy)
        << c.configured << " " << static_cast<int>(c.auth) << " " << c.modeLoading;
  EXPECT_EQ(firstDayIndexFor(7), 0);
  EXPECT_EQ(firstDayIndexFor(1), 1);
  EXPECT_EQ(firstDayIndexFor(3), 1);
  EXPECT_EQ(firstDayIndexFor(std::nullopt), 1);
}

// ---- shut-down ----------------------------------------------------------------------------

class FakeSession : public state::LiveSessionController {
 public:
  bool active = true;
  bool answers = true;
  int leaveCalls = 0;
  bool isActive() const override { return active; }
  void leave(std::function<void()> done) override {
    ++leaveCalls;
    if (answers) {
      active = false;
      done();
    }
  }
};

struct ExitFixture {
  TempHome home;
  app::StartupResult started = app::prepareStartup({});
  std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
  state::ProviderContainer scope{*started.container,
                                 {state::liveSessionControllerProvider.overrideWithValue(
                                     std::shared_ptr<state::LiveSessionController>(session))}};
};

TEST(Exit, WithoutALiveSessionClosesAfterClosingTheDatabase) {
  testing::testApp();
  ExitFixture f;
  f.session->active = false;
  auto w = openWindow(f.scope);
  auto database = f.scope.read(state::databaseProvider);
  (void)database->connection();
  w->close();
  ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
  EXPECT_EQ(buttonNamed(w.get(), "Stop & Close"), nullptr);
  EXPECT_EQ(f.session->leaveCalls, 0);
  EXPECT_FALSE(database->isOpen());
}

TEST(Exit, ALiveSessionAsksFirstCancelStaysStopAndCloseLeaves) {
  testing::testApp();
  ExitFixture f;
  auto w = openWindow(f.scope);
  w->close();
  QPushButton* cancel = nullptr;
  ASSERT_TRUE(waitFor([&] { return (cancel = buttonNamed(w.get(), "Cancel")) != nullptr; }));
  QTest::mouseClick(cancel, Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(f.session->leaveCalls, 0);

  w->close();  // asks again
  QPushButton* stop = nullptr;
  ASSERT_TRUE(waitFor([&] { return (stop = buttonNamed(w.get(), "Stop & Close")) != nullptr; }));
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
  EXPECT_EQ(f.session->leaveCalls, 1);
}

// Ctrl+Q is the close request: with a live session it asks first, without one it closes
// after the database; either way the exit handler decides.
TEST(Exit, CtrlQRunsTheExitHandlerAsClosingTheWindowDoes) {
  testing::testApp();
  for (const bool live : {true, false}) {
    ExitFixture f;
    f.session->active = live;
    auto w = openWindow(f.scope);
    auto database = f.scope.read(state::databaseProvider);
    (void)database->connection();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    if (live) {
      QPushButton* stop = nullptr;
      ASSERT_TRUE(waitFor([&] { return (stop = buttonNamed(w.get(), "Stop & Close")) != nullptr; }));
      EXPECT_TRUE(w->isVisible());
      QTest::mouseClick(stop, Qt::LeftButton);
    }
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); })) << live;
    EXPECT_EQ(f.session->leaveCalls, live ? 1 : 0);
    EXPECT_FALSE(database->isOpen()) << live;
  }
}

// The window never shrinks below the room for the collapsed sidebar and a screen's header.
TEST(VornPlixApp, StopsShrinkingWhereTheCollapsedSidebarAndAHeaderFit) {
  testing::testApp();
  TempHome home;
  auto started = app::prepareStartup({});
  started.container->notifier(state::sidebarLayoutProvider).toggle();
  auto w = openWindow(*started.container);
  ASSERT_TRUE(waitFor([&] { return w->shell()->sidebarWidth() == app::kSidebarCollapsedWidth; }));
  w->resize(150, 120);
  QApplication::processEvents();
  EXPECT_EQ(w->size(), QSize(900, 600));
  QWidget* toggle = qobject_cast<SidebarNav*>(w->shell()->sidebar())->toggleButton();
  const QRect shown(toggle->mapTo(w.get(), QPoint(0, 0)), toggle->size());
  EXPECT_TRUE(w->rect().contains(shown));
  EXPECT_TRUE(w->grab().toImage().save(test::screensDir() + "/shell_smallest.png"));
}

TEST(Exit, AStepThatNeverCompletesIsCappedAndTheExitGoesOn) {
  testing::testApp();
  ExitFixture f;
  f.session->answers = false;
  VornPlixApp hidden(f.scope);  // never shown: no screen to ask on, so no dialog
  hidden.setShutdownStepCapMs(80);
  app::ExitHandler handler(f.scope, &hidden, 80);
  std::optional<bool> answer;
  handler.requestExit([&](bool exit) { answer = exit; });
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 2000));
  EXPECT_TRUE(*answer);
  EXPECT_EQ(f.session->leaveCalls, 1);
}

TEST(Exit, ShutdownStepsRunInOrderOneAtATime) {
  testing::testApp();
  std::vector<std::string> log;
  bool finished = false;
  std::function<void()> pendingDone;
  app::ShutdownSequence seq(
      {{"a", [&](std::function<void()> done) { log.push_back("a"); done(); }},
       {"b", [&](std::function<void()> done) { log.push_back("b"); pendingDone = done; }},
       {"c", [&](std::function<void()>) { log.push_back("c"); throw std::runtime_error("x"); }},
       {"d", [&](std::function<void()> done) { log.push_back("d"); done(); }}},
      60, [&] { finished = true; });
  seq.start();
  ASSERT_TRUE(waitFor([&] { return finished; }, 2000));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
  pendingDone();  // completing late changes nothing
  QTest::qWait(20);
  EXPECT_EQ(log.size(), 4u);
}

}  // namespace
}  // namespace vp

namespace vp {
namespace {

TEST(WindowGeometry, ASavedPlaceIsKeptOnlyWhereAScreenShowsIt) {
  const QRect primary(0, 0, 1920, 1040), left(-1280, 0, 1280, 984);
  const QSize minimum(900, 600);
  const struct {
    const char* name;
    QRect saved;
    QList<QRect> screens;
    QRect opened;
  } cases[] = {
      {"on the primary", {100, 80, 1280, 800}, {primary}, {100, 80, 1280, 800}},
      {"on the second screen", {-1200, 40, 1000, 700}, {primary, left}, {-1200, 40, 1000, 700}},
      {"its screen unplugged", {-1200, 40, 1000, 700}, {primary}, {460, 170, 1000, 700}},
      {"far off every screen", {5000, 3000, 1280, 800}, {primary}, {320, 120, 1280, 800}},
      {"title bar above the screen", {100, -500, 1280, 800}, {primary}, {320, 120, 1280, 800}},
      {"hanging off the right edge", {1500, 100, 1280, 800}, {primary}, {640, 100, 1280, 800}},
      {"larger than a smaller screen now", {0, 0, 2400, 1400}, {QRect(0, 0, 1366, 728)}, {0, 0, 1366, 728}},
      {"a screen smaller than the minimum", {0, 0, 1280, 800}, {QRect(0, 0, 800, 560)}, {0, 0, 900, 600}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::visibleWindowFrame(c.saved, c.screens, minimum), c.opened) << c.name;
}

TEST(VornPlixApp, TheWindowsSizePlaceAndMaximisedStateSurviveARestart) {
  testing::testApp();
  TempHome home;
  QRect normal;
  {
    auto started = app::prepareStartup({});
    auto w = openWindow(*started.container);
    w->setGeometry(QRect(40, 50, 1000, 700));
    QTest::qWait(50);
    normal = w->geometry();
    w->close();
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
  }
  AppPaths::resetForTesting();
  {
    auto again = app::prepareStartup({});
    auto w = std::make_unique<VornPlixApp>(*again.container);
    // Where this machine's screens let it open (offscreen: one small screen).
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
    normal = app::visibleWindowFrame(normal, screens, w->minimumSize());
    EXPECT_EQ(w->geometry(), normal);
    ASSERT_TRUE(testing::showUntilFirstFrame(*w));
    w->showMaximized();
    QTest::qWait(50);
    w->close();
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
  }
  AppPaths::resetForTesting();
  auto third = app::prepareStartup({});
  // A stored value that is not a geometry leaves the default size.
  {
    auto w = std::make_unique<VornPlixApp>(*third.container);
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
  }
  (void)third.container->read(state::preferencesStoreProvider)->setString(app::kWindowGeometryKey, "not geometry");
  auto w = std::make_unique<VornPlixApp>(*third.container);
  EXPECT_FALSE(w->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(w->size(), QSize(1280, 800));
}

}  // namespace
}  // namespace vp
