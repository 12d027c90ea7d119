// The settings page: its sections for a personal and a team account, folding on leaving
// "/settings", the about section's version and update check, the support mail and the
// account actions' dialogs; and the update offer's window. Pictures for review.
#include <gtest/gtest.h>

#include "../accessibility_walk.h"

#include "presentation/widgets/round_checkbox.h"

#include <QScrollArea>
#include <QScrollBar>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "data/database/app_database.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/settings/account_dialogs.h"
#include "presentation/screens/settings/local_ai_section.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/update_windows.h"
#include "presentation/screens/settings/widgets/accordion_item.h"
#include "presentation/screens/settings/widgets/preferences_accordion.h"
#include "presentation/screens/settings/widgets/seg_button.h"
#include "presentation/screens/settings/widgets/shown_with_parent.h"
#include "presentation/widgets/sync_accordion/sync_accordion.h"
#include "services/connectivity_service.h"
#include "services/platform/clipboard.h"
#include "services/platform/connectivity_monitor.h"
#include "services/platform/url_launcher.h"
#include "state/providers/auth_provider.h"
#include "state/providers/broker_sync_provider.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mcp_connection_service_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/team_provider.h"
#include "state/providers/update_provider.h"
#include "state/providers/url_launcher_provider.h"

namespace vp {
namespace {

namespace fs = std::filesystem;

// Stands in for the platform updater and only counts checks, split by whether they ran in the
// background. The feed address, the interval and the listeners are dropped, so no result ever
// comes back to the update service.
struct SettingsCountingUpdater : update::AutoUpdater {
  int interactive = 0, background = 0;
  void setFeedUrl(const std::string&) override {}
  void setScheduledCheckInterval(int) override {}
  // The conditional yields one of the two counters itself, so the increment lands on that field:
  // true adds to background, false to interactive.
  void checkForUpdates(bool inBackground) override { ++(inBackground ? background : interactive); }
  void addListener(update::UpdaterListener*) override {}
  void removeListener(update::UpdaterListener*) override {}
};

// The defaults describe a personal account without a backend, idle, with a known version and a
// working launcher. Tests name just the fields that differ, and designated initializers must
// follow the order of declaration, so moving a field can break a test's call.
struct SettingsPageOptions {
  bool team = false;
  // False here means "not overridden", not "forced off": make() adds the override only when this
  // is true, and the provider's own value stands otherwise. cloudSync works the same way, while
  // team and syncing are overridden either way.
  bool configured = false;
  bool syncing = false;
  bool versionLoaded = true;
  bool launcherFails = false;
  bool cloudSync = false;
};

// Hosts one settings page in a real window. make() builds the services on a temporary folder,
// hands them to a provider container through overrides and puts a screen on top; the tests then
// drive it by clicks, keys or route changes and look at the widgets, the launcher and the update
// counters.
class SettingsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    root = fs::path(temp.path().toStdString());
    window.resize(1000, 1100);
    // The style sheet below selects this name, so the dark background stays on the window; a rule
    // without a selector would be inherited by every child widget.
    window.setObjectName(QStringLiteral("settingsWindow"));
    window.setStyleSheet(QStringLiteral("#settingsWindow { background: #131519; }"));
    column = new QVBoxLayout(&window);
    // Without margins the page gets the whole window, so the sizes the tests set are the sizes the
    // page is laid out in.
    column->setContentsMargins(0, 0, 0, 0);
    window.show();
    test::settle();
  }
  // Takes things down from the page towards the data: widgets first, as the screen was built on a
  // reference to the container, then the services, the container and last the database.
  void TearDown() override {
    // Direct children only, as each one deletes its own subtree. A recursive list would still hold
    // pointers to widgets already deleted with their parent.
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    test::settle();
    // Null when a test ended before make() got as far as creating the service.
    if (mcpService) mcpService->stop();
    mcpService.reset();
    updateService.reset();
    container.reset();
    database.reset();
  }
  // Builds a fresh set of services, a container and a screen that the window owns. A second call
  // replaces the container, so a test that wants another page must delete the earlier screen
  // first, while the container it refers to still exists.
  SettingsScreen* make(SettingsPageOptions o = {}) {
    // The folder is copied into the callback, so the path it returns does not depend on the
    // fixture's own member.
    database = std::make_shared<db::AppDatabase>([dir = root] { return dir; });
    auto prefs = std::make_shared<PreferencesStore>(root / "prefs.json");
    mcp::McpConnectionOptions mcpOptions;
    // The handshake file is put in the temporary folder too, so a run leaves nothing behind and
    // does not meet a file from another run.
    mcpOptions.handshakeFile = root / "mcp.json";
    mcpOptions.defaultPort = 0;
    mcpService = std::make_shared<mcp::McpConnectionService>(database, [] { return std::optional<std::string>(); }, prefs,
                                                             mcpOptions);
    // A new launcher for each page, so its list of opened addresses starts empty and a test can
    // expect exactly one entry.
    launcher = std::make_shared<MemoryUrlLauncher>(o.launcherFails);
    // The updater is the fixture's shared one, so its counts run on over several pages made in one
    // test.
    updateService = std::make_shared<update::UpdateService>(updater, "https://dl.example.com/appcast.xml", "linux",
                                                            std::make_shared<update::MethodChannel>("test"), [](int) {});
    updateService->init();
    // The build number comes first and the version second: {"45", "1.2.3"} is shown as "v1.2.3
    // (45)". The loading value carries no version, and the page shows a dash for it.
    const auto version = o.versionLoaded ? state::AsyncValue<state::AppVersion>::data({"45", "1.2.3"})
                                         : state::AsyncValue<state::AppVersion>::loading();
    std::vector<state::Override> overrides{
        state::databaseProvider.overrideWithValue(database),
        state::preferencesStoreProvider.overrideWithValue(prefs),
        state::clipboardProvider.overrideWithValue(std::shared_ptr<Clipboard>(std::make_shared<MemoryClipboard>())),
        state::urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(launcher)),
        state::connectivityServiceProvider.overrideWithValue(std::make_shared<ConnectivityService>(
            std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{ConnectionKind::wifi}))),
        state::syncHealthPathsProvider.overrideWithValue(
            state::SyncHealthPaths{[this] { return root; }, [this] { return root / "images"; }}),
        state::syncHealthNotifierProvider.overrideWithValue(std::shared_ptr<state::SyncHealthNotifier>()),
        state::mcpConnectionServiceProvider.overrideWithValue(mcpService),
        state::updateServiceProvider.overrideWithValue(updateService),
        state::currentVersionProvider.overrideWithValue(version),
        state::isTeamProvider.overrideWithValue(o.team),
        state::isSyncingProvider.overrideWithValue(o.syncing),
    };
    if (o.configured) overrides.push_back(state::supabaseConfiguredProvider.overrideWithValue(true));
    if (o.cloudSync) overrides.push_back(state::cloudSyncEnabledProvider.overrideWithValue(true));
    // Assigning here destroys the container of an earlier make() call, which is why no screen from
    // that call may still be alive.
    container = std::make_unique<state::ProviderContainer>(overrides);
    auto* screen = new SettingsScreen(*container, &window);
    column->addWidget(screen);
    // No router runs in the test, so the page is told its route by hand. It has to be on
    // "/settings" once before leaving can count as leaving.
    screen->_onRouteChange("/settings");
    test::settle();
    return screen;
  }
  // Collects the sections built on an AccordionItem, top to bottom. The sync section has its own
  // toggle and is not among them, so a test that wants everything open toggles it separately.
  // Storage and local AI are skipped when null, as for a team account. Ask again after a route
  // change rather than keeping the list, as leaving starts a new generation of sections.
  std::vector<AccordionItem*> folds(SettingsScreen* s) {
    std::vector<AccordionItem*> out{s->preferences()->item()};
    if (s->storage()) out.push_back(s->storage()->item());
    if (s->localAi()) out.push_back(s->localAi()->item());
    out.push_back(s->about()->item());
    return out;
  }
  // Clicks the middle of the widget with this object name, then waits so that a dialog or a fold
  // it starts has time to finish. A missing widget fails the test, but the assertion returns from
  // this helper only, and the calling test goes on.
  void tap(const QString& name) {
    auto* w = window.findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QTest::qWait(300);
    test::settle();
  }
  // Returns an empty text when no question is open, so a check for a phrase in it fails cleanly
  // instead of reading through a null label.
  QString confirmMessage() {
    auto* l = window.findChild<QLabel*>(QStringLiteral("accountConfirmMessage"));
    return l ? l->text() : QString();
  }

  // Declared first and therefore destroyed last: the folder outlives the database, the services
  // and the window that may use files in it.
  QTemporaryDir temp;
  fs::path root;
  QWidget window;
  QVBoxLayout* column = nullptr;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<mcp::McpConnectionService> mcpService;
  // Made once for the fixture, not by make(), so tests compare its counters with a value read
  // beforehand.
  std::shared_ptr<SettingsCountingUpdater> updater = std::make_shared<SettingsCountingUpdater>();
  std::shared_ptr<update::UpdateService> updateService;
  std::shared_ptr<MemoryUrlLauncher> launcher;
  std::unique_ptr<state::ProviderContainer> container;
};

// Checks names and positions separately: the names prove which sections exist and that they belong
// to generation 0, the positions that the layout stacks them in that order.
TEST_F(SettingsScreenTest, APersonalAccountSeesEverySectionInOrder) {
  SettingsScreen* s = make();
  ASSERT_NE(s->storage(), nullptr);
  ASSERT_NE(s->sync(), nullptr);
  ASSERT_NE(s->localAi(), nullptr);
  const QStringList names = {s->preferences()->objectName(), s->storage()->objectName(), s->sync()->objectName(),
                             s->localAi()->objectName(), s->about()->objectName()};
  EXPECT_EQ(names, (QStringList{"acc-pref-0", "acc-stg-0", "acc-sync-0", "acc-ai-0", "acc-about-0"}));
  // y() is relative to the parent widget, so these comparisons mean something only while the
  // sections share one parent.
  EXPECT_LT(s->preferences()->y(), s->storage()->y());
  EXPECT_LT(s->storage()->y(), s->sync()->y());
  EXPECT_LT(s->sync()->y(), s->localAi()->y());
  EXPECT_LT(s->localAi()->y(), s->about()->y());
  EXPECT_EQ(s->storage()->item()->title(), QStringLiteral("Data Storage"));
  EXPECT_EQ(s->localAi()->item()->subtitle(), QStringLiteral("Off"));
  // No backend: only "Contact Support".
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("settingsSignOut")), nullptr);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("settingsDeleteAccount")), nullptr);
  EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("settingsContactSupport")), nullptr);
  // The switch exists only with a backend configured; the tests that use it set that option.
  EXPECT_EQ(s->sessionFileSwitch(), nullptr) << "no session to keep without a backend";
  // About is opened for the picture, and the wait lets it unfold before the window is grabbed.
  s->about()->item()->toggle();
  QTest::qWait(380);
  test::settle();
  window.grab().save(test::screensDir() + "/settings_page_personal.png");
}

TEST_F(SettingsScreenTest, TheSessionFileSwitchKeepsItsChoiceInThePreferences) {
  window.resize(1060, 800);
  SettingsPageOptions o;
  o.configured = true;
  SettingsScreen* s = make(o);
  ASSERT_NE(s->sessionFileSwitch(), nullptr);
  EXPECT_TRUE(s->sessionFileSwitch()->value()) << "allowed until refused";
  // The same store the page writes to, read through the container, so the checks below see the
  // stored choice and not only the switch's look.
  const auto prefs = container->read(state::preferencesStoreProvider);
  tap(QStringLiteral("settingsSessionFileSwitch"));
  EXPECT_FALSE(s->sessionFileSwitch()->value());
  EXPECT_EQ(prefs->getBool("session_file_allowed"), false);
  window.grab().save(test::screensDir() + "/settings_session_file_switch.png");
  // The second tap must store true; merely removing the refusal would not pass the check.
  tap(QStringLiteral("settingsSessionFileSwitch"));
  EXPECT_EQ(prefs->getBool("session_file_allowed"), true);
}

// True when no ancestor up to `top` cuts off any part of `w`.
bool fullyShown(QWidget* w, QWidget* top) {
  // Climbs from the parent upwards and compares geometry alone: a widget 50 high at y 80 in a
  // parent 100 high ends at 130 and counts as cut off. Hidden widgets and siblings lying on top
  // are not noticed.
  for (QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
    const QRect r(w->mapTo(a, QPoint(0, 0)), w->size());
    if (!a->rect().contains(r)) return false;
    // The top widget is itself checked before the climb ends. With a scroll area's content widget
    // as top, the viewport is left out, so a widget merely scrolled out of view still counts as
    // fully shown.
    if (a == top) break;
  }
  return true;
}

// By keys alone: Tab reaches the folds, Space opens one, Tab reaches the switch and
// Space turns it; every control on the way has a name and a role.
TEST_F(SettingsScreenTest, FoldsAndTheSessionSwitchAreWorkedByKeys) {
  window.resize(1060, 900);
  SettingsPageOptions o;
  o.configured = true;
  SettingsScreen* s = make(o);
  // Keyboard focus needs an active window. The result of the wait is ignored, and the focus
  // assertions that follow decide instead.
  window.activateWindow();
  (void)QTest::qWaitForWindowActive(&window);
  test::settle();
  const auto prefs = container->read(state::preferencesStoreProvider);
  AccordionItem* preferences = s->preferences()->item();
  ASSERT_TRUE(test::tabUntil([&] { return QApplication::focusWidget() == preferences->header(); }));
  test::press(Qt::Key_Space);
  QTest::qWait(380);
  test::settle();
  EXPECT_TRUE(preferences->isExpanded());
  // Screen readers get their view from this interface, so the name and the expanded state are
  // checked here as well as on the widget.
  QAccessibleInterface* fold = QAccessible::queryAccessibleInterface(preferences->header());
  ASSERT_NE(fold, nullptr);
  EXPECT_EQ(fold->text(QAccessible::Name), preferences->title());
  EXPECT_TRUE(fold->state().expanded);
  // The open section's options take the keyboard on the way.
  bool reachedOption = false;
  // The condition runs after the steps of the Tab walk, which lets it note in passing whether the
  // focus was ever inside the open section before it arrived at the switch.
  ASSERT_TRUE(test::tabUntil([&] {
    if (preferences->body()->isAncestorOf(QApplication::focusWidget())) reachedOption = true;
    return QApplication::focusWidget() == s->sessionFileSwitch();
  }));
  EXPECT_TRUE(reachedOption);
  window.grab().save(test::screensDir() + "/focus_ring_settings_switch.png");
  test::press(Qt::Key_Space);
  EXPECT_FALSE(s->sessionFileSwitch()->value());
  EXPECT_EQ(prefs->getBool("session_file_allowed"), false);
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(s->sessionFileSwitch());
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_FALSE(box->state().checked);
  EXPECT_TRUE(box->text(QAccessible::Name).startsWith("Keep me signed in"));
  // Return has to work like Space: the switch was just turned off, so this press turns it on
  // again.
  test::press(Qt::Key_Return);
  EXPECT_TRUE(s->sessionFileSwitch()->value());
  // Closed folds are opened so that the search for nameless controls also meets what is inside
  // them. Those already open are left alone, as a toggle would close them.
  for (AccordionItem* item : folds(s))
    if (!item->isExpanded()) item->toggle();
  QTest::qWait(380);
  test::settle();
  EXPECT_TRUE(test::namelessControls(&window).isEmpty()) << test::namelessControls(&window).join("\n").toStdString();
}

TEST_F(SettingsScreenTest, LocalAiCardsAndConsentFitTheDefaultWindow) {
  // The page's part of the default 1280 x 800 window beside the open sidebar.
  window.resize(1280 - 220, 800);
  SettingsScreen* s = make();
  LocalAiAccordion* ai = s->localAi();
  ASSERT_NE(ai, nullptr);
  ai->item()->toggle();
  QTest::qWait(380);
  // The service is started directly and not through the page, so the page has to follow the
  // service's state by itself before the cards are looked up.
  mcpService->enable();
  ASSERT_EQ(mcpService->status().state, mcp::McpRunState::running);
  test::settle();
  QTest::qWait(100);
  test::settle();
  auto tiles = ai->body()->tiles();
  ASSERT_EQ(tiles.size(), 6u);
  auto* scroll = s->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // Brings the last card into the picture. The checks below measure against the scrolled content
  // and do not depend on this position.
  scroll->ensureWidgetVisible(tiles.back(), 0, 40);
  test::settle();
  window.grab().save(test::screensDir() + "/settings_local_ai_default_window.png");
  for (auto* t : tiles) EXPECT_TRUE(fullyShown(t, scroll->widget())) << t->config().id;
  // The cards stand under the section's own text, inside the section.
  EXPECT_TRUE(fullyShown(ai->body(), scroll->widget()));

  // The consent question: its whole text is shown or can be scrolled to.
  QTest::mouseClick(ai->body()->switchRow()->buttons()[1], Qt::LeftButton);
  QTest::qWait(300);
  test::settle();
  // Looked up under the window, not under the page, and measured against the window further down,
  // as the question must fit the window as a whole.
  auto* dialog = window.findChild<QWidget*>(QStringLiteral("localAiConsentDialog"));
  ASSERT_NE(dialog, nullptr);
  window.grab().save(test::screensDir() + "/settings_local_ai_consent.png");
  EXPECT_TRUE(fullyShown(dialog, &window));
  auto* text = dialog->findChild<QLabel*>(QStringLiteral("localAiConsentText"));
  ASSERT_NE(text, nullptr);
  // A wrapped label needs more height the narrower it is. Being at least as high as its text needs
  // at its present width means no line is cut by the label itself; what does not fit the dialog is
  // left to the scroll area around it.
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));
  auto* textScroll = dialog->findChild<QScrollArea*>(QStringLiteral("localAiConsentScroll"));
  ASSERT_NE(textScroll, nullptr);
  EXPECT_TRUE(fullyShown(textScroll, &window));
  for (const char* name : {"localAiConsentCancel", "localAiConsentEnable"}) {
    auto* button = dialog->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(fullyShown(button, &window)) << name;
  }
  // A short window: the text scrolls, the buttons stay in view.
  window.resize(1280 - 220, 220);
  test::settle();
  QTest::qWait(50);
  test::settle();
  window.grab().save(test::screensDir() + "/settings_local_ai_consent_short.png");
  EXPECT_TRUE(fullyShown(dialog, &window));
  for (const char* name : {"localAiConsentCancel", "localAiConsentEnable"})
    EXPECT_TRUE(fullyShown(dialog->findChild<QWidget*>(QString::fromLatin1(name)), &window)) << name;
  // A scroll bar maximum above zero means the text is taller than the room it has, so the short
  // window really puts the scrolling to use.
  EXPECT_GT(textScroll->verticalScrollBar()->maximum(), 0);
  QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("localAiConsentCancel")), Qt::LeftButton);
  QTest::qWait(300);
  test::settle();
}

// The sync panel open on a 1280 x 800 window: every row of the comparison table keeps the
// height its text needs, however little room the page has.
TEST_F(SettingsScreenTest, TheSyncPanelsTableIsReadableAt1280By800) {
  window.resize(1280, 800);
  // Both options are set here, the backend and cloud sync, before the panel is opened with figures
  // to compare.
  SettingsScreen* s = make({.configured = true, .cloudSync = true});
  ASSERT_NE(s->sync(), nullptr);
  // Trades and templates agree on both sides, while the cloud has 1998 statistics against 2000
  // here, so the table has equal rows and one that is 2 short.
  SyncHealthState h;
  h.localTrades = 2000;
  h.cloudTrades = 2000;
  h.localTemplates = 3;
  h.cloudTemplates = 3;
  h.localStats = 2000;
  h.cloudStats = 1998;
  h.lastPullCompleted = true;
  // The figures are put straight into the state the panel reads, so no backend is asked for them.
  container->notifier(state::syncHealthStateProvider).set(h);
  test::settle();
  s->sync()->toggle();
  // The opening animates this widget's maximum height. Reaching QWIDGETSIZE_MAX, Qt's value for no
  // limit, marks the end, which is surer than a fixed wait.
  auto* clip = window.findChild<QWidget*>(QStringLiteral("syncAccordionClip"));
  ASSERT_NE(clip, nullptr);
  // Opened all the way (the opening animates the height).
  QTRY_COMPARE_WITH_TIMEOUT(clip->maximumHeight(), QWIDGETSIZE_MAX, 5000);
  test::settle();
  window.grab().save(test::screensDir() + "/settings_sync_1280x800.png");
  auto* table = window.findChild<QWidget*>(QStringLiteral("syncComparisonTable"));
  ASSERT_NE(table, nullptr);
  for (const char* name : {"localCountTrades", "cloudCountTrades", "localCountStudies", "cloudCountStats"}) {
    auto* label = window.findChild<QLabel*>(QString::fromUtf8(name));
    ASSERT_NE(label, nullptr) << name;
    // One line of text in the label's own font is the least height that keeps a number readable.
    EXPECT_GE(label->height(), label->fontMetrics().height()) << name;
    EXPECT_TRUE(label->isVisible()) << name;
  }
}

// At 1280 x 800 with every section open the page scrolls: every section keeps the height it
// asks for (nothing squashed, nothing overlapping) and the last one can be scrolled into view.
TEST_F(SettingsScreenTest, EverySectionOpenAt1280x800ScrollsAndNothingIsSquashed) {
  window.resize(1280, 800);
  SettingsScreen* s = make();
  // The sync section is not in this list and is toggled by itself below.
  for (auto* item : folds(s)) item->toggle();
  ASSERT_NE(s->sync(), nullptr);
  s->sync()->toggle();
  QTest::qWait(400);
  test::settle();
  ASSERT_TRUE(s->sync()->isExpanded());
  auto* scroll = s->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  std::vector<QWidget*> sections = {s->preferences(), s->storage(), s->sync(), s->localAi(), s->about()};
  for (size_t i = 0; i < sections.size(); ++i) {
    QWidget* w = sections[i];
    SCOPED_TRACE(w->objectName().toStdString());
    // Sections with wrapped text need a height that depends on their width; for the others the
    // minimum size hint is the measure.
    const int wanted = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->minimumSizeHint().height();
    EXPECT_GE(w->height(), wanted) << "squashed";
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << "squashed";
    if (i > 0) {
      // A section at y 100 with height 60 ends at 160, so the next one must start at 160 or lower.
      EXPECT_GE(w->y(), sections[i - 1]->y() + sections[i - 1]->height()) << "overlaps the one above";
    }
  }
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  window.grab().save(test::screensDir() + "/settings_all_open_top.png");
  for (int page = 1; page <= 6; ++page) {
    // The scroll bar clamps values beyond its maximum, so on a shorter page the later pictures
    // just repeat the bottom.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->pageStep() * page);
    test::settle();
    window.grab().save(test::screensDir() + QStringLiteral("/settings_all_open_%1.png").arg(page));
  }
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  test::settle();
  // The section's lower edge in viewport coordinates: at the end of the scroll range it may not
  // lie below the viewport, or the last lines could never be reached.
  const QPoint aboutBottom = s->about()->mapTo(scroll->viewport(), QPoint(0, s->about()->height()));
  EXPECT_LE(aboutBottom.y(), scroll->viewport()->height());
}

// The getters must be null and the window must hold no such widget either, which rules out
// sections that are built and merely hidden.
TEST_F(SettingsScreenTest, ATeamAccountSeesNoStorageSyncOrLocalAi) {
  SettingsScreen* s = make({.team = true, .configured = true});
  EXPECT_EQ(s->storage(), nullptr);
  EXPECT_EQ(s->sync(), nullptr);
  EXPECT_EQ(s->localAi(), nullptr);
  EXPECT_EQ(window.findChild<SyncAccordion*>(), nullptr);
  EXPECT_EQ(window.findChild<LocalAiAccordion*>(), nullptr);
  EXPECT_NE(s->preferences(), nullptr);
  EXPECT_NE(s->about(), nullptr);
  EXPECT_NE(s->profileCard(), nullptr);
  EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("settingsSignOut")), nullptr);
  window.grab().save(test::screensDir() + "/settings_page_team.png");
}

TEST_F(SettingsScreenTest, SectionsFoldOnLeavingSettingsAndComeBackFolded) {
  SettingsScreen* s = make();
  for (auto* item : folds(s)) item->toggle();
  QTest::qWait(380);
  for (auto* item : folds(s)) EXPECT_TRUE(item->isExpanded()) << item->title().toStdString();

  // A path below "/settings" is not a departure, so neither the generation nor the open folds may
  // change.
  s->_onRouteChange("/settings/anything");  // within the page: kept
  EXPECT_EQ(s->generation(), 0);
  for (auto* item : folds(s)) EXPECT_TRUE(item->isExpanded());

  // Leaving raises the generation, and it does so once: the next change goes from one outside page
  // to another and must not raise it again.
  s->_onRouteChange("/dashboard");
  EXPECT_EQ(s->generation(), 1);
  s->_onRouteChange("/trades");  // not on the page before either: no second reset
  EXPECT_EQ(s->generation(), 1);
  s->_onRouteChange("/settings");
  test::settle();
  // The generation is the last part of the object name, so "acc-about-0" has become "acc-about-1".
  EXPECT_EQ(s->about()->objectName(), QStringLiteral("acc-about-1"));
  for (auto* item : folds(s)) EXPECT_FALSE(item->isExpanded()) << item->title().toStdString();
}

TEST_F(SettingsScreenTest, AboutShowsTheVersionAndChecksForUpdates) {
  struct Case {
    bool loaded;
    const char* text;
  };
  for (const Case c : {Case{true, "v1.2.3 (45)"}, Case{false, "—"}}) {
    // The same text is expected in two places, the folded header and the row inside, with the
    // version known and while it is loading.
    SettingsScreen* s = make({.versionLoaded = c.loaded});
    EXPECT_EQ(s->about()->item()->subtitle(), QString::fromUtf8(c.text));
    EXPECT_EQ(s->about()->versionRowText(), QString::fromUtf8(c.text));
    // The page goes before the next make() call replaces the container under it.
    delete s;
  }
  SettingsScreen* s = make();
  s->about()->item()->toggle();
  QTest::qWait(380);
  const int before = updater->interactive;
  tap(QStringLiteral("aboutCheckForUpdates"));
  // A check asked for by button must be the interactive kind; a background one would leave this
  // counter as it was.
  EXPECT_EQ(updater->interactive, before + 1);
}

TEST_F(SettingsScreenTest, ContactSupportOpensTheMailOrSaysWhereToWrite) {
  SettingsScreen* s = make();
  tap(QStringLiteral("settingsContactSupport"));
  ASSERT_EQ(launcher->opened.size(), 1u);
  // The spaces of the subject are percent-encoded, as a mailto address may not contain them raw.
  EXPECT_EQ(launcher->opened[0], "mailto:" + supportEmailAddress().toStdString() + "?subject=Vorn%20Plix%20support");
  delete s;

  make({.launcherFails = true});
  tap(QStringLiteral("settingsContactSupport"));
  bool snack = false;
  // Any label in the window may carry the message, so the search goes by its full text, which must
  // name the address to write to.
  for (auto* label : window.findChildren<QLabel*>())
    snack = snack || label->text() == QStringLiteral("Could not open mail app. Email ") + supportEmailAddress();
  EXPECT_TRUE(snack);
}

TEST_F(SettingsScreenTest, SignOutAndDeleteAccountAskFirst) {
  // With a sync running, signing out takes two questions, while the delete path goes from its
  // first question to a separate dialog.
  make({.configured = true, .syncing = true});
  // A running broker sync is asked about first; going on leads to the ordinary question.
  tap(QStringLiteral("settingsSignOut"));
  EXPECT_TRUE(confirmMessage().contains(QStringLiteral("A broker sync is still running.")));
  tap(QStringLiteral("accountConfirmYes"));
  EXPECT_TRUE(confirmMessage().contains(QStringLiteral("Your data is stored locally on this device and will be preserved.")));
  tap(QStringLiteral("accountConfirmNo"));
  // Answering no must remove the question altogether, not only hide it, since the lookup finds
  // hidden widgets too.
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("accountConfirmDialog")), nullptr);

  tap(QStringLiteral("settingsDeleteAccount"));
  EXPECT_TRUE(confirmMessage().contains(QStringLiteral("Your account will be deactivated immediately")));
  tap(QStringLiteral("accountConfirmNo"));
  EXPECT_EQ(window.findChild<DeleteAccountConfirmDialog*>(), nullptr);
  tap(QStringLiteral("settingsDeleteAccount"));
  tap(QStringLiteral("accountConfirmYes"));
  // Yes to the first question only opens the second dialog. The test stops there, and the window's
  // clean-up removes it.
  EXPECT_NE(window.findChild<DeleteAccountConfirmDialog*>(), nullptr);
}

TEST_F(SettingsScreenTest, TheUpdateOfferShowsTheVersionAndAnswers) {
  make();
  auto windows = std::make_shared<QtUpdaterWindows>([this] { return &window; }, launcher);
  update::AppcastItem item;
  item.version = "2.0.0";
  item.displayVersion = "2.0";
  // Starts without a value, so "not answered yet" can be told from a refusal.
  std::optional<bool> answer;
  // The callback writes to a local variable by reference, so the offer has to be answered before
  // this test returns.
  windows->showOffer(item, [&](bool download) { answer = download; });
  QTest::qWait(350);
  test::settle();
  auto* message = window.findChild<QLabel*>(QStringLiteral("updaterMessage"));
  ASSERT_NE(message, nullptr);
  // The label holds rich text, so the expected message is escaped in the same way before it is
  // looked for.
  EXPECT_TRUE(message->text().contains(updateOfferMessage(item).toHtmlEscaped()));
  EXPECT_TRUE(message->text().contains(QStringLiteral("2.0")));
  window.grab().save(test::screensDir() + "/settings_update_offer.png");
  tap(QStringLiteral("updaterYes"));
  EXPECT_EQ(answer, true);

  // Only the path is used here: the file is never created, and its folder name has a space in it
  // on purpose of the message check.
  windows->showDownloaded(item, (root / "Vorn Plix updates" / "vorn-plix-2.0.tar.gz").string());
  QTest::qWait(350);
  test::settle();
  message = window.findChild<QLabel*>(QStringLiteral("updaterMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->text().contains(QString::fromStdString((root / "Vorn Plix updates").string())));
  window.grab().save(test::screensDir() + "/settings_update_downloaded.png");
  tap(QStringLiteral("updaterYes"));
  // Exactly one address also shows that accepting the offer earlier opened nothing.
  ASSERT_EQ(launcher->opened.size(), 1u);
  // rfind with start 0 can match only at the very beginning, so this tests for the prefix.
  EXPECT_EQ(launcher->opened[0].rfind("file://", 0), 0u);
}

// A part still being made is not styled by being shown while its parent is hidden, and every
// part ends up shown or hidden as asked once the parent shows.
TEST(SetShownWithParentTest, LeavesAPartUnstyledUntilItsParentShowsAndEndsAsAsked) {
  struct Case {
    const char* name;
    bool hiddenBefore;  // the part was hidden explicitly first
    bool parentShown;   // the parent is on screen at the call
    bool shown;
    bool styledAtCall;  // the part's tree is styled by the call itself
  };
  // Qt shows a child together with its parent unless the child was hidden explicitly. A new part
  // can therefore be left alone until the parent shows, while one hidden before needs a real show,
  // and that call styles its tree at once.
  const Case cases[] = {
      {"new part, parent hidden", false, false, true, false},
      {"hidden part, parent hidden", true, false, true, true},
      {"new part hidden, parent hidden", false, false, false, false},
      {"hidden part, parent shown", true, true, true, true},
  };
  for (const Case& c : cases) {
    QWidget parent;
    parent.resize(200, 100);
    if (c.parentShown) parent.show();
    auto* part = new QWidget(&parent);
    auto* inner = new QLabel(QStringLiteral("x"), part);
    if (c.hiddenBefore) part->hide();
    setShownWithParent(part, c.shown);
    // The label inside is examined, not the part itself, as styling a widget also reaches its
    // children and it is the whole tree that should be spared.
    EXPECT_EQ(inner->testAttribute(Qt::WA_WState_Polished), c.styledAtCall) << c.name;
    parent.show();
    // isVisible() is true only when the ancestors are visible too, so the outcome is judged after
    // the parent has been shown.
    EXPECT_EQ(part->isVisible(), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace vp
