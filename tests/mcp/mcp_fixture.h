#pragma once
// A real journal file in a temp folder with the machine zone pinned to New York (so local
// and UTC dates differ), a pinned clock, and helpers that write templates, sheets, trades
// and statistics rows by plain SQL. Tools are looked up by name from the registrations.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "mcp/tools/mcp_tool.h"
#include "mcp/tools/statistics_tools.h"
#include "mcp/tools/trades_tools.h"

namespace vp::mcp::testing {

class McpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("vp_mcp_" + std::to_string(rd()));
    db = std::make_unique<db::AppDatabase>([this] { return root; });
    setLocalZoneForTesting(findZone("America/New_York").zone);
    // 2026-03-10 12:00 in New York.
    setClockForTesting([] { return int64_t{1'773'158'400'000}; });
    auto current = [this] { return currentUser; };
    registerTradesTools(tools, *db, current);
    registerStatisticsTools(tools, *db, current);
    registerTemplateTools(tools, *db, current);
    registerExportImportTools(tools, *db, current);
  }
  void TearDown() override {
    setClockForTesting({});
    setLocalZoneForTesting(nullptr);
    db.reset();
    std::filesystem::remove_all(root);
  }

  db::Connection& conn() { return db->connection(); }

  // Local wall time in New York as Unix seconds.
  static int64_t local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return epochMsFromFields({y, mo, d, h, mi, s, 0}, localZone()) / 1000;
  }

  void addTemplate(const std::string& id, bool isDefault = false, const std::string& user = "u1") {
    conn().run("INSERT INTO table_templates (id, user_id, name, is_default, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, 1767225600, 1767312000)",
               id, user, "Template " + id, isDefault ? 1 : 0);
  }
  void addSheet(const std::string& id, const std::string& templateId, const std::string& name,
                int64_t createdAt, const std::string& user = "u1") {
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               id, user, templateId, name, createdAt, createdAt);
  }
  // A trade and, unless `stats` is null, its statistics row: `stats` maps column names of
  // trade_stats_data to values.
  void addTrade(const std::string& id, const std::string& sheetId, const Json& stats,
                bool deleted = false, const std::string& user = "u1") {
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, sort_order, created_at, updated_at, deleted_at) "
               "VALUES (?, ?, ?, ?, 3, 1767225600, 1767312000, ?)",
               id, user, sheetId, toCompactJson(Json{{"c1", "MNQ"}}),
               deleted ? std::optional<int64_t>(1767398400) : std::nullopt);
    if (stats.is_null()) return;
    std::string names = "trade_id, user_id, sheet_id", marks = "?, ?, ?";
    for (const auto& [k, v] : stats.items()) {
      names += ", " + k;
      marks += ", ?";
    }
    auto st = conn().prepare("INSERT INTO trade_stats_data (" + names + ") VALUES (" + marks + ")");
    st.bindAll(id, user, sheetId);
    int i = 4;
    for (const auto& [k, v] : stats.items()) {
      if (v.is_string()) st.bind(i, v.get<std::string>());
      else if (v.is_boolean()) st.bind(i, v.get<bool>());
      else if (v.is_number_integer()) st.bind(i, v.get<int64_t>());
      else if (v.is_number()) st.bind(i, v.get<double>());
      else st.bindNull(i);
      ++i;
    }
    st.run();
  }

  const McpTool& tool(const std::string& name) {
    for (const auto& t : tools)
      if (t.name == name) return t;
    throw std::runtime_error("no tool " + name);
  }
  ToolResult call(const std::string& name, const Json& args = Json::object()) {
    return tool(name).handler(args);
  }
  // The answer of a call that must succeed.
  Json answer(const std::string& name, const Json& args = Json::object()) {
    ToolResult r = call(name, args);
    EXPECT_FALSE(r.isError) << name << " " << args.dump() << ": " << r.text;
    auto parsed = parseJson(r.text);
    return parsed ? *parsed : Json();
  }

  std::filesystem::path root;
  std::unique_ptr<db::AppDatabase> db;
  std::optional<std::string> currentUser;
  ToolList tools;
};

}  // namespace vp::mcp::testing
