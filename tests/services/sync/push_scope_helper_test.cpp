/*
 * Fills a test database with trades, sheets, shares and templates, then checks which namespace,
 * "broker", "mentor" or "general", a row is pushed under. Rows that hang off another row (images,
 * fills, statistics, template columns) are traced to their trade, sheet or study, so the tests
 * build those links first and then change one link at a time. The answer follows the rows as they
 * stand at the moment of the call. The last test checks that the same answer reaches the outbox
 * and that listeners are woken.
 */
#include "services/push_scope_helper.h"

#include <gtest/gtest.h>

#include "../import/inserter/import_db_fixture.h"
#include "data/database/daos/sync_queue_dao.h"
#include "services/sync_service.h"

namespace vp::import_tests {
namespace {

class PushScopeHelperTest : public ImportDbTest {
 protected:
  // The base fixture must run first because conn() is used straight after it. With foreign keys
  // off, the tests can also insert rows whose parent does not exist, such as a fill of trade
  // "missing".
  void SetUp() override {
    ImportDbTest::SetUp();
    // Share rows point at mentor relationships this test does not need.
    conn().execute("PRAGMA foreign_keys = OFF");
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES ('s2', 'u1', 'tpl', 'Shared', 0, 0)");
  }
  // A deleted trade gets deleted_at 1; otherwise the empty optional is bound as NULL, which marks
  // the trade as live.
  void trade(const std::string& id, const std::string& sheet, const std::string& source, bool deleted = false) {
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source, deleted_at) "
               "VALUES (?, 'u1', ?, '{}', 0, 0, ?, ?)",
               id, sheet, source, deleted ? std::optional<int64_t>(1) : std::optional<int64_t>());
  }
  // The id joins the sheet and the flag, so share("s2", 0) and share("s2", 1) write two rows,
  // "s20" and "s21", and the second does not overwrite the first. One switched-on row is then
  // enough for the sheet to count as shared.
  void share(const std::string& sheet, int isShared) {
    conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
               "VALUES (?, 'c', ?, ?, 0)",
               sheet + std::to_string(isShared), sheet, int64_t(isShared));
  }
  // A new helper is built for each question, so changes made between two calls are seen by the
  // second.
  std::string ns(const std::string& table, const std::string& id) { return PushScopeHelper(*db).namespaceFor(table, id); }
};

// Source outranks share: trade "broker" sits on the shared sheet s2 and still answers "broker",
// while "manual" on the same sheet answers "mentor".
TEST_F(PushScopeHelperTest, TradesFollowTheirSourceThenTheirSheetsShare) {
  share("s2", 1);
  trade("broker", "s2", "api_sync");
  trade("manual", "s2", "manual");
  trade("plain", "s1", "manual");
  EXPECT_EQ(ns("trades", "broker"), "broker");
  EXPECT_EQ(ns("trades", "manual"), "mentor");
  // Statistics are looked up by the id of their trade, so no statistics row has to be inserted.
  EXPECT_EQ(ns("trade_stats_data", "manual"), "mentor");
  EXPECT_EQ(ns("trades", "plain"), "general");
  EXPECT_EQ(ns("trades", "missing"), "general");
  // Merged or split from broker trades: still broker data while it keeps their connection.
  conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, created_at, "
             "updated_at) VALUES ('bc', 'u1', 'x', 'X', 'bc', 0, 0)");
  trade("organised", "s1", "user_organized");
  EXPECT_EQ(ns("trades", "organised"), "general");
  conn().run("UPDATE trades SET broker_connection_id = 'bc' WHERE id = 'organised'");
  EXPECT_EQ(ns("trades", "organised"), "broker");
  conn().run("INSERT INTO trade_images (id, trade_id, user_id, storage_path, file_name, file_size, created_at) VALUES ('i1', 'manual', 'u1', 'p', 'f.png', 1, 0)");
  // Two hops: image i1 leads to trade "manual", which leads to the shared sheet s2.
  EXPECT_EQ(ns("trade_images", "i1"), "mentor");
  EXPECT_EQ(ns("trade_images", "gone"), "general");
}

TEST_F(PushScopeHelperTest, SheetsAreBrokerOnlyWhenEveryTradeIsBrokerSynced) {
  trade("a", "s1", "api_sync");
  trade("a2", "s1", "api_sync");
  trade("b", "s1", "api_sync", /*deleted=*/true);
  EXPECT_EQ(ns("sheets", "s1"), "broker");
  // One manual trade beside the api_sync ones is enough to move the whole sheet out of "broker".
  trade("c", "s1", "manual");
  EXPECT_EQ(ns("sheets", "s1"), "general");
  // With no trades at all the answer is "general"; "every trade is broker-synced" must not hold
  // merely because there are none.
  EXPECT_EQ(ns("sheets", "empty"), "general");
  share("s2", 0);
  EXPECT_EQ(ns("sheets", "s2"), "general");
  share("s2", 1);
  EXPECT_EQ(ns("sheets", "s2"), "mentor");
}

// Fills go where their trade goes, so a broker or mentor trade's fills leave with it.
TEST_F(PushScopeHelperTest, FillsFollowTheirTrade) {
  share("s2", 1);
  trade("broker", "s2", "api_sync");
  trade("manual", "s2", "manual");
  trade("plain", "s1", "manual");
  const struct {
    const char* fill;
    const char* trade;
    const char* ns;
  } cases[] = {{"f1", "broker", "broker"}, {"f2", "manual", "mentor"}, {"f3", "plain", "general"},
               {"f4", "missing", "general"}};
  for (const auto& k : cases) {
    conn().run("INSERT INTO trade_fills (id, trade_id, user_id, side, price, quantity, fill_time, created_at, "
               "updated_at) VALUES (?, ?, 'u1', 'BUY', 1, 1, 0, 0, 0)",
               std::string(k.fill), std::string(k.trade));
    EXPECT_EQ(ns("trade_fills", k.fill), k.ns) << k.fill;
  }
  EXPECT_EQ(ns("trade_fills", "gone"), "general");
}

// A template, and each of its columns, is "mentor" while a sheet or study on it is shared
// on an active relationship, so the mentor sees edits of the shared columns.
TEST_F(PushScopeHelperTest, TemplatesFollowTheSheetsAndStudiesSharedOnThem) {
  conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('t2', 'u1', 'T2', 0, 0)");
  conn().run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, created_at, "
             "updated_at) VALUES ('col2', 't2', 'C', 'text', 0, 0, 0)");
  // The id 'c' is the connection_id that share() writes, which ties the shares below to this
  // relationship.
  conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, created_at, updated_at) "
             "VALUES ('c', 'm', 'u1', 'CODE', 'active', 0, 0)");
  conn().run("UPDATE sheets SET template_id = 't2' WHERE id = 's2'");
  auto both = [&] { return ns("table_templates", "t2") + "/" + ns("template_columns", "col2"); };
  EXPECT_EQ(both(), "general/general") << "not shared";
  share("s2", 0);
  EXPECT_EQ(both(), "general/general") << "share switched off";
  share("s2", 1);
  EXPECT_EQ(both(), "mentor/mentor") << "shared sheet";
  conn().run("UPDATE mentor_relationships SET status = 'disconnected' WHERE id = 'c'");
  EXPECT_EQ(both(), "general/general") << "relationship ended";
  conn().run("UPDATE mentor_relationships SET status = 'active' WHERE id = 'c'");
  // Moves s2 off t2 while its share stays on, so the "mentor" expected next can come only from the
  // shared study.
  conn().run("UPDATE sheets SET template_id = 'tpl' WHERE id = 's2'");
  conn().run("INSERT INTO research_studies (id, user_id, name, template_id, created_at, updated_at) "
             "VALUES ('st', 'u1', 'Study', 't2', 0, 0)");
  conn().run("INSERT INTO shared_studies (id, connection_id, study_id, created_at) VALUES ('ss', 'c', 'st', 0)");
  EXPECT_EQ(both(), "mentor/mentor") << "shared study";
  EXPECT_EQ(ns("template_columns", "gone"), "general");
  EXPECT_EQ(ns("table_templates", "gone"), "general");
}

TEST_F(PushScopeHelperTest, FixedTablesAndErrors) {
  EXPECT_EQ(ns("broker_connections", "x"), "broker");
  EXPECT_EQ(ns("trade_comments", "x"), "mentor");
  EXPECT_EQ(ns("research_groups", "x"), "general");
  EXPECT_EQ(ns("no_such_table", "x"), "general");
  // With the table gone the lookup cannot work, and the answer falls back to "general" instead of
  // an exception reaching the caller.
  conn().execute("DROP TABLE shared_setups");
  EXPECT_EQ(ns("setups", "x"), "general");
  conn().execute("DROP TABLE trade_fills");
  EXPECT_EQ(ns("trade_fills", "x"), "general");
}

TEST_F(PushScopeHelperTest, QueuedEntriesCarryTheNamespaceAndWakeThePusherUnlessSilent) {
  trade("broker", "s1", "api_sync");
  int wakes = 0;
  int id = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  PushScopeHelper::enqueueWithNamespace(*db, "broker", "u1", "update", /*silent=*/true);
  SyncService(*db, std::string("u1")).enqueueRecord("sheets", "s1");
  // The listener captures the local counter by reference, so it has to be removed before this test
  // returns.
  db::SyncQueueDao::onEnqueue().unlisten(id);
  // Two entries were queued, but the silent one must not wake the listener.
  EXPECT_EQ(wakes, 1);
  // Sheet s1 holds only an api_sync trade here, so its entry is "broker" as well.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE namespace = 'broker' AND payload = '{}'"), 2);
  auto rows = outbox();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].operation, "update");
  EXPECT_EQ(rows[1].operation, "upsert");
  EXPECT_EQ(rows[1].targetTable, "sheets");
  EXPECT_FALSE(SyncService(*db).isEnabled());
  // Without a user the service reports itself disabled, and queuing through it throws instead of
  // dropping the record silently.
  EXPECT_THROW(SyncService(*db).enqueueRecord("sheets", "s1"), std::logic_error);
}

}  // namespace
}  // namespace vp::import_tests
