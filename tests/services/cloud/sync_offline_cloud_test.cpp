// Edits that meet an unreachable server, a second device or a broken cloud row, against the
// real server over PostgreSQL: an edit made while the server is away waits for it (also
// across a new service) and then goes; of two edits of one trade the later wins everywhere;
// a row of the cloud that cannot be read leaves the local trade as it was, and says so.
#include <QTcpServer>

#include <chrono>

#include <gtest/gtest.h>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/trades.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/sync_pull_merge.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"

namespace vp::test {
namespace {

using Device = SyncCloudDevice;

class SyncOfflineCloudTest : public SyncCloudTest {
 protected:
  SyncOfflineCloudTest() : SyncCloudTest("vp_sync_offline_") {}

  void SetUp() override {
    SyncCloudTest::SetUp();
    SyncRetrySchedule::clearAllForTesting();
    SyncServerClock::instance().resetForTesting();
  }
  void TearDown() override {
    SyncRetrySchedule::clearAllForTesting();
    SyncCloudTest::TearDown();
  }

  // A template, a sheet on it and trade "t1", all in the cloud.
  void journal(Device& d) {
    const std::string u = d.userId;
    putRow(*d.db, db::tableTemplatesTable(),
           db::TableTemplate{.id = "tpl", .userId = u, .name = "T", .createdAt = kSyncCloudT0,
                             .updatedAt = kSyncCloudT0});
    putRow(*d.db, db::sheetsTable(),
           db::Sheet{.id = "s", .userId = u, .templateId = "tpl", .name = "S", .type = "journal", .icon = "book",
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    putRow(*d.db, db::tradesTable(),
           db::Trade{.id = "t1", .userId = u, .sheetId = "s", .data = Json{{"note", "first"}}, .sortOrder = 0,
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0 + 10, .context = "live",
                     .source = "manual"});
    d.enqueue("table_templates", "tpl");
    d.enqueue("sheets", "s");
    d.enqueue("trades", "t1");
    pushAll(d);
    ASSERT_EQ(d.count("SELECT COUNT(*) FROM sync_queue"), 0);
  }
  void edit(Device& d, const std::string& note, int64_t updatedAt) {
    d.conn().run("UPDATE trades SET data = ?, updated_at = ? WHERE id = 't1'", Json{{"note", note}}.dump(), updatedAt);
    d.enqueue("trades", "t1");
  }
  std::string localNote(Device& d) {
    const auto text = d.conn().queryText("SELECT data FROM trades WHERE id = 't1'");
    return text ? Json::parse(*text).value("note", "") : "";
  }
  std::string cloudNote() { return cloud.sql("SELECT data->>'note' FROM public.trades WHERE id = 't1'").at(0); }
  // An address where nothing listens: every request fails on the network.
  QString nowhere() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString address = QString("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    return address;
  }
  // Push rounds spread over `minutes` of waiting, each after the wait the last one set.
  void pushOverTime(Device& d, int rounds) {
    for (int i = 0; i < rounds; ++i) {
      SyncRetrySchedule::advanceForTesting(10 * 60'000);
      pushBatch(d);
    }
  }
};

TEST_F(SyncOfflineCloudTest, AnEditMadeWhileTheServerIsDownReachesTheCloudWhenItIsBack) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  const QString away = nowhere();
  reconnect(a, away);
  edit(a, "offline", kSyncCloudT0 + 100);

  // Far more tries than an entry may fail, hours apart: a server that does not answer
  // counts none of them.
  pushOverTime(a, 30);
  EXPECT_EQ(a.outbox(), std::vector<std::string>{"trades/t1"});
  EXPECT_EQ(a.count("SELECT retry_count FROM sync_queue"), 0);
  // Between two waits the outbox is not asked again at all.
  EXPECT_FALSE(pushBatch(a));

  // The app restarts while the server is still away: the outbox is still there.
  reconnect(a, away);
  pushOverTime(a, 25);
  EXPECT_EQ(a.outbox(), std::vector<std::string>{"trades/t1"});
  EXPECT_EQ(log().find("Drop stuck queue entry"), std::string::npos) << log();
  EXPECT_EQ(cloudNote(), "first");

  reconnect(a, cloud.baseUrl());
  SyncRetrySchedule::advanceForTesting(10 * 60'000);
  pushAll(a);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(cloudNote(), "offline");
}

TEST_F(SyncOfflineCloudTest, ServerErrorsCountOneTryPerWaitAndNeverDropTheEdit) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  edit(a, "during an outage", kSyncCloudT0 + 100);
  cloud.stopPostgres();
  // Back to back the entry is tried once: the rest is a wait.
  EXPECT_TRUE(pushBatch(a));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(pushBatch(a));
  EXPECT_EQ(a.count("SELECT retry_count FROM sync_queue"), 1);
  // One try per wait; a server that keeps failing is no refusal of the row, so the edit
  // stays past the twentieth try.
  pushOverTime(a, 18);
  EXPECT_EQ(a.count("SELECT retry_count FROM sync_queue"), 19);
  pushOverTime(a, 6);
  EXPECT_EQ(a.count("SELECT retry_count FROM sync_queue"), 25);
  EXPECT_EQ(log().find("Drop stuck queue entry"), std::string::npos) << log();
  // A week later the start-up clean-up keeps it too.
  a.conn().run("UPDATE sync_queue SET created_at = ?", nowSeconds() - 8 * 86400);
  EXPECT_EQ(a.db->syncQueueDao().purgeStale(user.userId), 0);
  cloud.startPostgres();
  pushAll(a);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(cloudNote(), "during an outage");
  EXPECT_EQ(db::SyncQueueDao::refusedCount(user.userId), 0);
}

// A row the server will not take (an id past the cloud's length) leaves the outbox, says so
// and is counted; the other entries of its batch go as ever.
TEST_F(SyncOfflineCloudTest, ARowTheServerRefusesLeavesTheOutboxAndIsCounted) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  db::SyncQueueDao::resetRefusedForTesting();
  const std::string longId(300, 'x');
  putRow(*a.db, db::tradesTable(),
         db::Trade{.id = longId, .userId = user.userId, .sheetId = "s", .data = Json::object(), .sortOrder = 1,
                   .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0, .context = "live", .source = "manual"});
  a.enqueue("trades", longId);
  edit(a, "goes", kSyncCloudT0 + 100);
  pushAll(a);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(cloudNote(), "goes");
  EXPECT_NE(log().find("Dropped queue entry trades/" + longId + ": the server refused it: HTTP 400"),
            std::string::npos)
      << log();
  EXPECT_EQ(db::SyncQueueDao::refusedCount(user.userId), 1);
}

TEST_F(SyncOfflineCloudTest, TheLaterEditOfOneTradeWinsOnBothDevicesAndInTheCloud) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  Device& b = device(user, "b");
  ASSERT_TRUE(pull(b));
  ASSERT_EQ(localNote(b), "first");

  // A edits first, while it cannot reach the server; B edits later and pushes at once.
  const QString away = nowhere();
  reconnect(a, away);
  edit(a, "older, from a", kSyncCloudT0 + 100);
  pushBatch(a);
  edit(b, "later, from b", kSyncCloudT0 + 200);
  pushAll(b);
  EXPECT_EQ(cloudNote(), "later, from b");

  // A comes back: its older edit is refused, and it takes B's instead of sending its own.
  reconnect(a, cloud.baseUrl());
  SyncRetrySchedule::advanceForTesting(10 * 60'000);
  pushAll(a);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(cloudNote(), "later, from b");
  EXPECT_EQ(localNote(a), "later, from b");
  ASSERT_TRUE(pull(b));
  EXPECT_EQ(localNote(b), "later, from b");

  // The other way round: A's edit is now the later one, and it wins on both.
  edit(b, "b again", kSyncCloudT0 + 300);
  edit(a, "a, latest", kSyncCloudT0 + 400);
  pushAll(a);
  pushAll(b);
  EXPECT_EQ(cloudNote(), "a, latest");
  ASSERT_TRUE(pull(b));
  EXPECT_EQ(localNote(b), "a, latest");
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

// Rows of a table go to the server together; one of them an older edit than the cloud's:
// the others still arrive, each entry leaves only with its row, and the older one gives way.
TEST_F(SyncOfflineCloudTest, AnOlderEditAmongRowsSentTogetherCostsNoOtherRow) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  for (const char* id : {"t0", "t2"}) {
    putRow(*a.db, db::tradesTable(),
           db::Trade{.id = id, .userId = user.userId, .sheetId = "s", .data = Json{{"note", "first"}}, .sortOrder = 0,
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0 + 10, .context = "live",
                     .source = "manual"});
    a.enqueue("trades", id);
  }
  pushAll(a);
  Device& b = device(user, "b");
  ASSERT_TRUE(pull(b));
  edit(b, "later, from b", kSyncCloudT0 + 300);
  pushAll(b);

  for (const char* id : {"t0", "t2"}) {
    a.conn().run("UPDATE trades SET data = ?, updated_at = ? WHERE id = ?", Json{{"note", "a"}}.dump(),
                 kSyncCloudT0 + 200, id);
    a.enqueue("trades", id);
  }
  edit(a, "older, from a", kSyncCloudT0 + 200);
  pushAll(a);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(cloudNote(), "later, from b");
  EXPECT_EQ(localNote(a), "later, from b");
  EXPECT_EQ(cloud.sql("SELECT string_agg(id || '=' || (data->>'note'), ',' ORDER BY id) FROM public.trades").at(0),
            "t0=a,t1=later, from b,t2=a");
  EXPECT_EQ(db::SyncQueueDao::refusedCount(user.userId), 0);
}

TEST_F(SyncOfflineCloudTest, AClockTenMinutesAheadDoesNotWinOverALaterEdit) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  Device& b = device(user, "b");
  ASSERT_TRUE(pull(b));
  const int64_t now = nowSeconds();
  // A's clock runs ten minutes ahead: its edit says it was made in ten minutes.
  edit(a, "a, clock ahead", now + 600);
  pushAll(a);
  EXPECT_EQ(cloudNote(), "a, clock ahead");
  // B edits after it, by the real clock; the server's marks decide, so B's edit stands.
  edit(b, "b, after it", now + 5);
  pushAll(b);
  EXPECT_EQ(cloudNote(), "b, after it");
  ASSERT_TRUE(pull(a));
  EXPECT_EQ(localNote(a), "b, after it");
}

// A device whose clock runs ten minutes behind pushes an edit before it ever pulled: the
// server's clock, asked before the first push, puts the edit where it was made, after the
// other device's, so it is not refused as older.
TEST_F(SyncOfflineCloudTest, AClockBehindBeforeTheFirstPullDoesNotLoseALaterEdit) {
  const auto user = cloud.makeUser();
  Device& b = device(user, "b");
  journal(b);
  edit(b, "b, earlier", nowSeconds() - 2);
  pushAll(b);
  ASSERT_EQ(cloudNote(), "b, earlier");

  // A fresh run of device A, its clock ten minutes behind, that has not pulled.
  SyncServerClock::instance().resetForTesting();
  const int64_t skewMs = -10 * 60'000;
  setClockForTesting([skewMs] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() +
           skewMs;
  });
  Device& a = device(user, "a");
  putRow(*a.db, db::tableTemplatesTable(),
         db::TableTemplate{.id = "tpl", .userId = user.userId, .name = "T", .createdAt = kSyncCloudT0,
                           .updatedAt = kSyncCloudT0});
  putRow(*a.db, db::sheetsTable(),
         db::Sheet{.id = "s", .userId = user.userId, .templateId = "tpl", .name = "S", .type = "journal",
                   .icon = "book", .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
  putRow(*a.db, db::tradesTable(),
         db::Trade{.id = "t1", .userId = user.userId, .sheetId = "s", .data = Json{{"note", "a, later"}},
                   .sortOrder = 0, .createdAt = kSyncCloudT0, .updatedAt = nowSeconds(), .context = "live",
                   .source = "manual"});
  a.enqueue("trades", "t1");
  pushAll(a);
  setClockForTesting({});
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(cloudNote(), "a, later");
  EXPECT_EQ(log().find("stale"), std::string::npos) << log();
  ASSERT_TRUE(pull(b));
  EXPECT_EQ(localNote(b), "a, later");
}

TEST_F(SyncOfflineCloudTest, AListShapedDataRowLeavesTheLocalTradeAsItWas) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  ASSERT_TRUE(pull(a));
  const auto cursor = a.prefs->getString(SyncService::lastPulledAtKey(user.userId));
  ASSERT_TRUE(cursor);
  cloud.sql("UPDATE public.trades SET data = '[1, 2, 3]'::jsonb, updated_at = now() WHERE id = 't1'");

  EXPECT_FALSE(pull(a));
  EXPECT_EQ(localNote(a), "first");
  EXPECT_NE(log().find("Merge skip trades/t1: "), std::string::npos) << log();
  // The cursor stays, so the row is asked for again; health can tell why.
  EXPECT_EQ(a.prefs->getString(SyncService::lastPulledAtKey(user.userId)), cursor);
  const auto outcome = lastPullOutcome(user.userId);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->completed);
  EXPECT_TRUE(outcome->cursorHeld);
  EXPECT_EQ(outcome->unreadableRows, 1);
}

}  // namespace
}  // namespace vp::test
