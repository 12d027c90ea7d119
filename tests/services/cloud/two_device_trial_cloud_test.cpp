// What the two-device trial (bench/two_device_trial.cpp) found, each as the smallest case
// against the real server: two devices of one user over PostgreSQL.
#include <gtest/gtest.h>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/sync_service.h"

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
    putRow(*d.db, db::tableTemplatesTable(),
           db::TableTemplate{.id = "tpl", .userId = u, .name = "T", .createdAt = kSyncCloudT0,
                             .updatedAt = kSyncCloudT0});
    putRow(*d.db, db::templateColumnsTable(),
           db::TemplateColumn{.id = "pnl", .templateId = "tpl", .displayName = "Net P&L", .semanticType = "PNL_NET",
                              .dataType = "number", .sortOrder = 0, .isVisible = true, .width = 120,
                              .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    putRow(*d.db, db::sheetsTable(),
           db::Sheet{.id = "s", .userId = u, .templateId = "tpl", .name = "S", .type = "journal", .icon = "book",
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    d.enqueue("table_templates", "tpl");
    d.enqueue("template_columns", "pnl");
    d.enqueue("sheets", "s");
    for (int i = 0; i < 3; ++i) {
      const std::string id = "t" + std::to_string(i);
      putRow(*d.db, db::tradesTable(),
             db::Trade{.id = id, .userId = u, .sheetId = "s", .data = Json{{"pnl", 100 * (i + 1)}}, .sortOrder = i,
                       .createdAt = kSyncCloudT0 + i, .updatedAt = kSyncCloudT0 + 10 + i, .context = "live",
                       .source = "manual", .isEdited = false});
      db::syncTradeStats(*d.db, id);
      d.enqueue("trades", id);
    }
    pushAll(d);
    ASSERT_EQ(d.count("SELECT COUNT(*) FROM sync_queue"), 0);
    ASSERT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_stats_data WHERE sheet_id = 's'"), 3);
  }
  size_t studyOfSheet(Device& d) {
    const std::string study = d.db->researchDao().createStudy(
        db::NewStudy{.userId = d.userId, .name = "Sheet S", .templateId = "tpl", .source = "trades"});
    return d.db->researchDao().populateFromTrades(Json{{"sheetId", "s"}}, study, d.userId);
  }
};

// B pulls the trades and their statistics rows in one pull (the other device's rows, as they
// stand in the cloud): B's rows name the trades' sheet as A's and the cloud's do, so a study
// filled from that sheet's trades on B holds them, as it does on A.
// Off until the pull writes a new row's sheet: run with --gtest_also_run_disabled_tests.
TEST_F(TwoDeviceTrialCloudTest, DISABLED_StatisticsRowsPulledWithTheirTradesKeepTheTradesSheet) {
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

}  // namespace
}  // namespace vp::test
