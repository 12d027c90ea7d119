#pragma once
// The statement importers' test bench: the import database of the writers' tests, more
// sheets on templates of their own, the fixtures of tests/fixtures/import/statement,
// and readers of what a run stored (cells by semantic type, outbox namespaces).
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../inserter/import_db_fixture.h"
#include "domain/utils/time_utils.h"

namespace vp::import_tests {

inline std::string readStatementFixture(const std::string& name) {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/import/statement/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class StatementImportTest : public ImportDbTest {
 protected:
  void SetUp() override {
    ImportDbTest::SetUp();
    // Display lines and wall clocks of the computer's zone do not depend on the machine.
    setLocalZoneForTesting(utcZone());
  }
  void TearDown() override {
    setLocalZoneForTesting(nullptr);
    ImportDbTest::TearDown();
  }

  // A sheet on an empty template of its own.
  void makeSheet(const std::string& sheetId) {
    conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES (?, 'u1', 'T', 0, 0)",
               "tpl_" + sheetId);
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES (?, 'u1', ?, 'S', 0, 0)",
               sheetId, "tpl_" + sheetId);
  }
  std::string templateOf(const std::string& sheetId) {
    return conn().queryText("SELECT template_id FROM sheets WHERE id = ?", sheetId).value_or("");
  }
  int64_t liveColumns(const std::string& sheetId) {
    return conn()
        .queryInt("SELECT COUNT(*) FROM template_columns WHERE template_id = ? AND deleted_at IS NULL",
                  templateOf(sheetId))
        .value_or(-1);
  }

  struct StoredTrade {
    std::string id;
    std::map<std::string, std::string> cells;  // semantic type -> text
    std::optional<std::string> externalId, fingerprint, sourceLabel;
    int64_t fills = 0;
  };
  // A stored cell, nullopt when the trade has none of that type.
  static std::optional<std::string> storedCell(const StoredTrade& t, const std::string& semanticType) {
    auto it = t.cells.find(semanticType);
    return it == t.cells.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // The sheet's trades in insertion order.
  std::vector<StoredTrade> stored(const std::string& sheetId = "s1") {
    std::map<std::string, std::string> typeOf;
    {
      std::lock_guard lock(conn().mutex());
      auto st = conn().prepare("SELECT id, semantic_type FROM template_columns WHERE template_id = ?");
      st.bindAll(templateOf(sheetId));
      while (st.step()) typeOf[st.columnText(0)] = st.columnOptText(1).value_or("");
    }
    std::vector<StoredTrade> out;
    {
      std::lock_guard lock(conn().mutex());
      auto st = conn().prepare(
          "SELECT id, data, external_id, fingerprint, source_label, "
          "(SELECT COUNT(*) FROM trade_fills f WHERE f.trade_id = trades.id) FROM trades "
          "WHERE sheet_id = ? AND deleted_at IS NULL ORDER BY rowid");
      st.bindAll(sheetId);
      while (st.step()) {
        StoredTrade t;
        t.id = st.columnText(0);
        const Json data = Json::parse(st.columnText(1));
        for (const auto& [id, value] : data.items()) {
          if (id.rfind('_', 0) == 0) continue;  // the back-fill's own keys ("_auto")
          EXPECT_TRUE(typeOf.count(id)) << "cell under " << id << " is not a column of the template: " << data.dump();
          EXPECT_TRUE(value.is_string()) << id;
          if (value.is_string()) t.cells[typeOf[id]] = value.get<std::string>();
        }
        t.externalId = st.columnOptText(2);
        t.fingerprint = st.columnOptText(3);
        t.sourceLabel = st.columnOptText(4);
        t.fills = st.columnInt(5);
        out.push_back(std::move(t));
      }
    }
    return out;
  }
  // Checks the stored trades' cells of `types` against `rows`, trade by trade (nullopt:
  // the trade has no such cell), and returns the sum of their PNL_NET cells.
  static double expectCells(const std::vector<StoredTrade>& trades, const std::vector<std::string>& types,
                            const std::vector<std::vector<std::optional<std::string>>>& rows) {
    EXPECT_EQ(trades.size(), rows.size());
    double net = 0;
    for (size_t i = 0; i < trades.size() && i < rows.size(); ++i) {
      for (size_t k = 0; k < types.size() && k < rows[i].size(); ++k)
        EXPECT_EQ(storedCell(trades[i], types[k]), rows[i][k]) << "trade " << i << ", " << types[k];
      net += std::stod(storedCell(trades[i], "PNL_NET").value_or("0"));
    }
    return net;
  }
  // Namespace of every outbox entry of the table.
  std::vector<std::string> namespacesOf(const std::string& table) {
    std::vector<std::string> out;
    std::lock_guard lock(conn().mutex());
    auto st = conn().prepare("SELECT namespace FROM sync_queue WHERE target_table = ? ORDER BY rowid");
    st.bindAll(table);
    while (st.step()) out.push_back(st.columnText(0));
    return out;
  }
};

}  // namespace vp::import_tests
