#include "state/providers/import_provider.h"

#include <map>
#include <set>

#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

class ImportProviderTest : public StateDbTest {
 protected:
  state::ImportNotifier& importer() { return c().notifier(state::importNotifierProvider); }
  const std::vector<ColumnMapping>& mappings() { return c().read(state::importMappingsProvider); }
  const ColumnMapping& mappingOf(const std::string& header) {
    for (const auto& m : mappings())
      if (m.sourceHeader == header) return m;
    throw std::runtime_error("no mapping for " + header);
  }
  std::string sheetTemplate() { return conn().queryText("SELECT template_id FROM sheets WHERE id = 's1'").value(); }
  std::optional<std::string> columnOfType(const std::string& templateId, const std::string& type) {
    return conn().queryText(
        "SELECT id FROM template_columns WHERE template_id = ? AND semantic_type = ? AND deleted_at IS NULL",
        templateId, type);
  }
  // The cells of each trade as the sheet's template shows them: display name -> value.
  std::vector<std::map<std::string, std::string>> visibleTrades() {
    std::map<std::string, std::string> names;
    for (const auto& col : db->templateDao().getColumnsForTemplate(sheetTemplate())) names[col.id] = col.displayName;
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& t : db->tradesDao().getTradesForSheet("s1")) {
      std::map<std::string, std::string> row;
      for (const auto& [id, value] : t.data.items()) {
        auto name = names.find(id);
        EXPECT_NE(name, names.end()) << "cell under " << id << " is not a column of the sheet's template";
        if (name != names.end() && value.is_string()) row[name->second] = value.get<std::string>();
      }
      out.push_back(std::move(row));
    }
    return out;
  }
  int64_t outboxOf(const std::string& table, const std::string& op) {
    return conn().queryInt("SELECT COUNT(*) FROM sync_queue WHERE target_table = ? AND operation = ?", table, op)
        .value_or(-1);
  }
};

const char* kCsv =
    "Entry Time,Symbol,Side,Qty,Entry Price,Exit Price,Commission,Fee,Grade,Mood Ring\n"
    "2024-03-07 14:30,AAPL,Short,2,100,110,-1.5,0.5,a,calm\n"
    "2024-03-08 09:30,MSFT,Long,1,50,55,1,,C,\n";

TEST_F(ImportProviderTest, ImportsAFileEndToEndCreatingRevivingAndMergingColumns) {
  addColumn("Symbol", "TICKER", "text", 0);
  addColumn("Side", "DIRECTION", "text", 1);
  addColumn("Qty", "QUANTITY", "number", 2);
  addColumn("Entry Price", "ENTRY_PRICE", "number", 3);
  addColumn("Exit Price", "EXIT_PRICE", "number", 4);
  addColumn("Commission", "COMMISSIONS", "number", 5);
  addColumn("Grade", "", "dropdown", 6);
  conn().run("UPDATE template_columns SET dropdown_options = '[\"A\",\"B\"]' WHERE id = 'Grade'");
  addColumn("old_fee", "FEE", "number", 7);
  conn().run("UPDATE template_columns SET deleted_at = 3 WHERE id = 'old_fee'");

  ASSERT_TRUE(importer().parseFileContent(kCsv));
  EXPECT_EQ(c().read(state::importPreviewProvider)->totalRows, 2);
  EXPECT_EQ(mappingOf("Symbol").targetColumnId, "Symbol");
  EXPECT_FALSE(mappingOf("Symbol").isAutoCreate);
  EXPECT_TRUE(mappingOf("Mood Ring").isAutoCreate);
  EXPECT_FALSE(mappingOf("Mood Ring").targetSemanticType);
  importer().updateMapping(0, std::nullopt, std::string("ENTRY_DATETIME"));
  importer().updateMapping(7, std::nullopt, std::string("FEE"));
  c().notifier(state::importFallbackCurrencyProvider).set(std::string("eur"));

  const ImportResult r = importer().executeImport();
  EXPECT_EQ(r.imported, 2);
  EXPECT_EQ(r.failed, static_cast<int64_t>(r.errors.size()));
  EXPECT_EQ(c().read(state::importNotifierProvider), (ImportProgress{2, 2, "Complete"}));

  // FEE revived with its id, ENTRY_DATETIME and the free column created at the end.
  EXPECT_EQ(columnOfType("tpl", "FEE"), "old_fee");
  EXPECT_EQ(outboxOf("template_columns", "update"), 2);  // the revival and the option merge
  const auto entry = columnOfType("tpl", "ENTRY_DATETIME");
  ASSERT_TRUE(entry);
  const auto mood = db->templateDao().getColumnRaw(
      conn().queryText("SELECT id FROM template_columns WHERE display_name = 'Mood Ring'").value());
  ASSERT_TRUE(mood);
  EXPECT_EQ(mood->dataType, "text");
  EXPECT_EQ(mood->width, 120);
  EXPECT_EQ(conn().queryText("SELECT dropdown_options FROM template_columns WHERE id = 'Grade'"), "[\"A\",\"B\",\"C\"]");
  EXPECT_EQ(conn().queryText("SELECT default_currency FROM sheets WHERE id = 's1'"), "EUR");
  EXPECT_EQ(outboxOf("sheets", "update"), 1);

  std::map<std::string, std::map<std::string, std::string>> byTicker;
  for (auto& t : visibleTrades()) byTicker[t["Symbol"]] = t;
  EXPECT_EQ(byTicker["AAPL"]["PnL Gross"], "-20");
  EXPECT_EQ(byTicker["AAPL"]["PnL Net"].substr(0, 3), "-22");
  EXPECT_EQ(byTicker["AAPL"]["Total Fee"].substr(0, 1), "2");
  EXPECT_EQ(byTicker["AAPL"]["Mood Ring"], "calm");
  EXPECT_EQ(byTicker["AAPL"]["old_fee"], "0.5");
  EXPECT_EQ(byTicker["MSFT"]["Grade"], "C");
  for (const auto& t : db->tradesDao().getTradesForSheet("s1")) {
    EXPECT_EQ(t.source, "csv_import");
    EXPECT_TRUE(t.fingerprint);
  }
  EXPECT_EQ(outboxOf("trades", "create"), 2);

  // The same file again: only duplicates, and no more columns.
  const int64_t columns = count("SELECT COUNT(*) FROM template_columns");
  ASSERT_TRUE(importer().parseFileContent(kCsv));
  importer().updateMapping(0, std::nullopt, std::string("ENTRY_DATETIME"));
  importer().updateMapping(7, std::nullopt, std::string("FEE"));
  const ImportResult again = importer().executeImport();
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 2);
  EXPECT_EQ(again.duplicates, static_cast<int64_t>(again.duplicateCandidates.size()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), columns);
  EXPECT_EQ(outboxOf("trades", "create"), 2);
}

TEST_F(ImportProviderTest, ImportIntoASystemTemplateSheetLeavesEveryValueVisible) {
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
             "VALUES ('sys', 'system', 'Starter', 1, 0, 0)");
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  addColumn("Symbol", "TICKER", "text", 0, "sys");
  addColumn("Side", "DIRECTION", "text", 1, "sys");
  addColumn("Entry", "ENTRY_DATETIME", "datetime", 2, "sys");
  addColumn("Notes", "", "text", 3, "sys");
  // A column of another template with a type the sheet lacks, and an id that is gone.
  conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
             "VALUES ('other', ?, 'Other', 0, 0)", std::string(kUser));
  addColumn("other_setup", "SETUP", "text", 0, "other");

  ASSERT_TRUE(importer().parseFileContent("Symbol,Side,Entry,Notes,Setup,Extra\n"
                                          "AAPL,Long,2024-03-07 14:30,first,Breakout,x1\n"));
  EXPECT_EQ(mappingOf("Notes").targetColumnId, "Notes");
  auto list = mappings();
  list[4].targetColumnId = "other_setup";
  list[4].targetSemanticType = "SETUP";
  list[4].isAutoCreate = false;
  list[5].targetColumnId = "ghost";
  list[5].targetSemanticType.reset();
  list[5].isAutoCreate = false;
  c().notifier(state::importMappingsProvider).set(list);

  const ImportResult r = importer().executeImport();
  ASSERT_EQ(r.imported, 1);
  const std::string copy = sheetTemplate();
  EXPECT_NE(copy, "sys");
  EXPECT_EQ(c().read(state::selectedTemplateIdProvider), copy);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'sys'"), 4);
  // Carried over to the copy.
  EXPECT_EQ(mappingOf("Notes").targetColumnId,
            conn().queryText("SELECT id FROM template_columns WHERE template_id = ? AND display_name = 'Notes'", copy));

  const auto trades = visibleTrades();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].at("Symbol"), "AAPL");
  EXPECT_EQ(trades[0].at("Notes"), "first");
  EXPECT_EQ(trades[0].at("Setup"), "Breakout");
  EXPECT_EQ(trades[0].at("Extra"), "x1");
  EXPECT_TRUE(columnOfType(copy, "SETUP"));
}

TEST_F(ImportProviderTest, AMappingToAColumnDeletedSinceStillLandsInALiveColumn) {
  addColumn("Symbol", "TICKER", "text", 0);
  addColumn("Side", "DIRECTION", "text", 1);
  addColumn("Notes", "", "text", 2);
  ASSERT_TRUE(importer().parseFileContent("Symbol,Side,Notes\nAAPL,Long,kept\n"));
  ASSERT_EQ(mappingOf("Notes").targetColumnId, "Notes");
  conn().run("UPDATE template_columns SET deleted_at = 9 WHERE id = 'Notes'");

  ASSERT_EQ(importer().executeImport().imported, 1);
  const auto trades = visibleTrades();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].at("Notes"), "kept");
}

TEST_F(ImportProviderTest, RepeatedFreeHeadersEachGetAColumn) {
  addColumn("Symbol", "TICKER", "text", 0);
  ASSERT_TRUE(importer().parseFileContent("Symbol,Extra,Extra\nAAPL,one,two\n"));
  ASSERT_EQ(importer().executeImport().imported, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE display_name = 'Extra' AND deleted_at IS NULL"), 2);
  const auto sorts = count("SELECT COUNT(DISTINCT sort_order) FROM template_columns WHERE template_id = 'tpl'");
  EXPECT_EQ(sorts, 3);  // consecutive places after the last column
  std::multiset<std::string> values;
  const auto trades = db->tradesDao().getTradesForSheet("s1");
  ASSERT_EQ(trades.size(), 1u);
  for (const auto& [id, v] : trades[0].data.items()) values.insert(v.get<std::string>());
  EXPECT_EQ(values, (std::multiset<std::string>{"AAPL", "one", "two"}));
}

TEST_F(ImportProviderTest, EarlyResultsNameTheirReason) {
  auto expectEarly = [](const ImportResult& r, const char* message) {
    EXPECT_EQ(r.failed, 1) << message;
    ASSERT_EQ(r.errors.size(), 1u) << message;
    EXPECT_EQ(r.errors[0].rowNumber, 0);
    EXPECT_EQ(r.errors[0].message, message);
  };
  expectEarly(importer().executeImport(), "No data to import");

  addColumn("Symbol", "TICKER", "text", 0);
  ASSERT_TRUE(importer().parseFileContent("Symbol,Other\nAAPL,x\n"));
  for (const auto& m : std::vector<ColumnMapping>(mappings())) importer().updateMapping(m.sourceIndex, {}, {});
  expectEarly(importer().executeImport(), "No columns mapped");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);

  importer().clear();
  EXPECT_FALSE(c().read(state::importPreviewProvider));
  EXPECT_TRUE(mappings().empty());
  EXPECT_FALSE(c().read(state::importNotifierProvider));
}

}  // namespace
}  // namespace vp::state_tests

namespace vp::state_tests {
namespace {

// A mapped import into a mentor-shared sheet queues its trades and the sheet's currency
// change under "mentor"; into an unshared sheet under "general".
TEST_F(ImportProviderTest, EntriesTakeThePushNamespaceOfTheirSheet) {
  addColumn("Symbol", "TICKER", "text", 0);
  addColumn("Side", "DIRECTION", "text", 1);
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared);
    conn().execute("PRAGMA foreign_keys = OFF");
    conn().execute("DELETE FROM trades");
    conn().execute("DELETE FROM sync_queue");
    conn().execute("DELETE FROM shared_trade_sheets");
    if (shared) {
      conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
                 "VALUES ('sh', 'c', 's1', 1, 0)");
    }
    ASSERT_TRUE(importer().parseFileContent("Symbol,Side\nAAPL,Long\nMSFT,Short\n"));
    c().notifier(state::importFallbackCurrencyProvider).set(std::string("usd"));
    ASSERT_EQ(importer().executeImport().imported, 2);
    const std::string expected = shared ? "mentor" : "general";
    EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND namespace = ?",
                              expected),
              2);
    EXPECT_EQ(conn().queryText("SELECT namespace FROM sync_queue WHERE target_table = 'sheets'"), expected);
  }
}

}  // namespace
}  // namespace vp::state_tests

namespace vp::state_tests {
namespace {

// Without a live current sheet nothing is written, the template included: the sheet
// deleted after the wizard settled on it (its value still held), or no sheet at all.
TEST_F(ImportProviderTest, WithoutALiveSheetTheImportIsRefusedBeforeAnyWrite) {
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, is_default, created_at, updated_at) "
             "VALUES ('sys', ?, 'Vorn Plix Template', 1, 1, 0, 0)",
             std::string(kUser));
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  addColumn("Symbol", "TICKER", "text", 0, "sys");
  addColumn("Side", "DIRECTION", "text", 1, "sys");
  for (const char* how : {"deleted while the preview is open", "deleted and forgotten"}) {
    SCOPED_TRACE(how);
    conn().execute("UPDATE sheets SET deleted_at = NULL");
    c().invalidate(state::currentSheetProvider);
    ASSERT_TRUE(importer().parseFileContent("Symbol,Side,Extra\nAAPL,Long,x\n"));
    ASSERT_TRUE(c().read(state::currentSheetProvider).value->has_value());
    conn().execute("UPDATE sheets SET deleted_at = 7");
    if (std::string(how) == "deleted and forgotten") c().invalidate(state::currentSheetProvider);

    const ImportResult r = importer().executeImport();
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].message, kNoImportSheetMessage);
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates"), 2);  // no copy of the system template
    EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), 2);  // no "Extra" column
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
    EXPECT_FALSE(c().read(state::currentSheetProvider).value->has_value());
  }
}

}  // namespace
}  // namespace vp::state_tests
