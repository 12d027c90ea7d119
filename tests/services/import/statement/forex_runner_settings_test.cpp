// The runner settings the forex importers add: columns made sure of only in a template
// that had some, and the "Pips" column found and written by its display name.
#include "../importers/statement_import_fixture.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::import_tests {
namespace {

// runPips drives the runner with a small hand-made configuration, and columnsOf and dataOf read
// back what it stored.
class ForexRunnerSettingsTest : public StatementImportTest {
 protected:
  ImportResult runPips(const std::string& sheet, bool ensureAfterSeeding) {
    StatementImportConfig c;
    c.parseLabel = "Parsing\u2026";
    // The last number is the column width. It comes back as the final 100 in
    // "Ticker:0:TICKER:100".
    c.seedColumns = {{"Ticker", "text", "TICKER", std::nullopt, 100}};
    c.ensureColumns = {{"Swap", "number", "SWAP", std::nullopt, 100}};
    c.ensureAfterSeeding = ensureAfterSeeding;
    c.ensureNamedColumns = {pipsColumnSpec()};
    c.noUnitsMessage = "none";
    c.sourceLabel = "Test";
    c.debugTag = "test";
    // One unit is enough, as the tests look at the columns and at a single trade. Its index is 0,
    // so its candidate key is "0".
    c.read = [] { return size_t{1}; };
    c.buildTrade = [](size_t, const StatementColumns& columns) {
      StatementTrade t;
      columns.put(t.data, "TICKER", std::string("EURUSD"));
      // Written by display name because the Pips column has no semantic type to find it by.
      columns.putNamed(t.data, kPipsColumnName, std::string("12.5"));
      return t;
    };
    c.candidateKey = [](size_t i) { return std::to_string(i); };
    return StatementImportRunner(*db).run(c, {}, sheet, "u1");
  }
  // The inner query sorts the rows before they are joined. IFNULL is needed because joining text
  // with NULL gives NULL, which group_concat leaves out: the Pips column would vanish instead of
  // reading "Pips:1:-:80".
  std::string columnsOf(const std::string& sheet) {
    return conn()
        .queryText("SELECT group_concat(display_name || ':' || sort_order || ':' || IFNULL(semantic_type, '-') || "
                   "':' || width, ',') FROM (SELECT * FROM template_columns WHERE template_id = ? AND deleted_at IS "
                   "NULL ORDER BY sort_order)",
                   templateOf(sheet))
        .value_or("");
  }
  // Puts the trade inserted last first, so after several runs on one sheet the newest is read.
  std::string dataOf(const std::string& sheet) {
    return conn().queryText("SELECT data FROM trades WHERE sheet_id = ? ORDER BY rowid DESC", sheet).value_or("");
  }
};

TEST_F(ForexRunnerSettingsTest, SeededTemplatesGetNoEnsuredColumnsButThePipsColumn) {
  makeSheet("fresh");
  runPips("fresh", /*ensureAfterSeeding=*/false);
  EXPECT_EQ(columnsOf("fresh"), "Ticker:0:TICKER:100,Pips:1:-:80");
  makeSheet("both");
  runPips("both", /*ensureAfterSeeding=*/true);
  EXPECT_EQ(columnsOf("both"), "Ticker:0:TICKER:100,Swap:1:SWAP:100,Pips:2:-:80");
  // The next run completes the template and adds no second "Pips".
  runPips("fresh", false);
  // Swap comes after Pips here, at 2, since the columns already there keep their places. When it
  // is ensured right after seeding, as for "both", it gets 1 and Pips gets 2.
  EXPECT_EQ(columnsOf("fresh"), "Ticker:0:TICKER:100,Pips:1:-:80,Swap:2:SWAP:100");
  const std::string pipsId =
      conn().queryText("SELECT id FROM template_columns WHERE template_id = ? AND display_name = 'Pips'",
                       templateOf("fresh")).value_or("");
  // A trade's data is keyed by column id, not by display name, so the id has to be looked up
  // first.
  EXPECT_EQ(Json::parse(dataOf("fresh")).value(pipsId, ""), "12.5");
}

TEST_F(ForexRunnerSettingsTest, PipsGoIntoTheLastColumnOfExactlyThatName) {
  addColumn("c_ticker", "TICKER", 0);
  addColumn("lower", "", 1);
  // This name differs from "Pips" only in case, so a caseless lookup would take it for a match.
  conn().run("UPDATE template_columns SET display_name = 'pips', semantic_type = NULL WHERE id = 'lower'");
  conn().run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, created_at, "
             "updated_at) VALUES ('p1', 'tpl', 'Pips', 'number', 2, 0, 0), ('p2', 'tpl', 'Pips', 'number', 3, 0, 0)");
  runPips("s1", false);
  // SQLite compares text with = by exact case unless told otherwise, so the column named 'pips' is
  // not among the two.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE display_name = 'Pips'"), 2);  // none added
  const Json data = Json::parse(dataOf("s1"));
  // Of the two exact matches p2 has the higher sort order, 3 against 2, and it alone gets the
  // value.
  EXPECT_EQ(data.value("p2", ""), "12.5");
  EXPECT_FALSE(data.contains("p1"));
  EXPECT_FALSE(data.contains("lower"));
}

}  // namespace
}  // namespace vp::import_tests
