// A statistics row in the cloud without its trade (pushed so by a device whose trade never
// went, or by an older app), against the real server with two devices: the other device's
// pull is not held back by it, a trade that came without its statistics row gets its figures
// from its cells, and when the missing trade comes later its figures come with it.
#include <gtest/gtest.h>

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

namespace vp::test {
namespace {

using Device = SyncCloudDevice;

class SyncOrphanStatsCloudTest : public SyncCloudTest {
 protected:
  SyncOrphanStatsCloudTest() : SyncCloudTest("vp_sync_orphan_stats_") {}

  void trade(Device& d, const std::string& id, double pnl) {
    putRow(*d.db, db::tradesTable(),
           db::Trade{.id = id, .userId = d.userId, .sheetId = "s", .data = Json{{"pnl", pnl}}, .sortOrder = 0,
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0 + 10, .context = "live",
                     .source = "manual"});
    db::syncTradeStats(*d.db, id);
  }
  std::string stats(Device& d, const std::string& id) {
    return d.conn()
        .queryText("SELECT CAST(pnl_net AS INTEGER) FROM trade_stats_data WHERE trade_id = ?", id)
        .value_or("none");
  }
};

TEST_F(SyncOrphanStatsCloudTest, AStatisticsRowWithoutItsTradeHoldsNoPullAndItsTradeBringsItsFigures) {
  CloudSession user = cloud.makeUser();
  Device& a = device(user, "a");
  const std::string u = user.userId;
  a.putNetPnlSheet();
  trade(a, "t1", 100);
  trade(a, "late", 70);
  a.enqueue("trades", "t1");
  // The statistics row of "late" goes; its trade does not (yet).
  a.enqueue("trade_stats_data", "late");
  pushAll(a);
  ASSERT_EQ(cloudCount("SELECT count(*) FROM public.trade_stats_data WHERE trade_id = 'late'"), 1);
  ASSERT_EQ(cloudCount("SELECT count(*) FROM public.trades WHERE id = 'late'"), 0);
  // And a trade the cloud holds without its statistics row.
  cloud.sql("INSERT INTO public.trades (id, user_id, sheet_id, data, created_at, updated_at, source) VALUES ('bare', '" +
            u + "', 's', '{\"pnl\": 40}', now(), now(), 'manual')");

  Device& b = device(user, "b");
  EXPECT_TRUE(pull(b)) << log();
  auto outcome = lastPullOutcome(u);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->completed);
  EXPECT_FALSE(outcome->cursorHeld);
  EXPECT_EQ(outcome->unreadableRows, 0);
  EXPECT_EQ(stats(b, "t1"), "100");
  EXPECT_EQ(stats(b, "bare"), "40") << "derived from the cells that came";
  EXPECT_EQ(stats(b, "late"), "none");

  // The trade comes after all: its figures with it.
  a.enqueue("trades", "late");
  pushAll(a);
  EXPECT_TRUE(pull(b)) << log();
  EXPECT_EQ(stats(b, "late"), "70");
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trades"), 3);
}

}  // namespace
}  // namespace vp::test
