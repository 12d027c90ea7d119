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

// The files hold the same five trades, so one set of expected totals serves for all of them and a
// difference points to the reading of that one format.
const FixtureCase kFixtures[] = {
    {"excel.csv", nullptr},          {"excel_tab.csv", nullptr},         {"semicolon_european.csv", "day-first"},
    {"quote_all.csv", nullptr},      {"unix_lf.csv", nullptr},           {"spreadsheet_bom.csv", nullptr},
    {"spreadsheet_utf16.csv", nullptr},
};

// Pairs of header and semantic type. The column ids in both tests are "c_" plus the header. The
// second test also takes the position in this list as the source index, so the order has to match
// the columns of the cut files.
const std::pair<const char*, const char*> kColumns[] = {
    {"Entry Time", "ENTRY_DATETIME"}, {"Exit Time", "EXIT_DATETIME"}, {"Symbol", "TICKER"},
    {"Side", "DIRECTION"},           {"Qty", "QUANTITY"},            {"Entry Price", "ENTRY_PRICE"},
    {"Exit Price", "EXIT_PRICE"},    {"Commission", "COMMISSIONS"},  {"Notes", ""},
};

std::string readFile(const std::string& name) {
  // Binary mode keeps line endings and UTF-16 bytes as they are on disk. A file that cannot be
  // opened gives an empty string instead of an error.
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/import/mapped/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class MappedFixturesTest : public ImportDbTest {
 protected:
  // NVDA has no commission: its net P&L is left to the derived-column back-fill.
  double sumOf(const std::string& semanticType, bool withNvda = true) {
    // Computed columns such as PNL_GROSS are not in kColumns, so their id has to be looked up by
    // type.
    const auto id = conn().queryText(
        "SELECT id FROM template_columns WHERE template_id = 'tpl' AND semantic_type = ?", semanticType);
    // Amounts are stored as JSON strings and parsed here. A trade without the cell adds nothing,
    // and the sum stays 0 if there is no column of the type.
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
    // Counts, sums and notes are read over the whole sheet, so trades left from the file before
    // would be added to this one's. The columns stay.
    conn().execute("DELETE FROM trade_stats_data; DELETE FROM trades");
    const std::string bytes = readFile(f.file);
    ASSERT_FALSE(bytes.empty());
    MappedImportRequest r;
    r.preview = parseContent(decodeImportFile(bytes));
    ASSERT_EQ(r.preview.headers.size(), std::size(kColumns));
    for (const auto& [header, type] : kColumns) {
      const auto& headers = r.preview.headers;
      // Headers must match exactly. A byte order mark left on the first header, or a wrongly
      // detected delimiter, ends the test here, before the index is computed from the iterator.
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
    // The totals fit together: 11.75 net plus 4.75 fees makes 16.5 gross for the trades other than
    // NVDA, which leaves 100 of the 116.5 to NVDA.
    EXPECT_NEAR(sumOf("PNL_GROSS"), 116.5, 1e-9);
    EXPECT_NEAR(sumOf("PNL_NET", false), 11.75, 1e-9);
    EXPECT_NEAR(sumOf("TOTAL_FEE"), 4.75, 1e-9);

    // Quoted fields keep their newlines, quotes and delimiters.
    std::set<std::string> notes;
    for (const auto& t : db->tradesDao().getTradesForSheet("s1")) notes.insert(t.data["c_Notes"].get<std::string>());
    // The line break belongs to the note. If it ended the row, the total of 5 above would be wrong
    // too.
    EXPECT_TRUE(notes.count("stopped out\nsecond line"));
    EXPECT_TRUE(notes.count("faded the \"gap\""));
    EXPECT_TRUE(notes.count("O'Neil setup"));
    // The column id contains a space, so the JSON path needs it in quotes. The time must be the
    // same instant for every file, also for the one with day-first dates.
    const auto entry = conn().queryText("SELECT json_extract(data, '$.\"c_Entry Time\"') FROM trades "
                                        "WHERE json_extract(data, '$.c_Symbol') = 'AAPL'");
    EXPECT_EQ(entry.value_or(""), "2024-03-13T14:30:00.000Z");
  }
}

// Rows that are no whole trade are not stored: each is an error of its row, named, and
// the rows before them import (their computed amounts as the statistics read them).
TEST_F(MappedFixturesTest, CutFilesStoreOnlyTheirWholeRows) {
  // Each TEST_F runs on a fresh fixture object, so the columns are added again.
  int order = 0;
  for (const auto& [header, type] : kColumns) addColumn(std::string("c_") + header, type, order++);
  const std::string lastLineCut = "The file's last line is cut short: this row was not imported.";
  const std::string noteCut =
      "The file ends inside a quoted cell that begins on row 4: it looks cut short, so this row was not imported.";
  // Row numbers count the header as row 1, so a file with only a header and a cut row reports row
  // 2. In cut_inside_note.csv the open quote on row 4 also takes in row 5: both rows are errors,
  // and both messages name row 4. A bad date costs only its own row: row 3 fails and two others
  // are still imported.
  const struct {
    const char* file;
    int imported;
    std::vector<std::pair<int64_t, std::string>> errors;
  } cases[] = {
      {"cut_last_row.csv", 2, {{4, lastLineCut}}},
      {"cut_inside_note.csv", 2, {{4, noteCut}, {5, noteCut}}},
      {"header_and_cut_row.csv", 0, {{2, lastLineCut}}},
      // A quote that never closes among whole rows is text of its cell, not a cut.
      {"stray_quote.csv", 3, {}},
      {"date_that_is_no_date.csv", 2,
       {{3, "\"closed early\" in column \"Exit Time\" is not a date and time: the row was not imported."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    conn().execute("DELETE FROM trade_stats_data; DELETE FROM trades");
    MappedImportRequest r;
    r.preview = parseContent(decodeImportFile(readFile(c.file)));
    // The mappings are built by position, without looking at the headers that were read.
    for (size_t i = 0; i < std::size(kColumns); ++i) {
      ColumnMapping m;
      m.sourceIndex = static_cast<int>(i);
      m.sourceHeader = kColumns[i].first;
      m.targetColumnId = std::string("c_") + kColumns[i].first;
      if (*kColumns[i].second) m.targetSemanticType = kColumns[i].second;
      r.mappings.push_back(m);
    }
    r.sheetId = "s1";
    r.userId = "u1";
    const ImportResult result = ImportService(*db).executeImport(r);
    EXPECT_EQ(result.imported, c.imported);
    // Comparing the whole list checks the order, the row numbers and the exact wording of the
    // messages.
    std::vector<std::pair<int64_t, std::string>> errors;
    for (const auto& e : result.errors) errors.emplace_back(e.rowNumber, e.message);
    EXPECT_EQ(errors, c.errors);
    // Each row must land in exactly one of the four counts.
    EXPECT_EQ(result.total, result.imported + result.failed + result.skipped + result.duplicates);
    EXPECT_EQ(static_cast<int>(db->tradesDao().getTradesForSheet("s1").size()), c.imported);
    // A refused row may leave neither a trade nor a statistics row behind. The -1 stands for a
    // query without a result and can equal none of the expected counts.
    EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM trade_stats_data").value_or(-1), c.imported);
    // 410.20 -> 405.10 short, 5 shares: 25.5, not 25.49999999999983.
    if (const auto msft = conn().queryText(
            "SELECT json_extract(t.data, '$.\"' || c.id || '\"') FROM trades t, template_columns c "
            "WHERE c.semantic_type = 'PNL_GROSS' AND json_extract(t.data, '$.c_Symbol') = 'MSFT'")) {
      // Compared as text, since a numeric comparison with a tolerance would hide the extra digits.
      // A file that stores no MSFT trade skips this check.
      EXPECT_EQ(*msft, "25.5");
    }
  }
}

}  // namespace
}  // namespace vp::import_tests
