#include "services/push_scope_helper.h"

#include <gtest/gtest.h>

#include "../import/inserter/import_db_fixture.h"
#include "data/database/daos/sync_queue_dao.h"
#include "services/sync_service.h"

namespace vp::import_tests {
namespace {

class PushScopeHelperTest : public ImportDbTest {
 protected:
  void SetUp() override {
    ImportDbTest::SetUp();
    // Share rows point at mentor relationships this test does not need.
    conn().execute("PRAGMA foreign_keys = OFF");
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES ('s2', 'u1', 'tpl', 'Shared', 0, 0)");
  }
  void trade(const std::string& id, const std::string& sheet, const std::string& source, bool deleted = false) {
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source, deleted_at) "
               "VALUES (?, 'u1', ?, '{}', 0, 0, ?, ?)",
               id, sheet, source, deleted ? std::optional<int64_t>(1) : std::optional<int64_t>());
  }
  void share(const std::string& sheet, int isShared) {
    conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
               "VALUES (?, 'c', ?, ?, 0)",
               sheet + std::to_string(isShared), sheet, int64_t(isShared));
  }
  std::string ns(const std::string& table, const std::string& id) { return PushScopeHelper(*db).namespaceFor(table, id); }
};

TEST_F(PushScopeHelperTest, TradesFollowTheirSourceThenTheirSheetsShare) {
  share("s2", 1);
  trade("broker", "s2", "api_sync");
  trade("manual", "s2", "manual");
  trade("plain", "s1", "manual");
  EXPECT_EQ(ns("trades", "broker"), "broker");
  EXPECT_EQ(ns("trades", "manual"), "mentor");
  EXPECT_EQ(ns("trade_stats_data", "manual"), "mentor");
  EXPECT_EQ(ns("trades", "plain"), "general");
  EXPECT_EQ(ns("trades", "missing"), "general");
  conn().run("INSERT INTO trade_images (id, trade_id, user_id, storage_path, file_name, file_size, created_at) VALUES ('i1', 'manual', 'u1', 'p', 'f.png', 1, 0)");
  EXPECT_EQ(ns("trade_images", "i1"), "mentor");
  EXPECT_EQ(ns("trade_images", "gone"), "general");
}

TEST_F(PushScopeHelperTest, SheetsAreBrokerOnlyWhenEveryTradeIsBrokerSynced) {
  trade("a", "s1", "api_sync");
  trade("b", "s1", "api_sync", /*deleted=*/true);
  EXPECT_EQ(ns("sheets", "s1"), "broker");
  trade("c", "s1", "manual");
  EXPECT_EQ(ns("sheets", "s1"), "general");
  EXPECT_EQ(ns("sheets", "empty"), "general");
  share("s2", 0);
  EXPECT_EQ(ns("sheets", "s2"), "general");
  share("s2", 1);
  EXPECT_EQ(ns("sheets", "s2"), "mentor");
}

TEST_F(PushScopeHelperTest, FixedTablesAndErrors) {
  EXPECT_EQ(ns("broker_connections", "x"), "broker");
  EXPECT_EQ(ns("trade_comments", "x"), "mentor");
  EXPECT_EQ(ns("template_columns", "x"), "general");
  EXPECT_EQ(ns("no_such_table", "x"), "general");
  conn().execute("DROP TABLE shared_setups");
  EXPECT_EQ(ns("setups", "x"), "general");
}

TEST_F(PushScopeHelperTest, QueuedEntriesCarryTheNamespaceAndWakeThePusherUnlessSilent) {
  trade("broker", "s1", "api_sync");
  int wakes = 0;
  int id = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  PushScopeHelper::enqueueWithNamespace(*db, "broker", "u1", "update", /*silent=*/true);
  SyncService(*db, std::string("u1")).enqueueRecord("sheets", "s1");
  db::SyncQueueDao::onEnqueue().unlisten(id);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE namespace = 'broker' AND payload = '{}'"), 2);
  auto rows = outbox();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].operation, "update");
  EXPECT_EQ(rows[1].operation, "upsert");
  EXPECT_EQ(rows[1].targetTable, "sheets");
  EXPECT_FALSE(SyncService(*db).isEnabled());
  EXPECT_THROW(SyncService(*db).enqueueRecord("sheets", "s1"), std::logic_error);
}

}  // namespace
}  // namespace vp::import_tests
