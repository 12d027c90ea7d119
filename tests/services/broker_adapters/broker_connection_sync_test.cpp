/*
 * Checks three things: the start-up state of the broker registry, the result of a sync over all
 * connections, and the backfill that copies a connection's broker type onto its sheets. The first
 * two need no database. The backfill tests run on a real database file, seeded with one connection
 * and five sheets that differ only in id, connection and type.
 */
#include "services/broker_adapters/broker_connection_sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data/database/app_database.h"
#include "services/broker_adapters/broker_registry.h"

namespace vp {
namespace {

TEST(BrokerRegistry, InitializeLeavesAnEmptyReadyRegistry) {
  // The registry is static state shared by the whole process, so the test resets it before it can
  // expect an uninitialized one.
  BrokerRegistry::resetForTesting();
  EXPECT_FALSE(BrokerRegistry::isInitialized());
  BrokerRegistry::initialize();
  BrokerRegistry::initialize();  // a second call changes nothing
  EXPECT_TRUE(BrokerRegistry::isInitialized());
  EXPECT_TRUE(BrokerRegistry::adapters().empty());
  EXPECT_EQ(BrokerRegistry::adapterFor("binance"), nullptr);
}

TEST(SyncAllConnections, ReportsEveryConnectionAsNotSyncedWithoutThrowing) {
  // Only a gets a status; b keeps its default. Both must end with the same error, each under its
  // own id.
  db::BrokerConnection a, b;
  a.id = "c1";
  a.status = "connected";
  b.id = "c2";
  const auto results = syncAllConnections({a, b});
  ASSERT_EQ(results.size(), 2u);
  for (const auto& id : {"c1", "c2"}) {
    ASSERT_TRUE(results.count(id)) << id;
    EXPECT_FALSE(results.at(id).ok()) << id;
    EXPECT_EQ(results.at(id).errors, std::vector<std::string>{kBrokerSyncUnreachable}) << id;
  }
  EXPECT_TRUE(syncAllConnections({}).empty());
}

// The seeded connection has type 'tradovate', so a stamped sheet can be told from 'has_type',
// which already holds 'ibkr'.
class BackfillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("vp_backfill_" + std::to_string(rd()));
    database = std::make_unique<db::AppDatabase>([this] { return root; });
    auto& c = database->connection();
    c.run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u1', 'T', 0, 0)");
    c.run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
          "created_at, updated_at) VALUES ('conn', 'u1', 'tradovate', 'T', 'connected', 'ref', 0, 0)");
    addSheet("needs", "'conn'", "NULL");
    addSheet("empty_type", "'conn'", "''");
    addSheet("has_type", "'conn'", "'ibkr'");
    addSheet("no_conn", "NULL", "NULL");
    addSheet("unknown_conn", "'gone'", "NULL");
  }
  void TearDown() override {
    // Releases the database before its folder is deleted; an open file would block that on
    // Windows.
    database.reset();
    std::filesystem::remove_all(root);
  }
  // conn and type are pasted in as SQL text, so a string must bring its own quotes ("'conn'") and
  // NULL is passed bare.
  void addSheet(const std::string& id, const std::string& conn, const std::string& type) {
    database->connection().execute(
        "INSERT INTO sheets (id, user_id, template_id, name, broker_connection_id, broker_type, created_at, "
        "updated_at) VALUES ('" + id + "', 'u1', 'tpl', 'S', " + conn + ", " + type + ", 0, 0)");
  }
  // Tells a NULL type ("<null>") from a sheet that does not exist ("<missing>").
  std::string typeOf(const std::string& id) {
    return database->connection().queryText("SELECT IFNULL(broker_type, '<null>') FROM sheets WHERE id = ?", id)
        .value_or("<missing>");
  }
  std::filesystem::path root;
  std::unique_ptr<db::AppDatabase> database;
};

TEST_F(BackfillTest, StampsOnlySheetsWithAConnectionAndNoTypeAndPushesEach) {
  std::vector<std::string> pushed;
  const int changed = backfillSheetBrokerTypes(
      *database, [&](const std::string& table, const std::string& id) { pushed.push_back(table + "/" + id); }, "u1");
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(typeOf("needs"), "tradovate");
  EXPECT_EQ(typeOf("empty_type"), "tradovate");
  EXPECT_EQ(typeOf("has_type"), "ibkr");
  EXPECT_EQ(typeOf("no_conn"), "<null>");
  EXPECT_EQ(typeOf("unknown_conn"), "<null>");
  // Sorting keeps the check independent of the order in which the sheets are pushed.
  std::sort(pushed.begin(), pushed.end());
  EXPECT_EQ(pushed, (std::vector<std::string>{"sheets/empty_type", "sheets/needs"}));
  // Sheets are seeded with updated_at 0, so a value above 0 shows that the backfill stamped the
  // time too.
  EXPECT_GT(database->connection().queryInt("SELECT updated_at FROM sheets WHERE id = 'needs'").value_or(0), 0);
  // Nothing left to do the second time, and another user's sheets are never touched.
  EXPECT_EQ(backfillSheetBrokerTypes(*database, {}, "u1"), 0);
  EXPECT_EQ(backfillSheetBrokerTypes(*database, {}, "u2"), 0);
}

}  // namespace
}  // namespace vp
