#pragma once
// A fresh database file under a temp folder, a settable clock and small row helpers for
// the sheet, template and registry data-access tests.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"

namespace vp::db::sheet_tests {

class SheetDaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("vp_sheets_" + std::to_string(rd()));
    db = std::make_unique<AppDatabase>([this] { return root; });
    setClockForTesting([this] { return clockSeconds.load() * 1000; });
  }
  void TearDown() override {
    setClockForTesting({});
    db.reset();
    std::filesystem::remove_all(root);
  }

  Connection& conn() { return db->connection(); }
  void setNow(int64_t seconds) { clockSeconds = seconds; }

  void addTemplate(const std::string& id, const std::string& user = "u1", bool isSystem = false,
                   int64_t createdAt = 0) {
    conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               id, user, "T " + id, isSystem ? 1 : 0, createdAt, createdAt);
  }
  void addSheet(const std::string& id, const std::string& templateId,
                const std::string& user = "u1") {
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, 0, 0)",
               id, user, templateId, "S " + id);
  }
  void addColumn(const std::string& id, const std::string& templateId,
                 const std::optional<std::string>& semanticType, int64_t sortOrder,
                 const std::string& name = "") {
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
               "data_type, sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, 'text', ?, 0, 0)",
               id, templateId, name.empty() ? id : name, semanticType, sortOrder);
  }
  void addTrade(const std::string& id, const std::string& sheetId, const Json& cells,
                bool deleted = false) {
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, deleted_at) "
               "VALUES (?, 'u1', ?, ?, 0, 0, ?)",
               id, sheetId, toCompactJson(cells),
               deleted ? std::optional<int64_t>(5) : std::optional<int64_t>());
  }
  int64_t countRows(const std::string& sql) { return conn().queryInt(sql).value_or(-1); }

  std::filesystem::path root;
  std::unique_ptr<AppDatabase> db;
  std::atomic<int64_t> clockSeconds{1'700'000'000};
};

}  // namespace vp::db::sheet_tests
