// A trade's statistics row follows the trade's edit that won, against the real server over
// PostgreSQL with two devices: after any order of pushes, pulls and clocks, the figures of
// every device and of the cloud are the ones its cells give.
#include <chrono>

#include <gtest/gtest.h>

#include "data/database/app_database.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"

namespace vp::test {
namespace {

using Device = SyncCloudDevice;

class SyncStatsFollowCloudTest : public SyncCloudTest {
 protected:
  SyncStatsFollowCloudTest() : SyncCloudTest("vp_sync_stats_follow_") {}

  void SetUp() override {
    SyncCloudTest::SetUp();
    SyncServerClock::instance().resetForTesting();
  }
  void TearDown() override {
    setClockForTesting({});
    SyncServerClock::instance().resetForTesting();
    SyncCloudTest::TearDown();
  }

  // A template whose "pnl" column is the net P&L, a sheet on it and trade "t1" with 100,
  // its statistics row derived, all in the cloud.
  void journal(Device& d) {
    const std::string u = d.userId;
    d.putNetPnlSheet();
    putRow(*d.db, db::tradesTable(),
           db::Trade{.id = "t1", .userId = u, .sheetId = "s", .data = Json{{"pnl", 100}}, .sortOrder = 0,
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0 + 10, .context = "live",
                     .source = "manual"});
    db::syncTradeStats(*d.db, "t1");
    d.enqueue("trades", "t1");
    pushAll(d);
    ASSERT_EQ(d.count("SELECT COUNT(*) FROM sync_queue"), 0);
    ASSERT_EQ(cloudStats(), "100");
  }
  // An edit of the net P&L as the trades screen makes it: the cells, then the figures.
  void edit(Device& d, double pnl, int64_t updatedAt) {
    d.conn().run("UPDATE trades SET data = ?, updated_at = ? WHERE id = 't1'", Json{{"pnl", pnl}}.dump(), updatedAt);
    db::syncTradeStats(*d.db, "t1");
    d.enqueue("trades", "t1");
  }
  std::string cells(Device& d) {
    return d.conn().queryText("SELECT CAST(json_extract(data, '$.pnl') AS INTEGER) FROM trades WHERE id = 't1'").value_or("none");
  }
  std::string stats(Device& d) {
    return d.conn().queryText("SELECT CAST(pnl_net AS INTEGER) FROM trade_stats_data WHERE trade_id = 't1'").value_or("none");
  }
  std::string cloudCells() { return cloud.sql("SELECT (data->>'pnl')::numeric::int FROM public.trades WHERE id = 't1'").at(0); }
  std::string cloudStats() {
    const auto rows = cloud.sql("SELECT coalesce(string_agg(pnl_net::int::text, ','), 'none') FROM public.trade_stats_data WHERE trade_id = 't1'");
    return rows.at(0);
  }
  // A clock `offsetMs` off the real one, for the device that runs next.
  static void clockOff(int64_t offsetMs) {
    SyncServerClock::instance().resetForTesting();
    if (offsetMs == 0) return setClockForTesting({});
    setClockForTesting([offsetMs] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count() +
             offsetMs;
    });
  }
};

// A edits the net P&L; B, whose clock runs ten minutes behind, edits it later. A's trade
// reaches the cloud first, then all of B's, then A's statistics row: the cells are B's
// everywhere, and so are the figures.
TEST_F(SyncStatsFollowCloudTest, TheClockSkewedDoubleEditEndsWithTheFiguresOfTheCellsEverywhere) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  Device& b = device(user, "b");
  ASSERT_TRUE(pull(b));
  ASSERT_EQ(stats(b), "100");

  edit(a, 1100, nowSeconds() - 5);
  ASSERT_TRUE(pushBatch(a));  // the trade; its statistics row waits for the next batch
  ASSERT_EQ(a.outbox(), std::vector<std::string>{"trade_stats_data/t1"});
  ASSERT_EQ(cloudCells(), "1100");

  clockOff(-10 * 60'000);
  edit(b, 2100, nowSeconds());
  pushAll(b);
  clockOff(0);
  ASSERT_EQ(cloudCells(), "2100");
  EXPECT_EQ(cloudStats(), "2100");

  // A's row is of the edit that lost: the cloud keeps B's, and A takes B's trade.
  SyncRetrySchedule::advanceForTesting(10 * 60'000);
  pushAll(a);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(cloudCells(), "2100");
  EXPECT_EQ(cloudStats(), "2100");
  ASSERT_TRUE(pull(a));
  ASSERT_TRUE(pull(b));
  for (Device* d : {&a, &b}) {
    EXPECT_EQ(cells(*d), "2100");
    EXPECT_EQ(stats(*d), "2100");
  }
}

// A pull that meets the winning trade before its statistics row (the other device has not
// sent it yet), and a trade sent without its row at all (an older app): the device's figures
// are its cells' at once, and the cloud holds no row of the edit that lost.
TEST_F(SyncStatsFollowCloudTest, APullCutBetweenTradeAndStatisticsStillShowsTheCellsFigures) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  Device& b = device(user, "b");
  ASSERT_TRUE(pull(b));

  edit(b, 700, nowSeconds() - 30);
  ASSERT_TRUE(pushBatch(b));  // the trade only
  ASSERT_EQ(b.outbox(), std::vector<std::string>{"trade_stats_data/t1"});
  EXPECT_EQ(cloudStats(), "none") << "a row of the older edit stays beside the newer trade";
  ASSERT_TRUE(pull(a));
  EXPECT_EQ(cells(a), "700");
  EXPECT_EQ(stats(a), "700");

  pushAll(b);
  EXPECT_EQ(cloudStats(), "700");
  ASSERT_TRUE(pull(a));
  EXPECT_EQ(stats(a), "700");

  // An older app sends the trade alone, its row never: no figures of the old cells stay.
  edit(a, 900, nowSeconds());
  a.conn().run("DELETE FROM sync_queue");
  bool sent = false;
  ASSERT_TRUE(wait([&](auto done) { a.sync->pushOne("trades", "t1", [&, done](bool ok) { sent = ok; done(ok); }); }));
  ASSERT_TRUE(sent);
  EXPECT_EQ(cloudCells(), "900");
  EXPECT_EQ(cloudStats(), "none");
  ASSERT_TRUE(pull(b));
  EXPECT_EQ(stats(b), "900");
}

// A imports a thousand trades; its trades reach the cloud before their statistics rows, and
// B pulls in between: B shows the figures with the trades, and agrees with the cloud once A's
// rows are in, without another edit anywhere.
TEST_F(SyncStatsFollowCloudTest, AnImportsFiguresShowOnTheOtherDeviceWithItsTrades) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  journal(a);
  Device& b = device(user, "b");
  ASSERT_TRUE(pull(b));
  constexpr int kTrades = 1000;
  std::vector<std::string> ids;
  a.db->transaction([&] {
    for (int i = 0; i < kTrades; ++i) {
      ids.push_back("imp" + std::to_string(i));
      putRow(*a.db, db::tradesTable(),
             db::Trade{.id = ids.back(), .userId = user.userId, .sheetId = "s", .data = Json{{"pnl", i}},
                       .sortOrder = i + 1, .createdAt = kSyncCloudT0, .updatedAt = nowSeconds() - 60,
                       .context = "live", .source = "csv_import"});
    }
    db::TradeStatsRebuilder(a.conn()).rebuildAll(ids);
  });
  for (const auto& id : ids) a.enqueue("trades", id);
  for (int rounds = 0; rounds < 100 && a.count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades'") > 0;
       ++rounds) {
    SyncRetrySchedule::advanceForTesting(10 * 60'000);
    pushBatch(a);
  }
  ASSERT_EQ(cloudCount("SELECT COUNT(*) FROM public.trades"), kTrades + 1);
  ASSERT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_stats_data"), 1) << "the rows are still on their way";

  const std::string cellSum = "SELECT CAST(SUM(json_extract(data, '$.pnl')) AS INTEGER) FROM trades";
  const std::string statSum = "SELECT CAST(SUM(pnl_net) AS INTEGER) FROM trade_stats_data";
  ASSERT_TRUE(pull(b));
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_stats_data"), kTrades + 1);
  EXPECT_EQ(b.count(statSum), b.count(cellSum));

  pushAll(a);
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_stats_data"), kTrades + 1);
  EXPECT_EQ(cloudCount("SELECT SUM(pnl_net)::bigint FROM public.trade_stats_data"),
            cloudCount("SELECT SUM((data->>'pnl')::numeric)::bigint FROM public.trades"));
  ASSERT_TRUE(pull(b));
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_stats_data"), kTrades + 1);
  EXPECT_EQ(b.count(statSum), b.count(cellSum));
}

}  // namespace
}  // namespace vp::test
