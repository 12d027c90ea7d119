// A pulled row past the size a device reads, against the real server with two devices: the
// pull skips it and holds its cursor, as the health notice says, but later pulls do not send
// that row again while it stands unchanged; edits of other rows still arrive meanwhile, and a
// later smaller version of the row merges and lets the cursor move on. Nothing stored is lost.
#include <gtest/gtest.h>

#include <string>

#include "data/database/app_database.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/sync_pull_merge.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"

namespace vp::test {
namespace {

using Device = SyncCloudDevice;

class SyncOversizeRowCloudTest : public SyncCloudTest {
 protected:
  SyncOversizeRowCloudTest() : SyncCloudTest("vp_sync_oversize_row_") {}

  // A sheet with trades "big" and "small", in the cloud.
  void journal(Device& d) {
    const std::string u = d.userId;
    d.putNetPnlSheet();
    for (const char* id : {"big", "small"}) {
      putRow(*d.db, db::tradesTable(),
             db::Trade{.id = id, .userId = u, .sheetId = "s", .data = Json{{"note", "first"}, {"pnl", 10}}, .sortOrder = 0,
                       .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0 + 10, .context = "live",
                       .source = "manual"});
      // With figures, as every trade has them: a journal without any is pulled whole each time.
      db::syncTradeStats(*d.db, id);
    }
    d.enqueue("trades", "big");
    d.enqueue("trades", "small");
    pushAll(d);
    ASSERT_EQ(d.count("SELECT COUNT(*) FROM sync_queue"), 0);
    ASSERT_EQ(cloudCount("SELECT count(*) FROM public.trade_stats_data"), 2);
  }
  void edit(Device& d, const std::string& id, const Json& data, int64_t updatedAt) {
    d.conn().run("UPDATE trades SET data = ?, updated_at = ? WHERE id = ?", data.dump(), updatedAt, id);
    d.enqueue("trades", id);
    pushAll(d);
    ASSERT_EQ(d.count("SELECT COUNT(*) FROM sync_queue"), 0);
  }
  std::string note(Device& d, const std::string& id) {
    return d.conn().queryText("SELECT json_extract(data, '$.note') FROM trades WHERE id = ?", id).value_or("none");
  }
  // How many pulls so far had trade "big" in their answer and skipped it for its size.
  int bigSkips() {
    const std::string text = log();
    int n = 0;
    for (size_t at = text.find("Merge skip trades/big: "); at != std::string::npos;
         at = text.find("Merge skip trades/big: ", at + 1))
      ++n;
    return n;
  }
};

TEST_F(SyncOversizeRowCloudTest, AnOversizeRowIsNotSentAgainWhileItStandsAndItsSmallerVersionMerges) {
  CloudSession user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  Device& b = device(user, "b");
  ASSERT_TRUE(pull(b));
  ASSERT_EQ(note(b, "big"), "first");
  const std::string cursor = b.prefs->getString(SyncService::lastPulledAtKey(user.userId)).value_or("");

  // Another writer leaves a 6.8 MB cell object on "big" in the cloud.
  cloud.sql("UPDATE public.trades SET data = (SELECT jsonb_object_agg('k' || g, repeat('x', 100)) "
            "FROM generate_series(1, 60000) g), updated_at = updated_at + interval '1 minute' WHERE id = 'big'");
  ASSERT_GT(cloudCount("SELECT octet_length(data::text) FROM public.trades WHERE id = 'big'"),
            int64_t(kMaxPulledRowBytes));

  // Skipped, reported and the cursor held; B keeps its own copy of the row.
  EXPECT_FALSE(pull(b));
  EXPECT_EQ(bigSkips(), 1) << log();
  auto outcome = lastPullOutcome(user.userId);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->cursorHeld);
  EXPECT_EQ(outcome->unreadableRows, 1);
  EXPECT_EQ(note(b, "big"), "first");
  EXPECT_EQ(b.prefs->getString(SyncService::lastPulledAtKey(user.userId)).value_or(""), cursor);

  // Later pulls leave the unchanged row out, yet still say it is held back; other edits
  // arrive meanwhile.
  edit(a, "small", Json{{"note", "second"}, {"pnl", 10}}, kSyncCloudT0 + 20);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_FALSE(pull(b));
    EXPECT_EQ(bigSkips(), 1) << "the large row is not sent again";
    outcome = lastPullOutcome(user.userId);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->cursorHeld);
    EXPECT_EQ(outcome->unreadableRows, 1);
    EXPECT_EQ(note(b, "small"), "second");
    EXPECT_EQ(note(b, "big"), "first");
    EXPECT_EQ(b.prefs->getString(SyncService::lastPulledAtKey(user.userId)).value_or(""), cursor);
  }
  EXPECT_GT(cloudCount("SELECT octet_length(data::text) FROM public.trades WHERE id = 'big'"),
            int64_t(kMaxPulledRowBytes))
      << "the cloud's row is left as it is";

  // A smaller version of the row comes as any other edit: merged, and the cursor moves on.
  edit(a, "big", Json{{"note", "smaller"}, {"pnl", 10}}, kSyncCloudT0 + 200);
  EXPECT_TRUE(pull(b)) << log();
  EXPECT_EQ(note(b, "big"), "smaller");
  outcome = lastPullOutcome(user.userId);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->completed);
  EXPECT_EQ(outcome->unreadableRows, 0);
  EXPECT_NE(b.prefs->getString(SyncService::lastPulledAtKey(user.userId)).value_or(""), cursor);
  EXPECT_FALSE(b.prefs->containsKey(heldBackKey(user.userId)));
  EXPECT_EQ(bigSkips(), 1);
}

// Rows held back that are gone from the cloud, or stored wrongly here, hold nothing: the
// cursor moves on.
TEST_F(SyncOversizeRowCloudTest, HeldBackRowsThatNoLongerStandHoldNothing) {
  CloudSession user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  Device& b = device(user, "b");
  ASSERT_TRUE(pull(b));
  cloud.sql("UPDATE public.trades SET data = (SELECT jsonb_object_agg('k' || g, repeat('x', 100)) "
            "FROM generate_series(1, 60000) g), updated_at = updated_at + interval '1 minute' WHERE id = 'big'");
  EXPECT_FALSE(pull(b));
  ASSERT_TRUE(b.prefs->containsKey(heldBackKey(user.userId)));
  // Gone from the cloud (a clean-up), and an entry no server could read.
  cloud.sql("DELETE FROM public.trades WHERE id = 'big'");
  Json held = Json::parse(b.prefs->getString(heldBackKey(user.userId)).value_or("[]"));
  held.push_back(Json{{"table", "trades"}, {"id", "small"}, {"seen", "not a time"}});
  b.prefs->setString(heldBackKey(user.userId), held.dump());
  EXPECT_TRUE(pull(b));
  EXPECT_FALSE(b.prefs->containsKey(heldBackKey(user.userId)));
  EXPECT_EQ(note(b, "big"), "first") << "what was stored here stays";
}

}  // namespace
}  // namespace vp::test

namespace vp::test {
namespace {

// A row of 100 MB, pushed by this device or left in the cloud by another writer: the server
// stays up, the other rows go and come, the failure is said, and nothing stored is lost.
TEST_F(SyncOversizeRowCloudTest, ARowOf100MegabytesTakesNothingDown) {
  CloudSession user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  const std::string blob(100u << 20, 'x');
  a.conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source) "
               "VALUES ('huge', ?, 's', ?, ?, ?, 'manual')",
               user.userId, Json{{"note", blob}}.dump(), kSyncCloudT0, kSyncCloudT0 + 30);
  a.enqueue("trades", "huge");
  a.conn().run("UPDATE trades SET data = ?, updated_at = ? WHERE id = 'small'", Json{{"note", "beside it"}, {"pnl", 10}}.dump(),
               kSyncCloudT0 + 40);
  a.enqueue("trades", "small");
  // A few batches, time passing between them as after a failure: the row queued after the
  // large one goes, and the push is not stopped as if the server were away.
  for (int i = 0; i < 5; ++i) {
    SyncRetrySchedule::advanceForTesting(10 * 60'000);
    if (!pushBatch(a)) break;
  }
  EXPECT_EQ(cloud.sql("SELECT data->>'note' FROM public.trades WHERE id = 'small'").at(0), "beside it");
  EXPECT_EQ(cloudCount("SELECT count(*) FROM public.trades WHERE id = 'huge'"), 0);
  EXPECT_FALSE(a.sync->serverUnreachable());
  EXPECT_EQ(log().find("the server is not answering"), std::string::npos) << log();
  EXPECT_NE(log().find("trades/huge: the row is "), std::string::npos) << "the refusal is said";
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue WHERE record_id = 'huge'"), 0) << "refused, not tried again and again";
  EXPECT_EQ(a.count("SELECT length(json_extract(data, '$.note')) FROM trades WHERE id = 'huge'"), int64_t(blob.size()))
      << "the row stays here as it is";

  // Left in the cloud by another writer: skipped once, held back, the server still answers.
  cloud.sql("UPDATE public.trades SET data = jsonb_build_object('note', repeat('y', 100 * 1024 * 1024)), "
            "updated_at = updated_at + interval '1 minute' WHERE id = 'big'");
  Device& b = device(user, "b");
  EXPECT_FALSE(pull(b));
  EXPECT_EQ(note(b, "small"), "beside it");
  EXPECT_FALSE(pull(b));
  EXPECT_EQ(bigSkips(), 1) << "the large row is not sent again";
  const auto outcome = lastPullOutcome(user.userId);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->unreadableRows, 1);
}

}  // namespace
}  // namespace vp::test
