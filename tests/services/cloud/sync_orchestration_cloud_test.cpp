// The background sync against the real server: a trade edited on one device reaches the
// other through the user's channel one second after the announcement, a change made while
// the sockets were down arrives after the rejoin, and the start-up sync of a fresh device
// deletes no cloud row, reconciles only after a complete pull and steps around reconcile
// for the student of an active mentor.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <random>

#include "data/database/app_database.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/trades.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/connectivity_service.h"
#include "services/platform/connectivity_monitor.h"
#include "services/platform/timer_clock.h"
#include "services/sync_debouncer.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"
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

namespace fs = std::filesystem;
using state::SyncStatus;

// One device as the app runs it: its own journal, preferences, session, engine, realtime
// client (on a stepped clock) and container.
struct OrchestratedDevice {
  fs::path dir;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<SyncService> service;
  std::shared_ptr<ManualTimerClock> debounceClock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<ManualTimerClock> socketClock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<backend::RealtimeClient> realtime;
  std::unique_ptr<state::ProviderContainer> container;
  std::vector<state::Subscription> kept;

  ~OrchestratedDevice() {
    kept.clear();
    container.reset();
    realtime.reset();
    service.reset();
    if (db) db->close();
  }
  db::Connection& conn() { return db->connection(); }
  int64_t count(const std::string& sql) { return conn().queryInt(sql).value_or(-1); }
};

class SyncOrchestrationCloud : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();

  void SetUp() override {
    cloud.resetData();
    std::random_device rd;
    root = fs::temp_directory_path() / ("vp_orchestration_" + std::to_string(rd()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    SyncLogger::resetTrimForTesting();
    SyncRetrySchedule::clearAllForTesting();
    user = cloud.makeUser();
  }
  void TearDown() override {
    devices.clear();
    setDebugLogSinkForTesting({});
    fs::remove_all(root);
  }

  OrchestratedDevice& device(const std::string& name, QString baseUrl = {}) {
    auto d = std::make_unique<OrchestratedDevice>();
    d->dir = root / name;
    fs::create_directories(d->dir / "images");
    d->db = std::make_shared<db::AppDatabase>([dir = d->dir] { return dir; });
    d->prefs = std::make_shared<PreferencesStore>(d->dir / "prefs.json");
    d->client = makeClient(baseUrl.isEmpty() ? cloud.baseUrl() : baseUrl,
                           std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>()));
    d->client->initialize();
    EXPECT_FALSE(signIn(*d->client, user.email, user.password).error);
    d->service = std::make_shared<SyncService>(*d->db, d->client, std::nullopt, d->prefs, d->db);
    d->realtime = std::shared_ptr<backend::RealtimeClient>(
        backend::RealtimeClient::forCloud(*d->client, cloud.publishableKey(), d->socketClock).release());
    auto monitor = std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{ConnectionKind::ethernet});
    OrchestratedDevice* raw = d.get();
    d->container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(d->db),
        state::preferencesStoreProvider.overrideWithValue(d->prefs),
        state::supabaseClientProvider.overrideWithValue(d->client),
        state::cloudSyncEnabledProvider.overrideWithValue(true),
        state::syncServiceProvider.overrideWithValue(d->service),
        state::realtimeClientProvider.overrideWithValue(d->realtime),
        state::syncTimerClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(d->debounceClock)),
        state::connectivityServiceProvider.overrideWithValue(std::make_shared<ConnectivityService>(monitor)),
        state::isMentorProvider.overrideWithValue(false),
        state::syncHealthClockProvider.overrideWithValue(
            std::shared_ptr<TimerClock>(std::make_shared<ManualTimerClock>())),
        state::syncHealthPathsProvider.overrideWithValue(
            state::SyncHealthPaths{[raw] { return raw->dir; }, [raw] { return raw->dir / "images"; }}),
    });
    devices.push_back(std::move(d));
    return *devices.back();
  }

  // A template and a sheet, and `trades` trades on it, each queued as its writer would.
  void journal(OrchestratedDevice& d, int trades) {
    const std::string u = user.userId;
    putRow(*d.db, db::tableTemplatesTable(),
           db::TableTemplate{.id = "tpl1", .userId = u, .name = "Futures", .isDefault = true,
                             .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0 + 1});
    putRow(*d.db, db::sheetsTable(),
           db::Sheet{.id = "s1", .userId = u, .templateId = "tpl1", .name = "Main", .type = "journal", .icon = "book",
                     .isDefault = true, .defaultCurrency = "USD", .createdAt = kSyncCloudT0,
                     .updatedAt = kSyncCloudT0 + 3});
    d.db->transaction([&] {
      d.service->enqueueRecord("table_templates", "tpl1", true);
      d.service->enqueueRecord("sheets", "s1", true);
      for (int i = 0; i < trades; ++i) {
        const std::string id = "t" + std::to_string(i);
        putRow(*d.db, db::tradesTable(),
               db::Trade{.id = id, .userId = u, .sheetId = "s1", .data = Json{{"n", i}}, .sortOrder = i,
                         .createdAt = kSyncCloudT0 + i, .updatedAt = kSyncCloudT0 + 10 + i, .context = "live",
                         .source = "manual"});
        d.service->enqueueRecord("trades", id, true);
      }
    });
  }
  void pushAll(OrchestratedDevice& d) {
    for (int i = 0; i < 100; ++i) {
      std::optional<bool> taken;
      d.service->push([&](bool t) { taken = t; });
      cloud.waitUntil([&] { return taken.has_value(); });
      if (!*taken) return;
    }
  }
  bool pull(OrchestratedDevice& d) {
    std::optional<bool> ok;
    d.service->pull([&](bool v) { ok = v; });
    cloud.waitUntil([&] { return ok.has_value(); });
    return *ok;
  }
  void startup(OrchestratedDevice& d) {
    bool done = false;
    state::runStartupSync(*d.container, d.service, d.db, [&] { done = true; });
    cloud.waitUntil([&] { return done; });
  }
  std::string tradeText(OrchestratedDevice& d, const std::string& id) {
    return d.conn().queryText("SELECT data FROM trades WHERE id = ?", id).value_or("");
  }
  int64_t liveCloudTrades() {
    return std::stoll(cloud.sql("select count(*) from public.trades where user_id = '" + user.userId +
                                "' and deleted_at is null")
                          .at(0));
  }
  // A later edit of a trade on a device, queued as the editor queues it.
  void edit(OrchestratedDevice& d, const std::string& id, const std::string& data, int64_t updatedAt) {
    d.conn().run("UPDATE trades SET data = ?, updated_at = ? WHERE id = ?", data, updatedAt, id);
    d.service->enqueueRecord("trades", id, true);
  }
  // Steps the socket clock a back-off second per tenth of a real second until `condition`.
  void paceSockets(OrchestratedDevice& d, const std::function<bool()>& condition) {
    QElapsedTimer paced;
    paced.start();
    cloud.waitUntil([&] {
      if (paced.elapsed() >= 100) {
        d.socketClock->advance(1'000);
        paced.restart();
      }
      return condition();
    });
  }

  fs::path root;
  CloudSession user;
  std::vector<std::unique_ptr<OrchestratedDevice>> devices;
};

TEST_F(SyncOrchestrationCloud, AnEditOnOneDeviceReachesTheOtherOneSecondAfterItIsAnnouncedAndAfterASocketGap) {
  OrchestratedDevice& a = device("a");
  journal(a, 2);
  pushAll(a);
  OrchestratedDevice& b = device("b");
  ASSERT_TRUE(pull(b));
  ASSERT_EQ(b.count("SELECT COUNT(*) FROM trades"), 2);

  b.kept.push_back(b.container->listen(state::realtimePullProvider, [](const auto&) {}));
  auto puller = b.container->read(state::realtimePullProvider);
  ASSERT_TRUE(puller);
  cloud.waitUntil([&] { return b.realtime->channels().size() == 1 && b.realtime->channels()[0]->joined(); });
  EXPECT_EQ(b.realtime->channels()[0]->name(), "sync_" + user.userId);

  // Edited on A and pushed: B hears it and pulls one second after the announcement.
  edit(a, "t0", R"({"n":100})", kSyncCloudT0 + 500);
  pushAll(a);
  cloud.waitUntil([&] { return puller->timerPending(); });
  b.debounceClock->advance(999);
  EXPECT_EQ(puller->runs(), 0) << "not before the second is up";
  b.debounceClock->advance(1);
  EXPECT_EQ(puller->runs(), 1);
  cloud.waitUntil([&] { return !puller->busy(); });
  EXPECT_EQ(tradeText(b, "t0"), R"({"n":100})");

  // The server drops every socket; A's edit falls into the gap and is never announced.
  cloud.restartPostgres();
  cloud.waitUntil([&] { return !b.realtime->isConnected(); });
  edit(a, "t1", R"({"n":200})", kSyncCloudT0 + 600);
  pushAll(a);
  ASSERT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0) << "the edit reached the cloud";
  EXPECT_FALSE(puller->timerPending());
  // The rejoin counts as a change: B pulls a second after it.
  paceSockets(b, [&] { return puller->timerPending(); });
  b.debounceClock->advance(1'000);
  EXPECT_EQ(puller->runs(), 2);
  cloud.waitUntil([&] { return !puller->busy(); });
  EXPECT_EQ(tradeText(b, "t1"), R"({"n":200})");

  // Disposed (cloud sync off, sign-out): the channel leaves the client.
  b.kept.clear();
  b.container->invalidate(state::realtimePullProvider);
  EXPECT_TRUE(b.realtime->channels().empty());
}

TEST_F(SyncOrchestrationCloud, AFreshDeviceOfAUserWith300CloudTradesDeletesNoneAtStartup) {
  OrchestratedDevice& a = device("a");
  journal(a, 300);
  pushAll(a);
  ASSERT_EQ(liveCloudTrades(), 300);

  // B's first pull is cut: the run ends in error before any reconcile, and no row goes.
  auto relay = std::make_unique<CuttingRelay>(portOf(cloud.baseUrl()));
  OrchestratedDevice& b = device("b", relay->baseUrl());
  relay->cutNextReplyTo("/rpc/sync_pull");
  startup(b);
  EXPECT_TRUE(relay->cutDone());
  EXPECT_EQ(b.container->read(state::syncStatusProvider), SyncStatus::error);
  EXPECT_EQ(SyncLogger::read().find("Reconciling..."), std::string::npos) << SyncLogger::read();
  EXPECT_FALSE(b.prefs->getString(SyncService::lastSyncedAtKey(user.userId)));
  EXPECT_EQ(liveCloudTrades(), 300);

  // The next start pulls everything first; its reconcile then knows every row.
  startup(b);
  EXPECT_EQ(b.container->read(state::syncStatusProvider), SyncStatus::done);
  EXPECT_NE(SyncLogger::read().find("Reconcile done"), std::string::npos) << SyncLogger::read();
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 300);
  EXPECT_EQ(liveCloudTrades(), 300);
  EXPECT_TRUE(b.prefs->getString(SyncService::lastSyncedAtKey(user.userId)));
  devices.clear();  // before the relay goes
}

TEST_F(SyncOrchestrationCloud, TheStudentOfAnActiveMentorSkipsReconcileAtStartupAndStillEndsDone) {
  const CloudSession mentor = cloud.makeUser();
  cloud.sql("insert into public.mentor_relationships (id, mentor_id, student_id, invite_code, status, created_at, "
            "updated_at) values ('rel1', '" + mentor.userId + "', '" + user.userId +
            "', 'CODE1', 'active', now(), now())");
  OrchestratedDevice& a = device("a");
  journal(a, 1);
  startup(a);
  EXPECT_EQ(a.container->read(state::syncStatusProvider), SyncStatus::done);
  const std::string log = SyncLogger::read();
  EXPECT_NE(log.find("Reconcile skipped: mentor sessions block cloud deletion"), std::string::npos) << log;
  EXPECT_EQ(log.find("Reconciling..."), std::string::npos) << log;
  EXPECT_NE(log.find("Startup sync complete"), std::string::npos) << log;
  EXPECT_EQ(liveCloudTrades(), 1) << "the initial push sent the journal";
}

TEST_F(SyncOrchestrationCloud, AManualSyncThatPushesAndThenFailsItsPullLeavesNoStamp) {
  auto relay = std::make_unique<CuttingRelay>(portOf(cloud.baseUrl()));
  OrchestratedDevice& a = device("a", relay->baseUrl());
  journal(a, 2);
  relay->cutNextReplyTo("/rpc/sync_pull");
  bool done = false;
  a.container->read(state::syncHealthNotifierProvider)->triggerSync([&] { done = true; });
  cloud.waitUntil([&] { return done; });
  EXPECT_TRUE(relay->cutDone());
  EXPECT_EQ(liveCloudTrades(), 2) << "the push went through";
  EXPECT_EQ(a.container->read(state::syncStatusProvider), SyncStatus::error);
  EXPECT_FALSE(a.prefs->getString(SyncService::lastSyncedAtKey(user.userId)))
      << "the push does not mark a run whose pull failed";
  devices.clear();  // before the relay goes
}


// The app was killed mid-push: entries are left in the outbox. A new run's pusher takes
// them up by itself, batch after batch until none is left; no edit has to set it going.
TEST_F(SyncOrchestrationCloud, AnOutboxLeftByAKilledRunEmptiesWithoutAnotherEdit) {
  OrchestratedDevice& a = device("a");
  const int trades = int(SyncService::kPushBatchSize) * 2 + 20;
  journal(a, trades);
  std::optional<bool> taken;
  a.service->push([&](bool t) { taken = t; });
  cloud.waitUntil([&] { return taken.has_value(); });
  ASSERT_GT(a.count("SELECT COUNT(*) FROM sync_queue"), SyncService::kPushBatchSize);
  devices.clear();  // the kill: the outbox stays in the journal's file

  OrchestratedDevice& again = device("a");
  ASSERT_GT(again.count("SELECT COUNT(*) FROM sync_queue"), SyncService::kPushBatchSize);
  auto pusher = again.container->read(state::pushOnEnqueueProvider);
  ASSERT_TRUE(pusher);
  again.debounceClock->advance(state::kPushDebounceMs);
  cloud.waitUntil([&] { return again.count("SELECT COUNT(*) FROM sync_queue") == 0 && !pusher->busy(); });
  EXPECT_EQ(liveCloudTrades(), trades);
}

// A start while the server is away: the cloud cannot be asked whether it holds trades,
// which is not the same as holding none, so no row is queued again.
TEST_F(SyncOrchestrationCloud, AStartWhileTheServerIsAwayQueuesNothingAgain) {
  CloudServerProcess server;
  server.start();
  OrchestratedDevice& a = device("a", server.baseUrl());
  journal(a, 30);
  startup(a);
  ASSERT_EQ(a.container->read(state::syncStatusProvider), SyncStatus::done);
  ASSERT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  ASSERT_EQ(liveCloudTrades(), 30);
  SyncLogger::resetTrimForTesting();
  std::filesystem::remove(root / "sync.log");

  server.kill();
  startup(a);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(SyncLogger::read().find("Initial push..."), std::string::npos) << SyncLogger::read();
  EXPECT_EQ(a.container->read(state::syncStatusProvider), SyncStatus::error);
  devices.clear();  // before the server handle goes
}

// B starts while the server is away: its start-up sync fails and says error. Once the server
// is back, B's channel joins for the first time; B pulls what A sent meanwhile (never
// announced to B) and the full sync runs again, so the panel's status leaves error.
TEST_F(SyncOrchestrationCloud, AStartWhileTheServerIsAwayCatchesUpAndEndsDoneOnceItIsBack) {
  CloudServerProcess server;
  server.start();
  const quint16 port = portOf(server.baseUrl());
  OrchestratedDevice& a = device("a", server.baseUrl());
  journal(a, 3);
  startup(a);
  OrchestratedDevice& b = device("b", server.baseUrl());
  startup(b);
  ASSERT_EQ(b.container->read(state::syncStatusProvider), SyncStatus::done);
  ASSERT_EQ(b.count("SELECT COUNT(*) FROM trades"), 3);

  server.kill();
  startup(b);  // a restart of B while the server is away
  ASSERT_EQ(b.container->read(state::syncStatusProvider), SyncStatus::error);
  b.kept.push_back(b.container->listen(state::realtimePullProvider, [](const auto&) {}));
  auto puller = b.container->read(state::realtimePullProvider);
  ASSERT_TRUE(puller);
  edit(a, "t0", R"({"n":100})", kSyncCloudT0 + 500);

  server.start({QStringLiteral("--port"), QString::number(port)});
  pushAll(a);  // before B's channel is there: B hears nothing of it
  ASSERT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  QElapsedTimer waited;
  waited.start();
  paceSockets(b, [&] {
    return puller->timerPending() || (b.realtime->isConnected() && waited.elapsed() > 15'000);
  });
  ASSERT_TRUE(puller->timerPending()) << "the first join after a failed start-up pulls";
  b.debounceClock->advance(state::kPullDebounceMs);
  cloud.waitUntil([&] { return !puller->busy(); });
  EXPECT_EQ(tradeText(b, "t0"), R"({"n":100})");
  waited.restart();
  cloud.waitUntil([&] {
    return b.container->read(state::syncStatusProvider) == SyncStatus::done || waited.elapsed() > 15'000;
  });
  EXPECT_EQ(b.container->read(state::syncStatusProvider), SyncStatus::done)
      << "the server is back and every side agrees: no sync error any more";
  devices.clear();  // before the server handle goes
}

// A run that lasts for weeks tells the server every day that the device is still there, so
// the account's other devices keep counting it past the server's 30 days of "seen".
TEST_F(SyncOrchestrationCloud, ARunOfManyDaysReportsTheDeviceAgainEachDay) {
  OrchestratedDevice& a = device("a");
  a.kept.push_back(a.container->listen(state::autoSyncProvider, [](bool) {}));
  const std::string mine = "select count(*) from public.sync_devices where user_id = '" + user.userId + "'";
  const std::string recent = mine + " and last_seen_at > now() - interval '1 hour'";
  EXPECT_EQ(cloud.sql(mine).at(0), "0");
  a.debounceClock->advance(state::kDeviceReportEveryMs);
  cloud.waitUntil([&] { return cloud.sql(recent).at(0) == "1"; });
  for (int day = 0; day < 3; ++day) {
    cloud.sql("update public.sync_devices set last_seen_at = now() - interval '40 days'");
    a.debounceClock->advance(state::kDeviceReportEveryMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(cloud.sql(recent).at(0), "0");
    a.debounceClock->advance(1);
    cloud.waitUntil([&] { return cloud.sql(recent).at(0) == "1"; });
  }
  EXPECT_EQ(cloud.sql(mine).at(0), "1");
}

}  // namespace
}  // namespace vp::test
