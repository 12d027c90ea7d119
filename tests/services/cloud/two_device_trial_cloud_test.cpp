// What the two-device trial (bench/two_device_trial.cpp) found, each as the smallest case
// against the real server: two devices of one user over PostgreSQL.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "presentation/widgets/sync_accordion/sync_accordion_rules.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/connectivity_service.h"
#include "services/platform/connectivity_monitor.h"
#include "services/platform/timer_clock.h"
#include "services/sync_debouncer.h"
#include "services/sync_service.h"
#include "state/providers/database_provider.h"
#include "state/providers/initial_sync_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_orchestration_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::test {
namespace {

using Device = SyncCloudDevice;

class TwoDeviceTrialCloudTest : public SyncCloudTest {
 protected:
  TwoDeviceTrialCloudTest() : SyncCloudTest("vp_two_device_trial_") {}

  // A template with a net P&L column, sheet "s" on it and three trades with their
  // statistics rows, all in the cloud.
  void journal(Device& d) {
    const std::string u = d.userId;
    d.putNetPnlSheet();
    for (int i = 0; i < 3; ++i) {
      const std::string id = "t" + std::to_string(i);
      putRow(*d.db, db::tradesTable(),
             db::Trade{.id = id, .userId = u, .sheetId = "s", .data = Json{{"pnl", 100 * (i + 1)}}, .sortOrder = i,
                       .createdAt = kSyncCloudT0 + i, .updatedAt = kSyncCloudT0 + 10 + i, .context = "live",
                       .source = "manual"});
      db::syncTradeStats(*d.db, id);
      d.enqueue("trades", id);
    }
    pushAll(d);
    ASSERT_EQ(d.count("SELECT COUNT(*) FROM sync_queue"), 0);
    ASSERT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_stats_data WHERE sheet_id = 's'"), 3);
  }
  size_t studyOfSheet(Device& d) {
    const std::string study = d.db->researchDao().createStudy(
        db::NewStudy{.userId = d.userId, .name = "Sheet S", .description = {}, .groupId = {}, .templateId = "tpl", .source = "trades", .tradeFilter = {}});
    return d.db->researchDao().populateFromTrades(Json{{"sheetId", "s"}}, study, d.userId);
  }
};

// B pulls the trades and their statistics rows in one pull (the other device's rows, as they
// stand in the cloud): B's rows name the trades' sheet as A's and the cloud's do, so a study
// filled from that sheet's trades on B holds them, as it does on A.
TEST_F(TwoDeviceTrialCloudTest, StatisticsRowsPulledWithTheirTradesKeepTheTradesSheet) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  Device& b = device(user, "b");
  ASSERT_TRUE(pull(b));
  ASSERT_EQ(b.count("SELECT COUNT(*) FROM trades"), 3);
  ASSERT_EQ(b.count("SELECT COUNT(*) FROM trade_stats_data"), 3);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_stats_data WHERE sheet_id IS 's'"), 3)
      << "statistics rows with no sheet: "
      << b.count("SELECT COUNT(*) FROM trade_stats_data WHERE sheet_id IS NULL");
  EXPECT_EQ(studyOfSheet(a), 3u);
  EXPECT_EQ(studyOfSheet(b), 3u) << "a study of sheet S made on B misses the trades B pulled";
}

// A device as the app runs it (its container with the push on enqueue, the health and the
// start-up sync), the push's debounce on a stepped clock: a push that has not ended yet.
struct PanelDevice {
  std::filesystem::path dir;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<SyncService> service;
  std::shared_ptr<ManualTimerClock> debounceClock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<backend::RealtimeClient> realtime;
  std::unique_ptr<state::ProviderContainer> container;
  std::vector<state::Subscription> kept;

  ~PanelDevice() {
    kept.clear();
    container.reset();
    realtime.reset();
    service.reset();
    if (db) db->close();
  }
  std::string chip() {
    const auto status = container->read(state::syncStatusProvider);
    return sync_accordion::_chipLabel(sync_accordion::DotInputs{true, status, true},
                                      container->read(state::syncHealthStateProvider))
        .toStdString();
  }
};

// A writes trades after its panel said "All synced"; while their push has not ended (a large
// import's takes seconds) the panel counts them queued and no longer says "All synced".
TEST_F(TwoDeviceTrialCloudTest, ThePanelCountsEntriesQueuedAfterItsLastRefresh) {
  const auto user = cloud.makeUser();
  PanelDevice a;
  a.dir = root / "a";
  std::filesystem::create_directories(a.dir / "images");
  a.db = std::make_shared<db::AppDatabase>([dir = a.dir] { return dir; });
  a.prefs = std::make_shared<PreferencesStore>(a.dir / "prefs.json");
  a.client = makeClient(cloud.baseUrl(),
                        std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()));
  a.client->initialize();
  ASSERT_FALSE(signIn(*a.client, user.email, user.password).error);
  a.service = std::make_shared<SyncService>(*a.db, a.client, std::nullopt, a.prefs, a.db);
  a.realtime = std::shared_ptr<backend::RealtimeClient>(
      backend::RealtimeClient::forCloud(*a.client, cloud.publishableKey(), std::make_shared<ManualTimerClock>())
          .release());
  auto monitor = std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{ConnectionKind::ethernet});
  const std::filesystem::path dir = a.dir;
  a.container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(a.db),
      state::preferencesStoreProvider.overrideWithValue(a.prefs),
      state::supabaseClientProvider.overrideWithValue(a.client),
      state::cloudSyncEnabledProvider.overrideWithValue(true),
      state::syncServiceProvider.overrideWithValue(a.service),
      state::realtimeClientProvider.overrideWithValue(a.realtime),
      state::syncTimerClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(a.debounceClock)),
      state::connectivityServiceProvider.overrideWithValue(std::make_shared<ConnectivityService>(monitor)),
      state::isMentorProvider.overrideWithValue(false),
      state::syncHealthClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(std::make_shared<ManualTimerClock>())),
      state::syncHealthPathsProvider.overrideWithValue(
          state::SyncHealthPaths{[dir] { return dir; }, [dir] { return dir / "images"; }}),
  });
  a.kept.push_back(a.container->listen(state::pushOnEnqueueProvider, [](const auto&) {}));
  a.kept.push_back(a.container->listen(state::syncHealthNotifierProvider, [](const auto&) {}));
  bool started = false;
  state::runStartupSync(*a.container, a.service, a.db, [&] { started = true; });
  cloud.waitUntil([&] { return started; });
  cloud.waitUntil([&] { return a.chip() == "All synced"; });

  const std::string u = user.userId;
  putRow(*a.db, db::tableTemplatesTable(),
         db::TableTemplate{.id = "tpl", .userId = u, .name = "T", .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
  putRow(*a.db, db::sheetsTable(),
         db::Sheet{.id = "s", .userId = u, .templateId = "tpl", .name = "S", .type = "journal", .icon = "book",
                   .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
  a.db->transaction([&] {
    a.service->enqueueRecord("table_templates", "tpl", true);
    a.service->enqueueRecord("sheets", "s", true);
    for (int i = 0; i < 30; ++i) {
      const std::string id = "t" + std::to_string(i);
      putRow(*a.db, db::tradesTable(),
             db::Trade{.id = id, .userId = u, .sheetId = "s", .data = Json{{"n", i}}, .sortOrder = i,
                       .createdAt = kSyncCloudT0 + i, .updatedAt = kSyncCloudT0 + 10 + i, .context = "live",
                       .source = "manual"});
      // As a writer's batch does: the last entry wakes the listeners.
      a.service->enqueueRecord("trades", id, i < 29);
    }
  });
  ASSERT_EQ(a.db->connection().queryInt("SELECT COUNT(*) FROM sync_queue").value_or(-1), 32);
  auto pusher = a.container->read(state::pushOnEnqueueProvider);
  ASSERT_TRUE(pusher);
  cloud.waitUntil([&] { return pusher->timerPending(); });
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 3000 && a.chip() == "All synced") {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(a.chip(), "32 pending") << "32 entries wait for the push, none is in the cloud";
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trades"), 0);
}

}  // namespace
}  // namespace vp::test
