/*
 * Runs small CSV texts through `ImportService::executeImport` against a test database and compares
 * the result with what is stored: trades, sync queue entries, statistics rows and template
 * columns. The fixture lays out nine columns with matching mappings, `run` parses the text and
 * builds the request, and `cell` reads a stored value back by its semantic type. Tests change
 * `mappings`, add triggers or seed trades before calling `run`, so the order of these steps
 * matters. Row numbers in results count the header as row 1, so the data row at index i is
 * reported as i + 2.
 */
#include "services/import/mapped/import_service.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/tables/trades.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "../inserter/import_db_fixture.h"

namespace vp::import_tests {
namespace {

// An empty `type` leaves the semantic type unset instead of storing an empty string.
ColumnMapping mapTo(int sourceIndex, const std::string& header, const std::string& columnId, const std::string& type) {
  ColumnMapping m;
  m.sourceIndex = sourceIndex;
  m.sourceHeader = header;
  m.targetColumnId = columnId;
  if (!type.empty()) m.targetSemanticType = type;
  return m;
}

// "Note" is not mapped.
constexpr const char* kMappedImportHeader = "Entry,Exit,Symbol,Side,Qty,Entry Price,Exit Price,Commission,Fee,Note\n";

// Holds the mappings the next `run` will use and the progress labels received so far. Tests may
// replace or shorten `mappings` between runs.
class ImportServiceTest : public ImportDbTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because `addColumn` below writes to the database.
    ImportDbTest::SetUp();
    const char* types[] = {"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER", "DIRECTION", "QUANTITY",
                           "ENTRY_PRICE",    "EXIT_PRICE",    "COMMISSIONS", "FEE"};
    const char* headers[] = {"Entry", "Exit", "Symbol", "Side", "Qty", "Entry Price", "Exit Price", "Commission", "Fee"};
    // The two arrays are read in step: index i is the file column, the position in the template
    // and the pair of type and header. Column ids follow from the type, such as `c_TICKER`, and
    // some tests use them directly.
    for (int i = 0; i < 9; ++i) {
      addColumn(std::string("c_") + types[i], types[i], i);
      mappings.push_back(mapTo(i, headers[i], std::string("c_") + types[i], types[i]));
    }
  }

  // `labels` is never cleared here, so a test that runs twice sees the labels of both runs one
  // after the other.
  ImportResult run(const std::string& csv, std::optional<std::string> sheetId = std::string("s1"),
                   std::optional<std::string> zone = std::nullopt, std::vector<std::string>* warnings = nullptr) {
    MappedImportRequest r;
    r.mappings = mappings;
    r.preview = parseContent(csv);
    r.sheetId = std::move(sheetId);
    r.timezone = std::move(zone);
    r.userId = "u1";
    r.onProgress = [this](int done, int total, const std::string& label) {
      labels.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + label);
    };
    return ImportService(*db).executeImport(r, warnings);
  }

  std::vector<db::Trade> stored() { return db->tradesDao().getTradesForSheet("s1"); }
  std::string cell(const db::Trade& t, const std::string& semanticType) {
    // Looks the column id up by type, because the columns added during a run have ids the tests do
    // not know. Deleted columns are passed over.
    const auto id = conn().queryText(
        "SELECT id FROM template_columns WHERE template_id = 'tpl' AND semantic_type = ? AND deleted_at IS NULL",
        semanticType);
    // A missing column and a trade without that cell both read as "", so an empty result does not
    // tell the two apart. The check also keeps the indexing below away from absent keys.
    if (!id || !t.data.contains(*id)) return "";
    return t.data[*id].get<std::string>();
  }
  // Each data row must end in exactly one of four groups: imported, failed, skipped or duplicate.
  // The two counts with a list behind them must also match the length of that list.
  static void expectConsistent(const ImportResult& r) {
    EXPECT_EQ(r.failed, static_cast<int64_t>(r.errors.size()));
    EXPECT_EQ(r.duplicates, static_cast<int64_t>(r.duplicateCandidates.size()));
    EXPECT_EQ(r.total, r.imported + r.failed + r.skipped + r.duplicates);
  }

  void checkDuplicatesOfALongFile(int fillers);

  std::vector<ColumnMapping> mappings;
  std::vector<std::string> labels;
};

// A losing short with costs, a row holding nothing but the unmapped note, and a winning long
// without costs. The middle row counts as empty, since no mapped cell has a value.
const std::string kThreeRows = std::string(kMappedImportHeader) +
                               "2024-03-07 14:30,2024-03-07 15:00,AAPL,Short,2,100,110,-1.5,0.5,\n"
                               ",,,,,,,,,only a note\n"
                               "2024-03-08 09:30,2024-03-08 10:00,MSFT,Long,1,50,55,,,\n";

TEST_F(ImportServiceTest, InsertsRowsWithComputedPnlFingerprintAndOneOutboxEntryEach) {
  const ImportResult r = run(kThreeRows);
  EXPECT_EQ(r.total, 3);
  EXPECT_EQ(r.imported, 2);
  EXPECT_EQ(r.skipped, 1);
  expectConsistent(r);

  auto trades = stored();
  ASSERT_EQ(trades.size(), 2u);
  std::map<std::string, db::Trade> byTicker;
  for (auto& t : trades) byTicker[cell(t, "TICKER")] = t;
  const db::Trade& aapl = byTicker.at("AAPL");
  // For a short the gain is entry minus exit: (100 - 110) * 2 = -20. The costs add up by size
  // whatever their sign, 1.5 + 0.5 = 2, so the net result is -20 - 2 = -22.
  EXPECT_EQ(cell(aapl, "PNL_GROSS"), "-20");
  EXPECT_EQ(cell(aapl, "PNL_NET"), "-22");
  EXPECT_EQ(cell(aapl, "TOTAL_FEE"), "2");
  // Without a zone in the request, the file's times are taken as UTC.
  EXPECT_EQ(cell(aapl, "ENTRY_DATETIME"), "2024-03-07T14:30:00.000Z");
  EXPECT_EQ(cell(byTicker.at("MSFT"), "PNL_GROSS"), "5");
  for (const auto& t : trades) {
    EXPECT_EQ(t.source, "csv_import");
    EXPECT_EQ(t.sheetId, "s1");
    EXPECT_EQ(t.importedAt, kNow);
    ASSERT_TRUE(t.fingerprint);
    EXPECT_EQ(t.fingerprint->size(), 16u);
  }
  // The three P&L columns were added to the template (each queued), and one "create" per
  // trade (the back-fill of derived columns queues its own updates).
  std::set<std::string> created;
  for (const auto& e : outbox()) {
    if (e.targetTable != "trades" || e.operation != "create") continue;
    // `insert` reports false for an id seen before, so a second "create" for the same trade fails
    // here.
    EXPECT_TRUE(created.insert(e.recordId).second);
    EXPECT_EQ(e.payload, "{}");
  }
  EXPECT_EQ(created.size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type IN ('PNL_GROSS','PNL_NET','TOTAL_FEE')"), 3);
  // A label is sent for each row, skipped ones included, and a closing one follows with the full
  // count.
  EXPECT_EQ(labels.front(), "1/3 Importing row 1...");
  EXPECT_EQ(labels.back(), "3/3 Complete");
}

// Every statistics row as text, in trade order.
std::vector<std::string> statsRows(db::Connection& c) {
  // The lock is held from preparing the statement to its last step, so no other user of the
  // connection that takes the same mutex gets in between.
  std::lock_guard lock(c.mutex());
  // Taking all columns lets the comparison cover the whole row, and the fixed order makes two
  // snapshots comparable. NULL is written out as a word so that it differs from an empty text.
  db::Statement st = c.prepare("SELECT * FROM trade_stats_data ORDER BY trade_id");
  std::vector<std::string> rows;
  while (st.step()) {
    std::string row;
    for (int i = 0; i < st.columnCount(); ++i)
      row += st.columnName(i) + "=" + (st.columnIsNull(i) ? "NULL" : st.columnText(i)) + ";";
    rows.push_back(row);
  }
  return rows;
}

TEST_F(ImportServiceTest, StatisticsRowsAreBuiltFromTheBackFilledCells) {
  // Net R is not in the file: the back-fill writes it, and the statistics rows must see it.
  addColumn("c_RISK_DOLLARS", "RISK_DOLLARS", 9);
  addColumn("c_NET_RISK_RESULT", "NET_RISK_RESULT", 10);
  // Maps the otherwise unused `Note` column to the risk amount, so the last cell of the rows below
  // is 10 and 5.
  mappings.push_back(mapTo(9, "Note", "c_RISK_DOLLARS", "RISK_DOLLARS"));
  const ImportResult r = run(std::string(kMappedImportHeader) +
                             "2024-03-07 14:30,2024-03-07 15:00,AAPL,Short,2,100,110,-1.5,0.5,10\n"
                             "2024-03-08 09:30,2024-03-08 10:00,MSFT,Long,1,50,55,,,5\n");
  ASSERT_EQ(r.imported, 2);
  std::map<std::string, db::Trade> byTicker;
  for (const auto& t : stored()) byTicker.emplace(cell(t, "TICKER"), t);
  // The net result divided by the risk: -22 / 10 = -2.2 for AAPL and 5 / 5 = 1.0 for MSFT.
  ASSERT_EQ(cell(byTicker.at("AAPL"), "NET_RISK_RESULT"), "-2.2");
  auto netR = [&](const std::string& ticker) {
    return conn().queryText("SELECT r_value_net FROM trade_stats_data WHERE trade_id = ?", byTicker.at(ticker).id);
  };
  EXPECT_EQ(netR("AAPL"), "-2.2");
  EXPECT_EQ(netR("MSFT"), "1.0");
  // The same rows as a rebuild of each stored trade gives.
  const auto afterImport = statsRows(conn());
  ASSERT_EQ(afterImport.size(), 2u);
  // Rebuilds the rows one trade at a time. The import has to give the same rows, otherwise a later
  // rebuild of a trade would change its statistics.
  for (const auto& [ticker, t] : byTicker) db::syncTradeStats(*db, t.id);
  EXPECT_EQ(statsRows(conn()), afterImport);
}

TEST_F(ImportServiceTest, ImportingTheSameFileAgainGivesOnlyDuplicates) {
  run(kThreeRows);
  // Counts "create" entries of all tables, so the second run may add neither trades nor columns to
  // the queue.
  const int64_t outboxBefore = count("SELECT COUNT(*) FROM sync_queue WHERE operation = 'create'");
  const ImportResult again = run(kThreeRows);
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 2);
  EXPECT_EQ(again.skipped, 1);
  expectConsistent(again);
  ASSERT_EQ(again.duplicateCandidates.size(), 2u);
  // The keys carry file rows: the header is row 1 and the note row is row 3, which makes the two
  // trades 2 and 4.
  EXPECT_EQ(again.duplicateCandidates[0].key, "row_2");
  EXPECT_EQ(again.duplicateCandidates[1].key, "row_4");
  EXPECT_EQ(again.duplicateCandidates[0].displayLine.find("AAPL") != std::string::npos, true);
  // An anchor is named only when the match was merged into another trade; here the match is a live
  // one.
  EXPECT_FALSE(again.duplicateCandidates[0].mergedAnchorId);
  EXPECT_EQ(stored().size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE operation = 'create'"), outboxBefore);
}

// The P&L columns the run adds stay only with something that uses them: an imported row,
// or a duplicate candidate whose data names them.
TEST_F(ImportServiceTest, ARunThatImportsNothingLeavesTheTemplateAsItWas) {
  // The whole content is compared, so a leftover column or queue entry shows up as well as a
  // leftover trade.
  const std::string before = databaseDump();
  // `trigger` is null when the database should accept inserts; otherwise it is a statement that
  // makes them fail.
  struct Case {
    const char* name;
    std::string csv;
    const char* trigger;
  };
  const Case cases[] = {
      {"no data row", kMappedImportHeader, nullptr},
      {"only empty rows", std::string(kMappedImportHeader) + ",,,,,,,,,a note\n,,,,,,,,,another\n", nullptr},
      {"every row fails", kThreeRows,
       "CREATE TEMP TRIGGER fail_all BEFORE INSERT ON main.trades BEGIN SELECT RAISE(ABORT, 'disk full'); END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.trigger) conn().execute(c.trigger);
    const ImportResult r = run(c.csv);
    // Dropped before the dump is taken, and so that the runs further down can insert again. It is
    // a temporary trigger, so it lives outside the main schema.
    if (c.trigger) conn().execute("DROP TRIGGER temp.fail_all");
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(databaseDump(), before);
  }

  // Only duplicates: the columns their data names are added and stay.
  run(kThreeRows);
  // Keeps the trades but removes the three derived columns and their queue entries. The next run
  // then finds only duplicates while having to add the columns anew.
  conn().execute("DELETE FROM sync_queue WHERE target_table = 'template_columns'; "
                 "DELETE FROM template_columns WHERE semantic_type IN ('PNL_GROSS', 'PNL_NET', 'TOTAL_FEE')");
  const ImportResult again = run(kThreeRows);
  EXPECT_EQ(again.imported, 0);
  ASSERT_EQ(again.duplicates, 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type IN ('PNL_GROSS', 'PNL_NET', 'TOTAL_FEE')"),
            3);
  // The queue was emptied of column entries above, so these three come from the last run alone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns'"), 3);
  const auto gross = conn().queryText("SELECT id FROM template_columns WHERE semantic_type = 'PNL_GROSS'");
  ASSERT_TRUE(gross);
  // The candidate's data is keyed by the id of the new column; if that column were removed again,
  // the key would point at nothing.
  EXPECT_TRUE(again.duplicateCandidates[0].data.contains(*gross));
}

TEST_F(ImportServiceTest, RepeatedRowInOneFileIsADuplicateOfTheFirst) {
  const std::string row = "2024-03-07 14:30,2024-03-07 15:00,AAPL,Long,1,100,101,,\n";
  // The first copy is file row 2 and gets stored; the second, row 3, has to be matched against a
  // row of the same run.
  const ImportResult r = run(std::string(kMappedImportHeader) + row + row);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.duplicates, 1);
  EXPECT_EQ(r.duplicateCandidates.at(0).key, "row_3");
}

TEST_F(ImportServiceTest, LooseMatchCountsOnlyAgainstBrokerSyncedTrades) {
  // Same entry day, ticker, side, quantity and price; another entry time, so no strict match.
  const std::string csv = std::string(kMappedImportHeader) + "2024-03-07 14:30,2024-03-07 15:00,AAPL,Long,1,100,101,,\n";
  // The loose fingerprint takes the day of the time it is given, so 08:26 here and 14:30 in the
  // file give the same value.
  const std::string loose = FingerprintService::compute("Long", 100, 1, "AAPL", 1709800000000);  // 2024-03-07 08:26Z
  for (const char* source : {"csv_import", "api_sync"}) {
    SCOPED_TRACE(source);
    // The first pass stores the file's row. Left in place, it would be a strict match in the
    // second pass and hide the loose one, and the id `old` would be taken.
    conn().execute("DELETE FROM trade_stats_data; DELETE FROM trades");
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source, fingerprint) "
               "VALUES ('old', 'u1', 's1', '{}', 0, 0, ?, ?)",
               std::string(source), loose);
    const ImportResult r = run(csv);
    EXPECT_EQ(r.duplicates, std::string(source) == "api_sync" ? 1 : 0);
    EXPECT_EQ(r.imported, std::string(source) == "api_sync" ? 0 : 1);
    if (r.duplicates) {
      // The candidate carries the fingerprint of the stored trade it matched, which here is the
      // loose one and not the row's strict one.
      EXPECT_EQ(r.duplicateCandidates[0].fingerprint, loose);
    }
  }
}

TEST_F(ImportServiceTest, FailingRowsBecomeErrorsAndLeaveNothingBehind) {
  // A database error on one row's insert, and an impossible date on another.
  conn().execute(
      "CREATE TRIGGER fail_bad BEFORE INSERT ON trades WHEN "
      "EXISTS (SELECT 1 FROM json_each(NEW.data) c WHERE c.value LIKE '%BAD%') "
      "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
  const std::string csv = std::string(kMappedImportHeader) +
                          "2024-03-07 14:30,2024-03-07 15:00,AAPL,Long,1,100,101,1,\n"
                          "2024-03-07 14:31,2024-03-07 15:00,BAD,Long,1,100,101,1,\n"
                          "2024-04-31 14:32,2024-03-07 15:00,MSFT,Long,1,100,101,1,\n"
                          "2024-03-07 14:33,2024-03-07 15:00,NVDA,Long,1,100,101,1,\n";
  const ImportResult r = run(csv);
  EXPECT_EQ(r.imported, 2);
  ASSERT_EQ(r.failed, 2);
  expectConsistent(r);
  EXPECT_EQ(r.errors[0].rowNumber, 3);
  EXPECT_NE(r.errors[0].message.find("forced failure"), std::string::npos);
  // The context is keyed by the file's header and holds the cell as the file wrote it, so the user
  // can find the row again.
  EXPECT_EQ(r.errors[0].context["Symbol"], "BAD");
  EXPECT_EQ(r.errors[0].context["Qty"], "1");
  EXPECT_EQ(r.errors[1].rowNumber, 4);
  // This row fails while its cells are read, before any insert, yet it lands in the same list and
  // in file order.
  EXPECT_EQ(r.errors[1].message, "Invalid date: 2024-04-31 14:32");
  EXPECT_EQ(stored().size(), 2u);
  // The failed insert must take its queue entry and statistics row with it: two trades stored, two
  // entries queued.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data"), count("SELECT COUNT(*) FROM trades"));
}

// A long file: rows that fail, repeat an earlier row or hold a refused cell, spread so that
// they fall both near and far from each other.
TEST_F(ImportServiceTest, FailuresInALongFileDropOnlyTheirOwnRows) {
  conn().execute(
      "CREATE TRIGGER fail_bad BEFORE INSERT ON trades WHEN "
      "EXISTS (SELECT 1 FROM json_each(NEW.data) c WHERE c.value LIKE '%BAD%') "
      "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
  const int rows = 300;
  // These are data row indexes: two neighbours, one in the middle and the very last row.
  const std::set<int> bad = {10, 11, 100, 299};
  const std::set<int> refused = {12, 101, 200};
  std::string csv = kMappedImportHeader;
  // Minute, hour and day all come from i, so different indexes give different entry times and the
  // rows are no duplicates of each other. Index 70 gives 2024-03-01 01:10, for example.
  auto line = [&](int i) {
    char text[160];
    std::snprintf(text, sizeof text, "2024-03-%02d %02d:%02d,2024-03-%02d 23:59,%s,Long,1,100,101,1,%s,\n",
                  1 + i / 100, (i / 60) % 24, i % 60, 1 + i / 100, bad.count(i) ? "BAD" : "AAPL",
                  refused.count(i) ? "n/a" : "0.5");
    return std::string(text);
  };
  // Row 150 repeats row 5 and row 250 repeats row 149, which makes the only two duplicates.
  for (int i = 0; i < rows; ++i) csv += (i == 150 ? line(5) : i == 250 ? line(149) : line(i));
  std::vector<std::string> warnings;
  const ImportResult r = run(csv, "s1", std::nullopt, &warnings);
  expectConsistent(r);
  // Four rows fail and two are duplicates, leaving 294. The three rows with a refused fee are
  // still imported, just without that cell.
  EXPECT_EQ(r.imported, rows - 4 - 2);
  ASSERT_EQ(r.errors.size(), 4u);
  // The set is sorted, so its k-th index plus 2 is the expected file row: index 10 is reported as
  // row 12.
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(r.errors[k].rowNumber, *std::next(bad.begin(), k) + 2);
  ASSERT_EQ(r.duplicateCandidates.size(), 2u);
  EXPECT_EQ(r.duplicateCandidates[0].key, "row_152");
  EXPECT_EQ(r.duplicateCandidates[1].key, "row_252");
  const std::vector<std::string> expectedWarnings = {
      "Row 14: \"n/a\" in column \"Fee\" is not a number; the cell was left empty",
      "Row 103: \"n/a\" in column \"Fee\" is not a number; the cell was left empty",
      "Row 202: \"n/a\" in column \"Fee\" is not a number; the cell was left empty",
  };
  EXPECT_EQ(warnings, expectedWarnings);
  // Each row is reported once, in order.
  ASSERT_EQ(labels.size(), static_cast<size_t>(rows + 1));
  for (int i = 0; i < rows; ++i)
    EXPECT_EQ(labels[i], std::to_string(i + 1) + "/300 Importing row " + std::to_string(i + 1) + "...");
  EXPECT_EQ(stored().size(), static_cast<size_t>(r.imported));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'create'"),
            r.imported);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data"), r.imported);
  // A failing row must not leave its trade behind when the rows around it are kept.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE data LIKE '%BAD%'"), 0);
}

TEST_F(ImportServiceTest, UnreadableCellsAreKeptAsTheFilesText) {
  std::vector<std::string> warnings;
  const ImportResult r =
      run(std::string(kMappedImportHeader) + "2024-03-07 14:30,2024-03-07 15:00,AAPL,Long,about 3,n/a,101,,\n", "s1",
          std::nullopt, &warnings);
  ASSERT_EQ(r.imported, 1);
  const auto t = stored().at(0);
  // A number column keeps no text that is not a number; the warning names it.
  EXPECT_EQ(cell(t, "ENTRY_PRICE"), "");
  EXPECT_EQ(cell(t, "QUANTITY"), "");
  EXPECT_EQ(cell(t, "PNL_GROSS"), "");  // no entry price to compute from
  // One warning for the quantity and one for the entry price; the empty commission and fee cells
  // cause none.
  EXPECT_EQ(warnings.size(), 2u);
}

// The first row holds unusual spellings that do count as numbers, the second holds texts that do
// not, and the third mixes both.
TEST_F(ImportServiceTest, NumberCellsThatAreNoNumbersStayEmptyAndAreReportedPerRow) {
  const std::string csv = std::string(kMappedImportHeader) +
                          "2024-03-07 14:30,2024-03-07 15:00,AAPL,Long,2 contracts,\"$1,234.50\",\"1.234,5\",(25.00),1e-3,\n"
                          "2024-03-07 14:31,2024-03-07 15:00,MSFT,Long,=1+1,-2+3,12abc,@SUM(A1),=cmd|' /C calc'!A0,\n"
                          "2024-03-07 14:32,2024-03-07 15:00,NVDA,Short,0.01 Lots,100,90,\"1,5\",n/a,\n";
  std::vector<std::string> warnings;
  const ImportResult r = run(csv, "s1", std::nullopt, &warnings);
  EXPECT_EQ(r.imported, 3);
  EXPECT_EQ(r.failed, 0);
  expectConsistent(r);

  std::map<std::string, db::Trade> byTicker;
  for (const auto& t : stored()) byTicker.emplace(cell(t, "TICKER"), t);
  ASSERT_EQ(byTicker.size(), 3u);
  // An empty string stands for a cell that was left out, as `cell` returns "" for it.
  struct Expected {
    const char* ticker;
    const char* quantity;
    const char* entry;
    const char* exit;
    const char* commission;
    const char* fee;
  };
  const Expected expected[] = {
      {"AAPL", "2.0", "1234.5", "1234.5", "-25.0", "0.001"},
      {"MSFT", "", "", "", "", ""},
      {"NVDA", "0.01", "100.0", "90.0", "1.5", ""},
  };
  for (const auto& e : expected) {
    const db::Trade& t = byTicker.at(e.ticker);
    EXPECT_EQ(cell(t, "QUANTITY"), e.quantity) << e.ticker;
    EXPECT_EQ(cell(t, "ENTRY_PRICE"), e.entry) << e.ticker;
    EXPECT_EQ(cell(t, "EXIT_PRICE"), e.exit) << e.ticker;
    EXPECT_EQ(cell(t, "COMMISSIONS"), e.commission) << e.ticker;
    EXPECT_EQ(cell(t, "FEE"), e.fee) << e.ticker;
  }
  // The rest of a row with refused cells is stored as usual.
  EXPECT_EQ(cell(byTicker.at("MSFT"), "DIRECTION"), "Long");
  EXPECT_EQ(cell(byTicker.at("MSFT"), "ENTRY_DATETIME"), "2024-03-07T14:31:00.000Z");
  // With both prices refused there is nothing to compute a result from, and the cell stays empty
  // instead of becoming 0.
  EXPECT_EQ(cell(byTicker.at("MSFT"), "PNL_GROSS"), "");

  const std::vector<std::string> expectedWarnings = {
      "Row 3: \"=1+1\" in column \"Qty\" is not a number; the cell was left empty",
      "Row 3: \"-2+3\" in column \"Entry Price\" is not a number; the cell was left empty",
      "Row 3: \"12abc\" in column \"Exit Price\" is not a number; the cell was left empty",
      "Row 3: \"@SUM(A1)\" in column \"Commission\" is not a number; the cell was left empty",
      "Row 3: \"=cmd|' /C calc'!A0\" in column \"Fee\" is not a number; the cell was left empty",
      "Row 4: \"n/a\" in column \"Fee\" is not a number; the cell was left empty",
  };
  // The warnings come in file order and, within a row, in the order of the mapped columns. The
  // first data row adds none.
  EXPECT_EQ(warnings, expectedWarnings);
}

TEST_F(ImportServiceTest, MoneyCellsAreReadLikeMoneyAndRepeatedHeadersKeepTheirFirstCell) {
  // Thousands separators, a currency sign and a decimal comma all count.
  const ImportResult r = run(std::string(kMappedImportHeader) +
                             "2024-03-07 14:30,2024-03-07 15:00,AAPL,Long,1,\"1,000.50\",\"1,010.50\",$1.25,\"0,25\",\n");
  ASSERT_EQ(r.imported, 1);
  const auto t = stored().at(0);
  // The prices read as 1000.50 and 1010.50, so the gross result is 10. The costs are 1.25 + 0.25 =
  // 1.5, which leaves 8.5.
  EXPECT_EQ(cell(t, "PNL_GROSS"), "10");
  EXPECT_EQ(cell(t, "TOTAL_FEE"), "1.5");
  // Only the first three characters are compared, so digits after 8.5 would not matter.
  EXPECT_EQ(cell(t, "PNL_NET").substr(0, 3), "8.5");

  // Two file columns named alike: the error context keeps the first one's cell.
  conn().execute("CREATE TRIGGER fail_all BEFORE INSERT ON trades BEGIN SELECT RAISE(ABORT, 'no'); END");
  // Keeps the mappings for entry, exit, symbol and side, since the file below has no further
  // columns that the others could read.
  mappings.resize(4);
  const ImportResult failed = run("Entry,Exit,Symbol,Side,Symbol\n2024-03-09 14:30,,MSFT,Long,second\n");
  ASSERT_EQ(failed.errors.size(), 1u);
  // The context is a map by header, so a repeated name has room for one cell: the third column's
  // MSFT stays and the fifth column's text is dropped.
  EXPECT_EQ(failed.errors[0].context["Symbol"], "MSFT");
}

TEST_F(ImportServiceTest, TimeSplitWritesDateAndTimeColumns) {
  addColumn("c_date", "ENTRY_DATE", 20);
  addColumn("c_time", "ENTRY_TIME", 21);
  // The time mapping has index -1 because no file column feeds it directly; its value comes from
  // splitting the `When` cell.
  mappings = {mapTo(0, "When", "c_date", "ENTRY_DATE"), mapTo(1, "Symbol", "c_TICKER", "TICKER"),
              mapTo(-1, "Entry Time", "c_time", "ENTRY_TIME")};
  // This link makes the one date mapping fill two columns: the date goes to its own target and the
  // time of day to the column of the named type.
  mappings[0].timeSplitTargetSemanticType = "ENTRY_TIME";
  const ImportResult r = run("When,Symbol\n2024-03-07 14:30,AAPL\n14:30:00,MSFT\n");
  ASSERT_EQ(r.imported, 2);
  std::map<std::string, db::Trade> byTicker;
  for (auto& t : stored()) byTicker[t.data["c_TICKER"].get<std::string>()] = t;
  EXPECT_EQ(byTicker["AAPL"].data["c_date"], "2024-03-07");
  // The time is written with seconds, so 14:30 in the file becomes 14:30:00.
  EXPECT_EQ(byTicker["AAPL"].data["c_time"], "14:30:00");
  // A time alone: the time column stays empty and the date column keeps the text.
  EXPECT_EQ(byTicker["MSFT"].data["c_date"], "14:30:00");
  EXPECT_FALSE(byTicker["MSFT"].data.contains("c_time"));
}

TEST_F(ImportServiceTest, UnknownZoneIsReportedAndTimesStayUtc) {
  std::vector<std::string> warnings;
  // A zone that cannot be found does not stop the run: both trades are imported and a single
  // warning covers the whole file, not one per row.
  const ImportResult r = run(kThreeRows, std::string("s1"), std::string("Mars/Olympus"), &warnings);
  EXPECT_EQ(r.imported, 2);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Mars/Olympus"), std::string::npos);
  std::vector<std::string> none;
  // Only the warnings matter in this second run, so its counts are not checked although the sheet
  // already holds trades.
  run(kThreeRows, std::string("s1"), std::string("America/New_York"), &none);
  EXPECT_TRUE(none.empty());
}

// Trades without a live sheet would be stored where no screen shows them: the run writes
// nothing and says why.
TEST_F(ImportServiceTest, WithoutALiveSheetNothingIsStored) {
  // Copies the live sheet under a new id with a deletion time set, so that it exists in the table
  // but is not live.
  conn().execute("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at, deleted_at) "
                 "SELECT 'gone', user_id, template_id, 'Gone', 0, 0, 5 FROM sheets WHERE id = 's1'");
  for (const std::optional<std::string>& sheet :
       {std::optional<std::string>(), std::optional<std::string>("nowhere"), std::optional<std::string>("gone")}) {
    SCOPED_TRACE(sheet.value_or("none"));
    const ImportResult r = run(kThreeRows, sheet);
    EXPECT_EQ(r.imported, 0);
    // The refusal is one error for the whole run and not one per data row, although the file has
    // three.
    EXPECT_EQ(r.failed, 1);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].message, kNoImportSheetMessage);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
    // The check on the sheet has to come before the derived columns are added, or the template
    // would change for a run that stores nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type = 'PNL_GROSS'"), 0);
  }
}

// A long file (its rows prepared beside the writes) meeting the sheet's trades: a live one,
// a merged-away one, broker-synced and imported loose twins, a row repeated inside its
// group, and a row that cannot be read. `fillers` more trades of the sheet carry other
// fingerprints: with many, the sheet's fingerprints are asked group by group instead of
// read at the start.
void ImportServiceTest::checkDuplicatesOfALongFile(int fillers) {
  // The recursive part always yields its first row, even for a count of 0. The outer condition on
  // the count is what keeps that case from inserting a filler.
  conn().run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source, fingerprint) "
      "SELECT 'filler' || i, 'u1', 's1', '{}', 0, 0, 'csv_import', 'filler' || i FROM n WHERE ? > 0",
      int64_t{fillers}, int64_t{fillers});
  auto line = [](int i, const char* ticker) {
    char text[160];
    std::snprintf(text, sizeof text, "2024-03-%02d %02d:%02d,2024-03-%02d 23:59,%s,Long,1,100,101,1,0.5,\n",
                  1 + i / 100, (i / 60) % 24, i % 60, 1 + i / 100, ticker);
    return std::string(text);
  };
  // Imports the two rows for real, so the stored fingerprints are the ones the service itself
  // gives them.
  run(std::string(kMappedImportHeader) + line(70, "AAPL") + line(130, "NVDA"));
  // Turns the NVDA trade into one that was merged away: deleted, with a note of the anchor that
  // took it in. Its row must still count as a duplicate.
  conn().execute(
      "UPDATE trades SET deleted_at = 5, data = json_set(data, '$._provenance', "
      "json('{\"kind\":\"merge_child\",\"anchor\":\"A1\"}')) WHERE data LIKE '%NVDA%'");
  const auto fingerprintOf = [&](const char* ticker) {
    return conn().queryText("SELECT fingerprint FROM trades WHERE data LIKE ?", "%" + std::string(ticker) + "%");
  };
  // Read before the long run, while a single trade mentions each ticker; afterwards the AAPL query
  // would match hundreds of trades.
  const auto storedAapl = fingerprintOf("AAPL");
  const auto storedNvda = fingerprintOf("NVDA");
  ASSERT_TRUE(storedAapl && storedNvda);
  const int64_t march3 = 1709424000000 + 3600000;  // 2024-03-03 01:00Z, the day of rows 200 and 201
  // Rows 200 and 201 start at 03:20 and 03:21 on this day, so with 01:00 here they can match by
  // the loose fingerprint but not by the strict one.
  const std::string looseTsla = FingerprintService::compute("Long", 100, 1, "TSLA", march3);
  const std::string looseAmd = FingerprintService::compute("Long", 100, 1, "AMD", march3);
  // The twins differ in their source: the synced one must stop the TSLA row, while the imported
  // one must not stop the AMD row.
  conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source, fingerprint) "
             "VALUES ('synced', 'u1', 's1', '{}', 0, 0, 'api_sync', ?), "
             "('imported', 'u1', 's1', '{}', 0, 0, 'csv_import', ?)",
             looseTsla, looseAmd);

  std::string csv = kMappedImportHeader;
  for (int i = 0; i < 300; ++i) {
    // The repeat follows three rows after the original, close enough for both to fall into one
    // group.
    if (i == 20) csv += line(17, "AAPL");
    else if (i == 70) csv += line(70, "AAPL");
    else if (i == 130) csv += line(130, "NVDA");
    else if (i == 200) csv += line(200, "TSLA");
    else if (i == 201) csv += line(201, "AMD");
    else if (i == 260) csv += "2024-04-31 10:00,2024-04-31 11:00,AAPL,Long,1,100,101,1,0.5,\n";
    else csv += line(i, "AAPL");
  }
  const ImportResult r = run(csv);
  expectConsistent(r);
  EXPECT_EQ(r.total, 300);
  // Out of 300 rows, four are duplicates (20, 70, 130 and 200) and row 260 cannot be read, which
  // leaves 295. The AMD row is among those imported.
  EXPECT_EQ(r.imported, 295);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].rowNumber, 262);
  EXPECT_EQ(r.errors[0].message, "Invalid date: 2024-04-31 10:00");
  // An unset `fingerprint` means that it is not known beforehand and is left to the check after
  // the loop; an unset `anchor` is compared and must be unset in the result too.
  struct Expected {
    const char* key;
    std::optional<std::string> fingerprint;
    std::optional<std::string> anchor;
  };
  const Expected expected[] = {
      {"row_22", std::nullopt, std::nullopt},
      {"row_72", storedAapl, std::nullopt},
      {"row_132", storedNvda, std::string("A1")},
      {"row_202", looseTsla, std::nullopt},
  };
  ASSERT_EQ(r.duplicateCandidates.size(), std::size(expected));
  for (size_t k = 0; k < std::size(expected); ++k) {
    const auto& c = r.duplicateCandidates[k];
    EXPECT_EQ(c.key, expected[k].key);
    if (expected[k].fingerprint) { EXPECT_EQ(c.fingerprint, *expected[k].fingerprint) << c.key; }
    EXPECT_EQ(c.mergedAnchorId, expected[k].anchor) << c.key;
  }
  // The repeat names the fingerprint its first row was stored with.
  ASSERT_TRUE(r.duplicateCandidates[0].fingerprint);
  // A count of exactly 1 shows both that the first row was stored under this fingerprint and that
  // its repeat was not stored.
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM trades WHERE fingerprint = ?", *r.duplicateCandidates[0].fingerprint),
            1);

  // The same file again: every readable row is now in the sheet.
  const ImportResult again = run(csv);
  expectConsistent(again);
  EXPECT_EQ(again.imported, 0);
  // All but the unreadable row: the AMD row now has a strict match of its own, and the repeat, the
  // merged-away trade and the synced one match as before.
  EXPECT_EQ(again.duplicates, 299);
  EXPECT_EQ(again.failed, 1);
}

TEST_F(ImportServiceTest, DuplicatesOfALongFileAreFoundInASmallSheetAndInTheFileItself) {
  // Without fillers the sheet holds just four trades when the long file arrives, one of them
  // merged away.
  checkDuplicatesOfALongFile(0);
}

TEST_F(ImportServiceTest, DuplicatesOfALongFileAreFoundInALargeSheetAndInTheFileItself) {
  // The same rows and the same expectations as with the small sheet, so both ways of looking up
  // fingerprints have to agree.
  checkDuplicatesOfALongFile(1300);
}

TEST_F(ImportServiceTest, AProgressCallbackThatThrowsEndsALongRunWithNothingStored) {
  std::string csv = kMappedImportHeader;
  // Ten times the row at which the callback throws, so the run is cut off with most of the file
  // still ahead.
  for (int i = 0; i < 1000; ++i) {
    char text[160];
    std::snprintf(text, sizeof text, "2024-03-%02d %02d:%02d,2024-03-%02d 23:59,AAPL,Long,1,100,101,1,0.5,\n",
                  1 + i / 500, (i / 60) % 24, i % 60, 1 + i / 500);
    csv += text;
  }
  // Builds the request by hand, because `run` installs a callback that only records labels.
  MappedImportRequest r;
  r.mappings = mappings;
  r.preview = parseContent(csv);
  r.sheetId = std::string("s1");
  r.userId = "u1";
  r.onProgress = [](int done, int, const std::string&) {
    // Throws at one row in the middle, after the progress of 99 others was reported.
    if (done == 100) throw std::runtime_error("cancelled");
  };
  // Errors in a row are collected in the result, but an exception from the callback must reach the
  // caller with its type kept.
  EXPECT_THROW(ImportService(*db).executeImport(r), std::runtime_error);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
  // The derived columns are part of what is undone, not just the trades and their queue entries.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type = 'PNL_GROSS'"), 0);
}

}  // namespace
}  // namespace vp::import_tests

namespace vp::import_tests {
namespace {

// A quantity however the file writes a whole number reaches the statistics row as that
// number; a fractional one has no whole number to give.
TEST_F(ImportServiceTest, WholeQuantitiesReachTheStatisticsRow) {
  const std::string csv = std::string(kMappedImportHeader) +
                          "2024-03-07 14:30,2024-03-07 15:00,AAA,Long,1,100,110,,,\n"
                          "2024-03-07 14:31,2024-03-07 15:00,BBB,Long,3.0,100,110,,,\n"
                          "2024-03-07 14:32,2024-03-07 15:00,CCC,Long,1.5,100,110,,,\n";
  ASSERT_EQ(run(csv).imported, 3);
  const struct {
    const char* ticker;
    // An unset quantity stands for NULL in the statistics row.
    std::optional<std::string> quantity;
  } expected[] = {{"AAA", "1"}, {"BBB", "3"}, {"CCC", std::nullopt}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.ticker);
    std::optional<std::string> quantity;
    for (const auto& t : stored())
      if (cell(t, "TICKER") == e.ticker)
        quantity = conn().queryText("SELECT CAST(quantity AS TEXT) FROM trade_stats_data WHERE trade_id = ?", t.id);
    EXPECT_EQ(quantity, e.quantity);
  }
}

}  // namespace
}  // namespace vp::import_tests
