/*
 * Every test gets its own folder, named with a fresh random id, so runs side by side do not share
 * a database file. SetUp seeds template 'tpl' and sheet 's1', and the column and trade helpers
 * refer to those ids, so they work only after it. A test adds columns and trades, runs the code
 * under test on *db, then reads back through cells, updatedAt and outbox. The pinned clock and the
 * enqueue listener live outside the fixture, so TearDown has to undo both.
 */
#pragma once
// A real database file in a temp folder with one user template and one sheet, a pinned
// clock, and readers of trade cells and the outbox, for the auto-compute and column tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::auto_compute_tests {

class AutoComputeDbTest : public ::testing::Test {
 protected:
  static constexpr int64_t kNow = 1'700'000'000;
  static constexpr const char* kUser = "u1";

  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("vp_autocompute_" + newHexId32());
    std::filesystem::create_directories(root);
    db = std::make_unique<db::AppDatabase>([this] { return root; });
    // The clock hook takes milliseconds while kNow and the updated_at values checked by tests are
    // seconds, hence the factor of 1000.
    setClockForTesting([] { return kNow * 1000; });
    conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
               "VALUES ('tpl', ?, 'T', 0, 0)",
               std::string(kUser));
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES ('s1', ?, 'tpl', 'S', 0, 0)",
               std::string(kUser));
    // The callback captures this, so it must be removed before the fixture goes; TearDown does
    // that first.
    _enqueueListener = db::SyncQueueDao::onEnqueue().listen([this] { ++wakeUps; });
  }
  void TearDown() override {
    db::SyncQueueDao::onEnqueue().unlisten(_enqueueListener);
    setClockForTesting({});
    // The database is closed and released before its folder is removed, because Windows refuses to
    // delete a file that is still open.
    db->close();
    db.reset();
    std::filesystem::remove_all(root);
  }

  db::Connection& conn() { return db->connection(); }
  // Gives -1 when the query yields no value, so that case cannot pass for a real count of 0.
  int64_t count(const std::string& sql) { return conn().queryInt(sql).value_or(-1); }

  // The id doubles as the display name. An empty semanticType is stored as NULL, and a deleted
  // column gets deleted_at 5, where being non-null is what counts.
  void addColumn(const std::string& id, const std::string& semanticType, int64_t sortOrder,
                 bool deleted = false, bool visible = true) {
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
               "data_type, sort_order, is_visible, created_at, updated_at, deleted_at) "
               "VALUES (?, 'tpl', ?, ?, 'text', ?, ?, 0, 0, ?)",
               id, id, semanticType.empty() ? std::optional<std::string>() : std::optional<std::string>(semanticType),
               sortOrder, visible ? int64_t(1) : int64_t(0),
               deleted ? std::optional<int64_t>(5) : std::optional<int64_t>());
  }
  // Columns in this order, sort orders 0, 1, 2, ...
  void addColumns(const std::vector<std::pair<std::string, std::string>>& idAndType) {
    int64_t order = 0;
    for (const auto& [id, type] : idAndType) addColumn(id, type, order++);
  }

  void addTrade(const std::string& id, Json cells, int64_t createdAt = 1, const std::string& sheetId = "s1") {
    db::TradesCompanion t;
    t.id = id;
    t.userId = std::string(kUser);
    t.sheetId = std::optional<std::string>(sheetId);
    t.data = std::move(cells);
    t.createdAt = createdAt;
    t.updatedAt = createdAt;
    t.source = std::string("manual");
    t.context = std::string("live");
    db->tradesDao().insertTrade(t);
  }

  // An unknown trade id makes value() throw, which fails the test instead of passing for an empty
  // trade.
  Json cells(const std::string& tradeId) { return db->tradesDao().getTradeById(tradeId).value().data.toJson(); }
  int64_t updatedAt(const std::string& tradeId) { return db->tradesDao().getTradeById(tradeId).value().updatedAt; }

  struct OutboxRow {
    std::string targetTable, recordId, operation, userId, namespace_;
    int64_t createdAt = 0;
  };
  // The connection's mutex is held until the last row is read. Ordering by rowid lets tests
  // compare entries by position.
  std::vector<OutboxRow> outbox() {
    std::vector<OutboxRow> rows;
    std::lock_guard lock(conn().mutex());
    auto st = conn().prepare(
        "SELECT target_table, record_id, operation, user_id, namespace, created_at FROM sync_queue ORDER BY rowid");
    while (st.step()) {
      rows.push_back({st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3), st.columnText(4),
                      st.columnInt(5)});
    }
    return rows;
  }

  std::filesystem::path root;
  std::unique_ptr<db::AppDatabase> db;
  int wakeUps = 0;  // non-silent enqueues seen

 private:
  int _enqueueListener = 0;
};

}  // namespace vp::auto_compute_tests
