/*
 * Gives each test its own database file, opened in SetUp and deleted in TearDown, with the parent
 * rows that imported trades refer to. Tests reach it through conn(), add template columns as they
 * need them and read results back by count, outbox or a full dump. The clock stands still at kNow,
 * so stored times can be compared exactly.
 */
#pragma once
// A real database file in a temp folder with one template and one sheet, a pinned clock
// and readers of the outbox, for the import writers' tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "domain/utils/time_utils.h"

namespace vp::import_tests {

class ImportDbTest : public ::testing::Test {
 protected:
  // In seconds, as the tables store it; the clock itself returns milliseconds, hence the factor of
  // 1000 below.
  static constexpr int64_t kNow = 1'700'000'000;

  void SetUp() override {
    std::random_device rd;
    // The random suffix keeps test processes running side by side out of each other's folders. It
    // is set before the database is created, whose callback returns this path.
    root = std::filesystem::temp_directory_path() / ("vp_import_" + std::to_string(rd()));
    db = std::make_unique<db::AppDatabase>([this] { return root; });
    setClockForTesting([] { return kNow * 1000; });
    // The template goes in before the sheet that refers to it.
    conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
               "VALUES ('tpl', 'u1', 'T', 0, 0)");
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES ('s1', 'u1', 'tpl', 'S', 0, 0)");
  }
  void TearDown() override {
    setClockForTesting({});
    // Closes the database before its folder is removed, since some platforms refuse to delete open
    // files.
    db.reset();
    std::filesystem::remove_all(root);
  }

  db::Connection& conn() { return db->connection(); }
  // A query without a value gives -1, which no expected row count can equal.
  int64_t count(const std::string& sql) { return conn().queryInt(sql).value_or(-1); }

  // The id also serves as display name. A deleted column stays in the table and is marked by a
  // non-null deleted_at.
  void addColumn(const std::string& id, const std::string& semanticType, int64_t sortOrder,
                 bool deleted = false) {
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
               "data_type, sort_order, created_at, updated_at, deleted_at) "
               "VALUES (?, 'tpl', ?, ?, 'text', ?, 0, 0, ?)",
               id, id, semanticType, sortOrder,
               deleted ? std::optional<int64_t>(5) : std::optional<int64_t>());
  }

  // Every row of every table, in row order, as text: two dumps are equal when nothing
  // was written between them.
  std::string databaseDump() {
    std::vector<std::string> tables;
    {
      // The inner block releases the lock and the statement before the loop below locks again for
      // each table.
      std::lock_guard lock(conn().mutex());
      auto st = conn().prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "ORDER BY name");
      while (st.step()) tables.push_back(st.columnText(0));
    }
    std::string out;
    for (const std::string& table : tables) {
      std::lock_guard lock(conn().mutex());
      auto st = conn().prepare("SELECT * FROM \"" + table + "\" ORDER BY rowid");
      out += "== " + table + "\n";
      while (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i) out += (i ? "|" : "") + st.columnOptText(i).value_or("NULL");
        out += "\n";
      }
    }
    return out;
  }

  struct OutboxRow {
    std::string targetTable, recordId, operation, payload, userId;
    int64_t createdAt;
  };
  std::vector<OutboxRow> outbox() {
    std::vector<OutboxRow> rows;
    std::lock_guard lock(conn().mutex());
    // The selected columns must stay in the order of the OutboxRow members, which are filled by
    // position. Ordering by rowid gives the order of insertion.
    auto st = conn().prepare(
        "SELECT target_table, record_id, operation, payload, user_id, created_at FROM sync_queue "
        "ORDER BY rowid");
    while (st.step()) {
      rows.push_back({st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3),
                      st.columnText(4), st.columnInt(5)});
    }
    return rows;
  }

  std::filesystem::path root;
  std::unique_ptr<db::AppDatabase> db;
};

}  // namespace vp::import_tests
