// The sync panel: its rules as tables (the overall state in rule order, colours at their
// thresholds, relative times, tooltips), the panel in its states, the log viewer and the
// clearing of a stuck outbox; with pictures for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <random>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "presentation/widgets/sidebar/sidebar_tooltip.h"
#include "presentation/widgets/sync_accordion/sync_accordion.h"
#include "presentation/widgets/sync_accordion/sync_accordion_rules.h"
#include "services/connectivity_service.h"
#include "services/platform/clipboard.h"
#include "services/platform/connectivity_monitor.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"

namespace vp {
namespace {

namespace fs = std::filesystem;
using namespace sync_accordion;
using state::SyncStatus;

constexpr int64_t kPanelNow = 1'767'225'600'000;  // 2026-01-01T00:00:00Z
constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 60 * kMinute;

SyncHealthState matchingHealth() {
  SyncHealthState h;
  h.localTrades = 12;
  h.localTemplates = 2;
  h.localSetups = 1;
  h.localImages = 4;
  h.localStats = 12;
  h.localStudies = 1;
  h.cloudTrades = 12;
  h.cloudTemplates = 2;
  h.cloudSetups = 1;
  h.cloudImages = 4;
  h.cloudStats = 12;
  h.cloudStudies = 1;
  h.lastSyncAt = kPanelNow - 90 * kMinute;
  h.lastPullCompleted = true;
  h.dbSizeBytes = 5'300'000;
  h.mediaSizeBytes = 2'100'000;
  return h;
}

TEST(SyncAccordionRules, TheOverallStateTakesTheFirstRuleThatHolds) {
  SyncHealthState matching = matchingHealth();
  SyncHealthState pending = matching;
  pending.pendingCount = 3;
  SyncHealthState differs = matching;
  differs.cloudTrades = 5;
  SyncHealthState studiesUncounted = matching;
  studiesUncounted.cloudStudies.reset();
  SyncHealthState fresh;  // nothing counted, never synced
  SyncHealthState syncedNotCounted;
  syncedNotCounted.lastSyncAt = kPanelNow;
  syncedNotCounted.lastPullCompleted = true;
  // Matching counts are not enough: the cloud may hold changes no pull of this run saw.
  SyncHealthState notPulledYet = matching;
  notPulledYet.lastPullCompleted.reset();
  SyncHealthState pullHeld = matching;
  pullHeld.lastPullCompleted = false;
  pullHeld.cursorHeld = true;
  pullHeld.unreadableRows = 1;
  SyncHealthState refused = matching;
  refused.refusedEntries = 1;
  struct Case {
    const char* name;
    DotInputs in;
    SyncHealthState health;
    DotState dot;
    const char* chip;
  };
  const Case cases[] = {
      {"cloud sync off", {false, SyncStatus::error, false}, pending, DotState::offline, "Device-only"},
      {"syncing wins over an error", {true, SyncStatus::syncing, false}, pending, DotState::syncing, "Syncing..."},
      {"an error even offline", {true, SyncStatus::error, false}, matching, DotState::error, "Sync error"},
      {"offline with matching counts", {true, SyncStatus::done, false}, matching, DotState::offline, "Offline"},
      {"pending entries", {true, SyncStatus::done, true}, pending, DotState::pending, "3 pending"},
      {"counts match", {true, SyncStatus::done, true}, matching, DotState::synced, "All synced"},
      {"a count differs", {true, SyncStatus::idle, true}, differs, DotState::pending, "0 pending"},
      {"a cloud count absent", {true, SyncStatus::idle, true}, studiesUncounted, DotState::pending, "0 pending"},
      {"never synced", {true, SyncStatus::idle, true}, fresh, DotState::neverSynced, "Never synced"},
      {"synced, cloud not counted yet", {true, SyncStatus::idle, true}, syncedNotCounted, DotState::synced,
       "All synced"},
      {"no pull completed in this run", {true, SyncStatus::idle, true}, notPulledYet, DotState::pending, "0 pending"},
      {"the last pull held its cursor", {true, SyncStatus::done, true}, pullHeld, DotState::error, "Sync error"},
      {"an edit refused for good", {true, SyncStatus::done, true}, refused, DotState::error, "Sync error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.in.cloudSyncEnabled) { EXPECT_EQ(_resolveDot(c.in, c.health), c.dot); }
    EXPECT_EQ(_chipLabel(c.in, c.health), QString::fromUtf8(c.chip));
  }
}

TEST(SyncAccordionRules, ColoursChangeAtTheirThresholds) {
  struct Case {
    const char* name;
    PanelValue value;
    QColor color;
  };
  auto storageAt = [](int64_t percent) {
    SyncHealthState h;
    h.dbSizeBytes = (h.storageLimitBytes * percent + 99) / 100;  // at least that share
    return _storageUsedValue(h);
  };
  const Case cases[] = {
      {"queue 0", _queueValue(0), palette::grey},
      {"queue 1", _queueValue(1), palette::amber},
      {"queue 50", _queueValue(50), palette::amber},
      {"queue 51", _queueValue(51), palette::lightRed},
      {"images 5", _imagesPendingValue(5), palette::amber},
      {"images 6", _imagesPendingValue(6), palette::lightRed},
      {"storage 69 %", storageAt(69), palette::agreeGreen},
      {"storage 70 %", storageAt(70), palette::amber},
      {"storage 89 %", storageAt(89), palette::amber},
      {"storage 90 %", storageAt(90), palette::lightRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.color, c.color);
  }
  EXPECT_EQ(_queueValue(51).text, QStringLiteral("51 pending"));
  EXPECT_EQ(storageAt(70).text, QStringLiteral("70% used"));
}

TEST(SyncAccordionRules, RelativeTimesTruncateEachUnit) {
  struct Case {
    int64_t elapsedMs;
    const char* text;
    QColor color;
  };
  const Case cases[] = {
      {0, "just now", palette::grey},
      {59'999, "just now", palette::grey},
      {60'000, "1m ago", palette::grey},
      {59 * kMinute + 59'999, "59m ago", palette::grey},
      {kHour, "1h ago", palette::amber},
      {90 * kMinute, "1h ago", palette::amber},
      {24 * kHour - 1, "23h ago", palette::amber},
      {24 * kHour, "1d ago", palette::lightRed},
      {25 * kHour, "1d ago", palette::lightRed},
      {73 * kHour, "3d ago", palette::lightRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsedMs);
    EXPECT_EQ(_relativeTime(c.elapsedMs), QString::fromUtf8(c.text));
    EXPECT_EQ(_relativeTimeColor(c.elapsedMs), c.color);
  }
}

TEST(SyncAccordionRules, TooltipsNotesAndLastSyncTexts) {
  struct Case {
    const char* name;
    int64_t local;
    std::optional<int64_t> cloud;
    bool mentorBlocked;
    int64_t fromBroker, shared;
    const char* text;
  };
  const Case cases[] = {
      {"cloud has more", 3, 5, false, 0, 0,
       "Local 3 · Cloud 5\n\nThe cloud has newer data — it's being pulled down."},
      {"local has more", 5, 3, false, 0, 0,
       "Local 5 · Cloud 3\n\nLocal changes are still uploading; this clears once sync finishes."},
      {"mentor block", 3, 5, true, 0, 0,
       "Local 3 · Cloud 5\n\nCloud copies are kept so your mentor can still see them — this difference is expected."},
      {"trades breakdown", 7, 4, false, 2, 1,
       "Local 7 · Cloud 4\n2 from broker\n1 shared with your mentor\n\nLocal changes are still uploading; this clears "
       "once sync finishes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_desyncTooltip(c.local, c.cloud, c.mentorBlocked, c.fromBroker, c.shared), QString::fromUtf8(c.text));
  }

  SyncHealthState h = matchingHealth();
  h.localTrades = 3;
  h.cloudTrades = 5;
  auto note = _differenceNote(h);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text,
            QStringLiteral("Local changes upload automatically on the next sync — hover the (i) for details."));
  EXPECT_EQ(note->color, palette::amber);
  EXPECT_EQ(_cloudCountColor(_comparisonRows(h)[0], false), palette::amber);
  h.mentorSyncBlocked = true;
  EXPECT_EQ(_differenceNote(h)->color, palette::accent);
  EXPECT_EQ(_cloudCountColor(_comparisonRows(h)[0], true), palette::accent);
  h.pendingCount = 1;
  EXPECT_FALSE(_differenceNote(h));

  SyncHealthState never;
  EXPECT_EQ(_lastSyncValue(never, kPanelNow), (PanelValue{QStringLiteral("never"), palette::amber}));
  never.localTrades = 2;
  EXPECT_EQ(_lastSyncValue(never, kPanelNow), (PanelValue{QStringLiteral("unknown"), palette::amber}));
  EXPECT_EQ(_cloudCountText(_comparisonRows(never)[0]), QStringLiteral("--"));
  EXPECT_EQ(_rowStatus(_comparisonRows(never)[0]), RowStatus::none);

  SyncHealthState images = matchingHealth();
  images.imagesNotUploaded = 2;
  EXPECT_FALSE(_showImagesPending(images));  // the cloud has them all
  images.cloudImages = 3;
  EXPECT_TRUE(_showImagesPending(images));
  EXPECT_EQ(syncLogViewerText(QStringLiteral("a\nbb\ncc"), 4), QStringLiteral("cc"));
}

class SyncAccordionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("vp_sync_panel_" + std::to_string(rd()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    SyncLogger::resetTrimForTesting();
    window.resize(520, 760);
    window.setObjectName(QStringLiteral("syncPanelWindow"));
    window.setStyleSheet(QStringLiteral("#syncPanelWindow { background: #0C0C0E; }"));
    window.show();
    test::settle();
  }
  void TearDown() override {
    panel.reset();
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    container.reset();
    database.reset();
    fs::remove_all(root);
  }
  void make(bool cloud, bool online = true, bool liveHealth = false) {
    panel.reset();
    // Online at first: the service reports only changes, so going offline is one.
    monitor = std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{ConnectionKind::wifi});
    database = std::make_shared<db::AppDatabase>([dir = root] { return dir; });
    std::vector<state::Override> overrides{
        state::cloudSyncEnabledProvider.overrideWithValue(cloud),
        state::databaseProvider.overrideWithValue(database),
        state::preferencesStoreProvider.overrideWithValue(std::make_shared<PreferencesStore>(root / "prefs.json")),
        state::clipboardProvider.overrideWithValue(std::shared_ptr<Clipboard>(clipboard)),
        state::connectivityServiceProvider.overrideWithValue(std::make_shared<ConnectivityService>(monitor)),
        state::syncHealthPathsProvider.overrideWithValue(
            state::SyncHealthPaths{[this] { return root; }, [this] { return root / "images"; }}),
    };
    overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
    if (!liveHealth)
      overrides.push_back(state::syncHealthNotifierProvider.overrideWithValue(std::shared_ptr<state::SyncHealthNotifier>()));
    container = std::make_unique<state::ProviderContainer>(overrides);
    panel = std::make_unique<SyncAccordion>(*container, &window);
    // The stream has no value until the monitor reports a change.
    if (!online) monitor->report({ConnectionKind::none});
    panel->setNowForTesting([] { return kPanelNow; });
    panel->setGeometry(10, 10, 500, 740);
    panel->show();
    test::settle();
  }
  void setHealth(const SyncHealthState& h) {
    container->notifier(state::syncHealthStateProvider).set(h);
    test::settle();
  }
  void expand() {
    panel->toggle();
    QTest::qWait(360);
    test::settle();
  }
  QString text(const char* name) {
    auto* label = panel->findChild<QLabel*>(QString::fromUtf8(name));
    return label ? label->text() : QStringLiteral("<none>");
  }
  QColor colorOf(const char* name) {
    auto* label = panel->findChild<QLabel*>(QString::fromUtf8(name));
    return label ? label->palette().color(QPalette::WindowText) : QColor();
  }
  void shoot(const QString& name) { window.grab().save(test::screensDir() + "/" + name + ".png"); }

  fs::path root;
  QWidget window;
  std::shared_ptr<FakeConnectivityMonitor> monitor;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<SyncAccordion> panel;
  std::vector<state::Override> extraOverrides;
};

TEST_F(SyncAccordionTest, LocalModeShowsTheLocalLibrary) {
  make(false);
  SyncHealthState h = matchingHealth();
  setHealth(h);
  EXPECT_EQ(panel->title(), QStringLiteral("Local Library"));
  EXPECT_EQ(panel->chipText(), QStringLiteral("Device-only"));
  EXPECT_FALSE(panel->isExpanded());
  expand();
  EXPECT_TRUE(panel->isExpanded());
  EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("syncLocalBody")), nullptr);
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("syncComparisonTable")), nullptr);
  EXPECT_EQ(text("localCountTrades"), QStringLiteral("12"));
  EXPECT_EQ(text("syncDatabaseRowValue"), QStringLiteral("5.1 MB"));
  shoot(QStringLiteral("sync_panel_local"));
}

TEST_F(SyncAccordionTest, CloudStatesShowTheirChipTableAndRows) {
  struct Case {
    const char* name;
    bool online;
    SyncStatus status;
    std::function<void(SyncHealthState&)> change;
    const char* chip;
    const char* png;
  };
  const Case cases[] = {
      {"all synced", true, SyncStatus::done, [](SyncHealthState&) {}, "All synced · 1h ago", "sync_panel_synced"},
      {"cloud newer, no outbox", true, SyncStatus::done,
       [](SyncHealthState& h) {
         h.localTrades = 3;
         h.cloudTrades = 5;
         h.imagesNotUploaded = 6;
         h.cloudImages = 3;
         h.dbSizeBytes = h.storageLimitBytes * 75 / 100;
       },
       "0 pending · 1h ago", "sync_panel_differs"},
      {"never synced", true, SyncStatus::idle, [](SyncHealthState& h) { h = SyncHealthState{}; }, "Never synced",
       "sync_panel_never"},
      {"offline with a backlog", false, SyncStatus::done,
       [](SyncHealthState& h) {
         h.pendingCount = 51;
         h.lastSyncAt = kPanelNow - 25 * kHour;
       },
       "Offline · 1d ago", "sync_panel_offline"},
      {"a cloud row could not be read", true, SyncStatus::done,
       [](SyncHealthState& h) {
         h.lastPullCompleted = false;
         h.cursorHeld = true;
         h.unreadableRows = 1;
       },
       "Sync error · 1h ago", "sync_panel_unreadable"},
      {"the cloud refused an edit", true, SyncStatus::done, [](SyncHealthState& h) { h.refusedEntries = 2; },
       "Sync error · 1h ago", "sync_panel_refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(true, c.online);
    container->notifier(state::syncStatusProvider).set(c.status);
    SyncHealthState h = matchingHealth();
    c.change(h);
    setHealth(h);
    EXPECT_EQ(panel->title(), QStringLiteral("Sync Status"));
    EXPECT_EQ(panel->chipText(), QString::fromUtf8(c.chip));
    expand();
    shoot(QString::fromUtf8(c.png));
    const std::string name = c.name;
    if (name == "cloud newer, no outbox") {
      EXPECT_EQ(colorOf("cloudCountTrades"), palette::amber);
      auto* tip = panel->findChild<SidebarTooltip*>(QStringLiteral("rowInfoTrades"));
      ASSERT_NE(tip, nullptr);
      EXPECT_TRUE(tip->message().endsWith(QStringLiteral("The cloud has newer data — it's being pulled down.")));
      EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("rowCheckTemplates")), nullptr);
      EXPECT_EQ(text("syncDifferenceNoteText"),
                QStringLiteral("Local changes upload automatically on the next sync — hover the (i) for details."));
      EXPECT_EQ(text("syncImagesPendingRowValue"), QStringLiteral("6"));
      EXPECT_EQ(colorOf("syncImagesPendingRowValue"), palette::lightRed);
      EXPECT_EQ(colorOf("syncStorageUsed"), palette::amber);
    } else if (name == "never synced") {
      EXPECT_EQ(text("syncLastSyncRowValue"), QStringLiteral("never"));
      EXPECT_EQ(text("cloudCountTrades"), QStringLiteral("--"));
      EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("rowInfoTrades")), nullptr);
      EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("rowCheckTrades")), nullptr);
    } else if (name == "a cloud row could not be read") {
      EXPECT_TRUE(text("syncUnreadableNoteText").startsWith(QStringLiteral("1 row could not be read")))
          << text("syncUnreadableNoteText").toStdString();
      EXPECT_EQ(text("syncLastPullRowValue"), QStringLiteral("held back — the same changes are asked for again"));
      EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("syncNowLink")), nullptr);
    } else if (name == "the cloud refused an edit") {
      EXPECT_EQ(text("syncRefusedNoteText"),
                QStringLiteral("2 edits were refused by the cloud and left the queue; see the sync log."));
    } else if (name == "offline with a backlog") {
      EXPECT_EQ(text("syncQueueRowValue"), QStringLiteral("51 pending"));
      EXPECT_EQ(colorOf("syncQueueRowValue"), palette::lightRed);
      EXPECT_EQ(colorOf("syncLastSyncRowValue"), palette::lightRed);
    } else {
      EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("syncImagesPendingRow")), nullptr);
      EXPECT_EQ(text("syncStorageTotal"), QStringLiteral("7.1 MB / 1.0 GB"));
    }
    panel.reset();
  }
}

// Local + Broker never sends the journal: the local rows the cloud lacks are not said to be
// uploading, neither under the table nor in a row's tooltip.
TEST_F(SyncAccordionTest, LocalPlusBrokerClaimsNoUploadOfTheJournal) {
  extraOverrides.push_back(state::effectiveStorageModeProvider.overrideWithValue(state::StorageMode::localPlusBroker));
  make(true);
  SyncHealthState h = matchingHealth();
  h.localTrades = 12;
  h.cloudTrades = 4;
  setHealth(h);
  expand();
  shoot(QStringLiteral("sync_panel_local_plus_broker"));
  EXPECT_EQ(text("syncDifferenceNoteText"),
            QStringLiteral("Your storage mode syncs only part of your journal; the rest stays on this device — that's "
                           "why counts can differ. Hover the (i) for details."));
  auto* tip = panel->findChild<SidebarTooltip*>(QStringLiteral("rowInfoTrades"));
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->message().endsWith(QStringLiteral("Your storage mode keeps these on this device; they do not upload.")))
      << tip->message().toStdString();
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("syncImagesPendingRow")), nullptr);
  for (auto* label : panel->findChildren<QLabel*>())
    EXPECT_FALSE(label->text().contains(QStringLiteral("upload automatically"))) << label->text().toStdString();
}

TEST_F(SyncAccordionTest, TheLogViewerShowsTheTailAndCopiesTheWholeText) {
  make(true);
  std::string big;
  for (int i = 0; i < 20'000; ++i) big += "[2026-01-01T00:00:00] line " + std::to_string(i) + " " + std::string(480, 'x') + "\n";
  ASSERT_GT(big.size(), 9'000'000u);
  std::ofstream(SyncLogger::logFile(), std::ios::binary) << big;
  setHealth(matchingHealth());
  panel->_showSyncLog();
  QPlainTextEdit* text = nullptr;
  for (int i = 0; i < 200 && !text; ++i) {
    QTest::qWait(20);
    text = window.findChild<QPlainTextEdit*>(QStringLiteral("syncLogText"));
  }
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral("line 19999 ") + QString(480, QLatin1Char('x')) + "\n"));
  EXPECT_LT(text->toPlainText().size(), 300'000);
  test::settle();
  window.grab().save(test::screensDir() + "/sync_log_viewer.png");
  auto* copy = window.findChild<QWidget*>(QStringLiteral("syncLogCopy"));
  ASSERT_NE(copy, nullptr);
  QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
  test::settle();
  ASSERT_TRUE(clipboard->text());
  EXPECT_EQ(clipboard->text()->size(), big.size());
  EXPECT_EQ(*clipboard->text(), big);
}

TEST_F(SyncAccordionTest, AMissingLogShowsItsPlaceholder) {
  make(true);
  panel->_showSyncLog();
  QPlainTextEdit* text = nullptr;
  for (int i = 0; i < 200 && !text; ++i) {
    QTest::qWait(20);
    text = window.findChild<QPlainTextEdit*>(QStringLiteral("syncLogText"));
  }
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText(), QStringLiteral("(no sync log)"));
}

TEST_F(SyncAccordionTest, ClearingAStuckQueueDropsTheUsersEntries) {
  make(true, true, true);
  for (int i = 0; i < 7; ++i)
    database->syncQueueDao().enqueue(db::SyncQueueCompanion{
        .id = "e" + std::to_string(i), .targetTable = "trades", .recordId = "t" + std::to_string(i),
        .operation = "upsert", .payload = std::string("{}"), .createdAt = int64_t(1),
        .userId = std::string("dev-local-user")});
  database->syncQueueDao().enqueue(db::SyncQueueCompanion{.id = "other", .targetTable = "trades", .recordId = "x",
                                                          .operation = "upsert", .payload = std::string("{}"),
                                                          .createdAt = int64_t(1), .userId = std::string("someone-else")});
  container->read(state::syncHealthNotifierProvider)->refresh(true);
  // Checked below.
  (void)QTest::qWaitFor([&] { return container->read(state::syncHealthStateProvider).pendingCount == 7; }, 5000);
  ASSERT_EQ(container->read(state::syncHealthStateProvider).pendingCount, 7);

  struct Step {
    const char* button;
    int64_t left;
  };
  for (const Step step : {Step{"clearQueueCancel", 7}, Step{"clearQueueConfirm", 0}}) {
    SCOPED_TRACE(step.button);
    panel->_confirmClearQueue();
    test::settle();
    QTest::qWait(300);
    if (std::string(step.button) == "clearQueueConfirm") shoot(QStringLiteral("sync_clear_queue_dialog"));
    auto* button = window.findChild<QWidget*>(QString::fromUtf8(step.button));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Checked below.
    (void)QTest::qWaitFor([&] { return container->read(state::syncHealthStateProvider).pendingCount == step.left; },
                          5000);
    EXPECT_EQ(container->read(state::syncHealthStateProvider).pendingCount, step.left);
    test::settle();
  }
  QLabel* snack = nullptr;
  for (auto* label : window.findChildren<QLabel*>())
    if (label->text().startsWith(QStringLiteral("Cleared "))) snack = label;
  ASSERT_NE(snack, nullptr);
  EXPECT_EQ(snack->text(), QStringLiteral("Cleared 7 pending entries"));
  EXPECT_EQ(database->syncQueueDao().getPendingCount("someone-else"), 1);
}

}  // namespace
}  // namespace vp
