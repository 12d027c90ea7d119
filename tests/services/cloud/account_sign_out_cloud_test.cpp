// Sign-out against the fixture's server: what the drain sends, when it refuses, what it
// forgets and what it keeps, and the fall-back to a local sign-out.
#include <QTcpServer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "data/database/daos/sync_queue_dao.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/trades.h"
#include "domain/utils/log.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/platform/timer_clock.h"
#include "services/sign_out_service.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;

// A drain that keeps finding batches; each round takes a second of the manual clock.
class EndlessDrainSync : public SyncService {
 public:
  EndlessDrainSync(db::AppDatabase& db, std::shared_ptr<ManualTimerClock> clock)
      : SyncService(db, std::string("drain-user")), _clock(std::move(clock)) {}
  using SyncService::push;
  // Reports success at once and sends nothing, so the caller sees a good round while the outbox
  // keeps its rows. The using-declaration above keeps the other push overloads visible, which this
  // override would otherwise hide.
  void push(Done done, LastSyncStamp) override {
    ++rounds;
    _clock->advance(1000);
    done(true);
  }
  int rounds = 0;

 private:
  // Must be the same object as SignOutDeps::clock: the time spent here is what uses up the
  // sign-out's drain budget, so a separate clock would leave that budget untouched.
  std::shared_ptr<ManualTimerClock> _clock;
};

class SignOutCloudTest : public SyncCloudTest {
 protected:
  SignOutCloudTest() : SyncCloudTest("vp_sign_out_") {}

  std::shared_ptr<ManualTimerClock> clock = std::make_shared<ManualTimerClock>();
  int profileInvalidations = 0;
  // Guards logs, which the sink appends to and logged() scans, so a line may arrive from another
  // thread.
  std::mutex logMutex;
  std::vector<std::string> logs;

  void SetUp() override {
    SyncCloudTest::SetUp();
    setDebugLogSinkForTesting([this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logs.push_back(line);
    });
  }
  void TearDown() override {
    // The sink captures this, so it is removed before the rest of the fixture goes; a line logged
    // later would write into a dead object.
    setDebugLogSinkForTesting({});
    SyncCloudTest::TearDown();
  }
  bool logged(const std::string& part) {
    std::lock_guard lock(logMutex);
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  // Builds what fullSignOut needs from a device. An empty namespace set stands for local only.
  SignOutDeps deps(SyncCloudDevice& d, std::set<std::string> namespaces) {
    SignOutDeps out;
    out.auth = std::make_shared<backend::AuthService>(d.client, nullptr);
    out.hasBackendClient = true;
    out.client = d.client;
    // The deleter does nothing because the device keeps ownership of its database; d therefore has
    // to outlive the sign-out.
    out.database = std::shared_ptr<db::AppDatabase>(d.db.get(), [](db::AppDatabase*) {});
    out.userId = d.userId;
    out.preferences = d.prefs;
    // Read before the move on the next line, which may leave namespaces empty in every mode.
    out.localOnly = namespaces.empty();
    out.namespaces = std::move(namespaces);
    out.sessionStorage = d.storage;
    out.invalidateProfile = [this] { ++profileInvalidations; };
    out.clock = clock;
    return out;
  }
  // Turns the callback into a return value. The callback writes to a local by reference, so the
  // function has to stay until it has run.
  bool signOut(SignOutDeps d, bool force = false) {
    std::optional<bool> result;
    fullSignOut(std::move(d), force, [&](bool v) { result = v; });
    cloud.waitUntil([&] { return result.has_value(); });
    return *result;
  }
  // A template, a sheet and a manual trade, each queued.
  void queueManualTrade(SyncCloudDevice& d) {
    // Parents go in first: the sheet names template "tpl" and the trade names sheet "s". The queue
    // entries below follow the same order.
    putRow(*d.db, db::tableTemplatesTable(),
           db::TableTemplate{.id = "tpl", .userId = d.userId, .name = "T", .createdAt = kSyncCloudT0,
                             .updatedAt = kSyncCloudT0});
    putRow(*d.db, db::sheetsTable(),
           db::Sheet{.id = "s", .userId = d.userId, .templateId = "tpl", .name = "S", .type = "journal",
                     .icon = "book", .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    putRow(*d.db, db::tradesTable(),
           db::Trade{.id = "t1", .userId = d.userId, .sheetId = "s", .data = Json{{"n", 1}}, .createdAt = kSyncCloudT0,
                     .updatedAt = kSyncCloudT0, .context = "live", .source = "manual"});
    d.enqueue("table_templates", "tpl");
    d.enqueue("sheets", "s");
    d.enqueue("trades", "t1");
  }
  int64_t cloudTrades(const SyncCloudDevice& d) {
    return cloudCount("select count(*) from public.trades where user_id = '" + d.userId + "'");
  }
};

TEST_F(SignOutCloudTest, TheDrainSendsOnlyTheModesNamespaces) {
  struct Case {
    const char* name;
    std::set<std::string> namespaces;  // empty: local only
    int64_t tradesInCloud;
    size_t leftQueued;
  };
  // Each case starts with three queued entries. Full cloud drains 3 to 0 and one trade arrives;
  // the other two modes send nothing and keep all 3.
  const Case cases[] = {
      {"full cloud", {"general", "broker", "mentor"}, 1, 0},
      // The manual trade belongs to "general", which this mode keeps on the machine.
      {"local + broker", {"broker"}, 0, 3},
      {"local only", {}, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cloud.resetData();
    const auto user = cloud.makeUser();
    auto& d = device(user, c.name);
    queueManualTrade(d);
    // Expected to succeed in every mode: entries outside the mode's namespaces do not count as
    // unsent work, so they don't cause a refusal.
    EXPECT_TRUE(signOut(deps(d, c.namespaces)));
    EXPECT_EQ(cloudTrades(d), c.tradesInCloud);
    EXPECT_EQ(d.outbox().size(), c.leftQueued);
    EXPECT_FALSE(d.client->currentSession().has_value());
  }
}

TEST_F(SignOutCloudTest, EntriesLeftRefuseUntilForcedThenOnlyTheSyncStateIsForgotten) {
  const auto user = cloud.makeUser();
  auto& d = device(user, "a");
  queueManualTrade(d);
  const std::string uid = d.userId;
  // Filled from the same list that is checked after the forced sign-out, so a key added to that
  // list is covered here without a change.
  for (const auto& key : signOutPreferenceKeys(uid)) d.prefs->setString(key, "x");
  d.prefs->setString("mentor_last_seen_rel-1", "1");
  // The bare prefix with an empty id still counts as a marker and is removed. The key without the
  // trailing underscore, set below, does not match and has to survive.
  d.prefs->setString("mentor_last_seen_", "2");
  d.prefs->setString("cloud_sync_mode_v2_" + uid, "fullCloud");
  d.prefs->setString("datetime_date_format", "dmy");
  d.prefs->setString("mentor_last_seen", "not a marker");
  d.storage->write("broker.secret", "s");
  auto endless = std::make_shared<EndlessDrainSync>(*d.db, clock);
  auto withDrain = [&] {
    auto out = deps(d, {"general", "broker", "mentor"});
    out.makeDrainService = [endless] { return endless; };
    return out;
  };

  EXPECT_FALSE(signOut(withDrain()));
  // Each round advances the clock by 1000 ms, so a 30 s budget allows exactly 30 rounds, with no
  // real waiting.
  EXPECT_EQ(endless->rounds, 30);
  EXPECT_TRUE(logged("fullSignOut: drain budget exhausted after 30s — bailing"));
  EXPECT_TRUE(d.client->currentSession().has_value());
  EXPECT_TRUE(d.prefs->containsKey("sync_last_pulled_at_" + uid));
  EXPECT_EQ(profileInvalidations, 0);

  // The same endless drain, now forced: unsent entries no longer stop the sign-out.
  EXPECT_TRUE(signOut(withDrain(), true));
  EXPECT_FALSE(d.client->currentSession().has_value());
  for (const auto& key : signOutPreferenceKeys(uid)) EXPECT_FALSE(d.prefs->containsKey(key)) << key;
  EXPECT_FALSE(d.prefs->containsKey("mentor_last_seen_rel-1"));
  EXPECT_FALSE(d.prefs->containsKey("mentor_last_seen_"));
  EXPECT_TRUE(d.prefs->containsKey("mentor_last_seen"));
  EXPECT_EQ(d.prefs->getString("cloud_sync_mode_v2_" + uid), "fullCloud");
  EXPECT_EQ(d.prefs->getString("datetime_date_format"), "dmy");
  // Stricter than a check for the session: "broker.secret", written above, has to be gone as well.
  EXPECT_TRUE(d.storage->keys().empty());
  EXPECT_EQ(profileInvalidations, 1);
  // The journal stays, outbox included.
  EXPECT_TRUE(fs::exists(d.dir / db::AppDatabase::kFileName));
  EXPECT_EQ(d.outbox().size(), 3u);
  EXPECT_EQ(d.count("SELECT count(*) FROM trades"), 1);
}

TEST_F(SignOutCloudTest, AnUnreachableServerFallsBackToALocalSignOut) {
  // Listening without a port number makes the system pick a free one. Closing the probe leaves an
  // address where nothing listens, so connections are refused.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  struct Case {
    const char* name;
    bool serverDown;
  };
  for (const Case c : {Case{"server up", false}, Case{"server down", true}}) {
    SCOPED_TRACE(c.name);
    logs.clear();
    const auto user = cloud.makeUser();
    auto& d = device(user, c.name);
    // Done after the device has been set up, so there is a session to end but no server to end it
    // on.
    if (c.serverDown) reconnect(d, dead);
    d.prefs->setString("initial_push_done_" + d.userId, "1");
    EXPECT_TRUE(signOut(deps(d, {})));
    EXPECT_FALSE(d.client->currentSession().has_value());
    EXPECT_FALSE(d.prefs->containsKey("initial_push_done_" + d.userId));
    // Both cases sign out and forget the same key; the log is what tells them apart. The text is
    // matched in two parts because the error between the parentheses varies.
    EXPECT_EQ(logged("fullSignOut: global signOut failed ("), c.serverDown);
    EXPECT_EQ(logged("), falling back to local"), c.serverDown);
  }
}

TEST_F(SignOutCloudTest, WithoutABackendNothingHappens) {
  std::optional<bool> result;
  // There is no wait here, so the callback has to run before fullSignOut returns.
  fullSignOut(SignOutDeps{}, false, [&](bool v) { result = v; });
  EXPECT_EQ(result, true);
}

}  // namespace
}  // namespace vp::test
