// What the two futures orders importers do with a sheet's template (their eight columns go
// only into one without any, all or nothing) and with damaged or foreign files: the same
// trades, or the no-trades error with nothing of a trade written.
#include <functional>

#include "services/import/importers/ninjatrader_orders_csv_importer.h"
#include "services/import/importers/topstep_orders_csv_importer.h"
#include "services/import/reading/import_file_decoder.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// One importer as the tests see it. Each test loops over the list below, so both importers meet
// the same expectations; noTrades is the complete error text, compared as a whole.
struct FuturesOrdersImporter {
  const char* name;
  const char* fixture;
  std::string noTrades;
  std::function<ImportResult(db::AppDatabase&, const std::string&, const std::string& sheetId)> run;
};

// The list is built on the first call and shared by reference afterwards.
const std::vector<FuturesOrdersImporter>& futuresOrdersImporters() {
  static const std::vector<FuturesOrdersImporter> list = {
      {"ninjatrader", "ninjatrader_orders.csv",
       "Bad state: No closed Filled orders found in the NinjaTrader Orders CSV. Make sure you exported the Orders "
       "tab with the right date range and that the file has rows with Status='Filled'.",
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return NinjaTraderOrdersCsvImporter(db).run(c, {}, s, "u1");
       }},
      {"topstep", "topstep_orders.csv",
       "Bad state: No closed Filled orders found in the TopStep Orders CSV. Make sure you exported the Orders tab "
       "with the right date range and that the file has rows with Status='Filled'.",
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return TopStepOrdersCsvImporter(db).run(c, {}, s, "u1");
       }},
  };
  return list;
}

class FuturesOrdersInputsTest : public StatementImportTest {
 protected:
  // Returns the error text, or an empty string when the import went through. It catches
  // std::exception because a test also makes the database itself fail, which need not raise the
  // importer's own error type. Whatever the run stored stays for the caller to inspect.
  std::string errorOf(const FuturesOrdersImporter& c, const std::string& content, const std::string& sheet) {
    try {
      c.run(*db, content, sheet);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  std::string columnsOf(const std::string& sheet) {
    // The inner query does the sorting, as the outer group_concat has no order of its own. Over no
    // rows it yields NULL, which becomes an empty string.
    return conn()
        .queryText("SELECT group_concat(display_name || ':' || width, '|') FROM (SELECT display_name, width FROM "
                   "template_columns WHERE template_id = ? AND deleted_at IS NULL ORDER BY sort_order)",
                   templateOf(sheet))
        .value_or("");
  }
  // Counts over all sheets, so a test that imports more than once compares with a count taken
  // before.
  int64_t columnEntries() {
    return count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns' AND operation = 'create'");
  }
  // The stored trades of a sheet as comparable lines.
  std::vector<std::string> summary(const std::string& sheet) {
    std::vector<std::string> out;
    for (const auto& t : stored(sheet)) {
      std::string line = t.externalId.value_or("-") + " " + std::to_string(t.fills);
      for (const auto& [type, value] : t.cells) line += " " + type + "=" + value;
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(FuturesOrdersInputsTest, EightColumnsOnlyIntoATemplateWithoutAny) {
  for (const FuturesOrdersImporter& c : futuresOrdersImporters()) {
    SCOPED_TRACE(c.name);
    const std::string fresh = std::string("fresh ") + c.name, own = std::string("own ") + c.name;
    makeSheet(fresh);
    makeSheet(own);
    const int64_t entriesBefore = columnEntries();
    c.run(*db, readStatementFixture(c.fixture), fresh);
    EXPECT_EQ(columnsOf(fresh),
              "Entry Date, Time:150|Ticker:100|Direction:100|Quantity:100|Entry Price:100|Exit Date, Time:150|"
              "Exit Price:100|Holding Time:110");
    EXPECT_EQ(columnEntries() - entriesBefore, 8);

    // A template with any column gets none; cells only under the columns it has.
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
               "created_at, updated_at) VALUES (?, ?, 'Sym', 'TICKER', 'text', 0, 0, 0)",
               std::string("col ") + c.name, templateOf(own));
    c.run(*db, readStatementFixture(c.fixture), own);
    EXPECT_EQ(columnsOf(own), "Sym:120");
    EXPECT_EQ(columnEntries() - entriesBefore, 8);
    for (const auto& t : stored(own)) {
      EXPECT_EQ(t.cells.count("EXIT_PRICE"), 0u);
      EXPECT_EQ(t.cells.count("TICKER"), 1u);
    }
  }
}

TEST_F(FuturesOrdersInputsTest, AFailingColumnWriteLeavesNoColumn) {
  // Lets four columns into a template and aborts the fifth insert. The importers write eight, so
  // they fail halfway, and the checks below hold only if the four columns already written, and
  // their sync entries, are rolled back with the rest.
  conn().execute("CREATE TRIGGER fifth BEFORE INSERT ON template_columns WHEN (SELECT COUNT(*) FROM template_columns "
                 "WHERE template_id = NEW.template_id) >= 4 BEGIN SELECT RAISE(ABORT, 'column write failed'); END");
  for (const FuturesOrdersImporter& c : futuresOrdersImporters()) {
    SCOPED_TRACE(c.name);
    const std::string sheet = std::string("seed ") + c.name;
    makeSheet(sheet);
    EXPECT_NE(errorOf(c, readStatementFixture(c.fixture), sheet).find("column write failed"), std::string::npos);
    EXPECT_EQ(liveColumns(sheet), 0);
    EXPECT_EQ(columnEntries(), 0);
    EXPECT_TRUE(stored(sheet).empty());
  }
}

TEST_F(FuturesOrdersInputsTest, BrokenAndForeignFilesFailClearlyOrLoseOnlyTheirTail) {
  std::string noise(50u << 20, '\0');
  // The literal holds eight characters and its closing NUL, nine in all. 7919 leaves 8 when
  // divided by 9, so the index runs 0, 8, 7, 6 and so on through all nine: separators, quotes,
  // line ends, a NUL and a byte that is not valid UTF-8. The 50 MiB are thus the same on every
  // run.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>("x,;\t\"\n\r\xFF"[(i * 7919) % 9]);
  for (const FuturesOrdersImporter& c : futuresOrdersImporters()) {
    SCOPED_TRACE(c.name);
    const std::string content = readStatementFixture(c.fixture);
    int k = 0;
    // Each import gets a sheet of its own; in a shared one, trades stored earlier would come back
    // as duplicates and the comparisons would fail.
    auto sheetFor = [&] {
      const std::string s = std::string(c.name) + " " + std::to_string(k++);
      makeSheet(s);
      return s;
    };
    const std::string base = sheetFor();
    c.run(*db, content, base);
    const auto expected = summary(base);
    // With an empty baseline the comparison after decoding would prove nothing.
    ASSERT_FALSE(expected.empty());

    const std::string header = content.substr(0, content.find('\n') + 1);
    // The explicit length is needed because the text starts with a NUL byte, which would otherwise
    // make it an empty string.
    for (const std::string& text : {std::string(), header, std::string("\x00\x01\x02\xFF\xFE binary \x00\n\x89PNG", 18),
                                    noise}) {
      const std::string sheet = sheetFor();
      EXPECT_EQ(errorOf(c, text, sheet), c.noTrades);
      EXPECT_TRUE(stored(sheet).empty());
    }

    // Another encoding: the same trades once decoded.
    std::string utf16 = "\xFF\xFE";
    // Writes little-endian UTF-16 by following each byte with a zero, "A" becoming 41 00. That is
    // right only for ASCII text, so a UTF-8 byte-order mark is skipped first; the UTF-16 one is
    // already in place.
    for (char ch : content.substr(content.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0)) utf16 += {ch, '\0'};
    const std::string decoded = sheetFor();
    EXPECT_EQ(errorOf(c, decodeImportFile(utf16), decoded), "");
    EXPECT_EQ(summary(decoded), expected);

    // Cut anywhere: whole trades with both fills, or the error.
    for (size_t cut = header.size(); cut < content.size(); cut += 97) {
      const std::string sheet = sheetFor();
      const std::string error = errorOf(c, content.substr(0, cut), sheet);
      EXPECT_TRUE(error.empty() || error == c.noTrades) << cut << ": " << error;
      for (const auto& t : stored(sheet)) EXPECT_EQ(t.fills, 2) << cut;
    }
  }
}

}  // namespace
}  // namespace vp::import_tests
