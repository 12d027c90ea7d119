#pragma once
// A real database file in a temp folder, with a template, a sheet and helpers to add
// template columns and trades by plain SQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "domain/utils/json.h"

namespace vp::db::testing {

class DaoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("vp_rows_" + std::to_string(rd()));
    db = std::make_unique<AppDatabase>([this] { return root; });
    conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
               "VALUES ('tpl', 'u1', 'T', 0, 0)");
    addSheet("s1");
  }
  void TearDown() override {
    db.reset();
    std::filesystem::remove_all(root);
  }
  Connection& conn() { return db->connection(); }

  void addSheet(const std::string& id, const std::string& extraColumns = "",
                const std::string& extraValues = "") {
    conn().execute("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at" +
                   extraColumns + ") VALUES ('" + id + "', 'u1', 'tpl', 'S', 0, 0" + extraValues +
                   ")");
  }
  void addColumn(const std::string& id, const std::string& semanticType, int sortOrder = 0) {
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
               "data_type, sort_order, created_at, updated_at) VALUES (?, 'tpl', ?, ?, 'text', ?, 0, 0)",
               id, id, semanticType, sortOrder);
  }
  void addTrade(const std::string& id, const Json& cells, const std::string& sheet = "s1",
                const std::string& context = "live") {
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, context) "
               "VALUES (?, 'u1', ?, ?, 0, 0, ?)",
               id, sheet, toCompactJson(cells), context);
  }

  std::filesystem::path root;
  std::unique_ptr<AppDatabase> db;
};

}  // namespace vp::db::testing
