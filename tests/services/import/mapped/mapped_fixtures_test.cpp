// Files written by other programs (Python's csv dialects, a spreadsheet's "Save as CSV")
// import with the same trades and totals. make_fixtures.py beside the files wrote them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "data/database/daos/trades_dao.h"
#include "services/import/mapped/import_service.h"
#include "services/import/reading/import_file_decoder.h"
#include "../inserter/import_db_fixture.h"

namespace vp::import_tests {
namespace {

struct FixtureCase {
  const char* file;
  const char* dateFormat;  // nullptr: detect
};

const FixtureCase kFixtures[] = {
    {"excel.csv", nullptr},          {"excel_tab.csv", nullptr},         {"semicolon_european.csv", "day-first"},
    {"quote_all.csv", nullptr},      {"unix_lf.csv", nullptr},           {"spreadsheet_bom.csv", nullptr},
    {"spreadsheet_utf16.csv", nullptr},
};

const std::pair<const char*, const char*> kColumns[] = {
    {"Entry Time", "ENTRY_DATETIME"}, {"Exit Time", "EXIT_DATETIME"}, {"Symbol", "TICKER"},
    {"Side", "DIRECTION"},           {"Qty", "QUANTITY"},            {"Entry Price", "ENTRY_PRICE"},
    {"Exit Price", "EXIT_PRICE"},    {"Commission", "COMMISSIONS"},  {"Notes", ""},
};

std::string readFile(const std::string& name) {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/import/mapped/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class MappedFixturesTest : public ImportDbTest {
 protected:
  // NVDA has no commission: its net P&L is left to the derived-column back-fill.
  double sumOf(const std::string& semanticType, bool withNvda = true) {
    const auto id = conn().queryText(
        "SELECT id FROM template_columns WHERE template_id = 'tpl' AND semantic_type = ?", semanticType);
    double sum = 0;
    for (const auto& t : db->tradesDao().getTradesForSheet("s1"))
      if (id && t.data.contains(*id) && (withNvda || t.data["c_Symbol"] != "NVDA")) sum += std::stod(t.data[*id].get<std::string>());
    return sum;
  }
};

TEST_F(MappedFixturesTest, FilesOfOtherProgramsImportWithTheirTotals) {
  int order = 0;
  for (const auto& [header, type] : kColumns) addColumn(std::string("c_") + header, type, order++);

  for (const FixtureCase& f : kFixtures) {
    SCOPED_TRACE(f.file);
    conn().execute("DELETE FROM trade_stats_data; DELETE FROM trades");
    const std::string bytes = readFile(f.file);
    ASSERT_FALSE(bytes.empty());
    MappedImportRequest r;
    r.preview = parseContent(decodeImportFile(bytes));
    ASSERT_EQ(r.preview.headers.size(), std::size(kColumns));
    for (const auto& [header, type] : kColumns) {
      const auto& headers = r.preview.headers;
      const auto at = std::find(headers.begin(), headers.end(), header);
      ASSERT_NE(at, headers.end()) << header;
      ColumnMapping m;
      m.sourceIndex = static_cast<int>(at - headers.begin());
      m.sourceHeader = header;
      m.targetColumnId = std::string("c_") + header;
      if (*type) m.targetSemanticType = type;
      r.mappings.push_back(m);
    }
    if (f.dateFormat) r.dateFormat = f.dateFormat;
    r.sheetId = "s1";
    r.userId = "u1";
    const ImportResult result = ImportService(*db).executeImport(r);
    EXPECT_EQ(result.total, 5);
    EXPECT_EQ(result.imported, 5);
    EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors[0].message);
    EXPECT_NEAR(sumOf("PNL_GROSS"), 116.5, 1e-9);
    EXPECT_NEAR(sumOf("PNL_NET", false), 11.75, 1e-9);
    EXPECT_NEAR(sumOf("TOTAL_FEE"), 4.75, 1e-9);

    // Quoted fields keep their newlines, quotes and delimiters.
    std::set<std::string> notes;
    for (const auto& t : db->tradesDao().getTradesForSheet("s1")) notes.insert(t.data["c_Notes"].get<std::string>());
    EXPECT_TRUE(notes.count("stopped out\nsecond line"));
    EXPECT_TRUE(notes.count("faded the \"gap\""));
    EXPECT_TRUE(notes.count("O'Neil setup"));
    const auto entry = conn().queryText("SELECT json_extract(data, '$.\"c_Entry Time\"') FROM trades "
                                        "WHERE json_extract(data, '$.c_Symbol') = 'AAPL'");
    EXPECT_EQ(entry.value_or(""), "2024-03-13T14:30:00.000Z");
  }
}

}  // namespace
}  // namespace vp::import_tests
