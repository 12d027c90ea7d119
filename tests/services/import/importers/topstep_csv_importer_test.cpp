/*
 * Checks the import of a file in which each row is already a closed trade, so nothing is paired
 * and no fills are stored. Fixture files are compared cell by cell, then run again to see
 * duplicates, row numbers and the report of a failing row. Small built files cover the net result,
 * the added fee columns, the header check and files without data. Rows are identified by the
 * file's own Id and, where the times can be read, also by a fingerprint.
 */
#include "services/import/importers/topstep_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// Has no line break at the end: validate must accept a bare header, and tests that add rows put
// the break in themselves.
const std::string kTopstepCsvHeader =
    "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay,TradeDuration,Commissions";

class TopStepTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return TopStepCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

// Keeps an absent cell (nullopt) apart from a cell that holds an empty or zero text.
std::optional<std::string> cellOf(const std::map<std::string, std::string>& cells, const char* type) {
  auto it = cells.find(type);
  return it == cells.end() ? std::nullopt : std::optional<std::string>(it->second);
}

TEST_F(TopStepTest, ClosedTradesRowByRow) {
  const char* files[] = {"topstep_trades.csv", "topstep_trades_quote_all.csv"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string sheet = std::string("sheet_") + file;
    makeSheet(sheet);
    const ImportResult r = run(readStatementFixture(file), sheet);
    // Every row is accounted for: 3 imported + 1 skipped = 4.
    EXPECT_EQ(r.total, 4);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.skipped, 1);  // the row without a contract
    EXPECT_EQ(liveColumns(sheet), 13);
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), 3u);

    const auto& first = trades[0].cells;
    // The ticker is the contract without its expiry: MNQZ4 is stored as MNQ.
    EXPECT_EQ(cellOf(first, "TICKER"), "MNQ");
    EXPECT_EQ(cellOf(first, "ENTRY_DATETIME"), "2024-12-02T14:30:00.000Z");
    EXPECT_EQ(cellOf(first, "EXIT_DATETIME"), "2024-12-02T14:35:23.000Z");
    EXPECT_EQ(cellOf(first, "ENTRY_PRICE"), "20850.25");
    EXPECT_EQ(cellOf(first, "QUANTITY"), "2");
    EXPECT_EQ(cellOf(first, "DIRECTION"), "Long");
    // Keeps the two decimals of the written fee, while the net is computed and always has two
    // here: 100 - 1.50 = 98.50.
    EXPECT_EQ(cellOf(first, "FEE"), "1.50");
    EXPECT_EQ(cellOf(first, "PNL_GROSS"), "100");
    EXPECT_EQ(cellOf(first, "PNL_NET"), "98.50");
    EXPECT_EQ(cellOf(first, "HOLDING_TIME"), "5m 23s");
    EXPECT_EQ(trades[0].externalId, "101");
    EXPECT_EQ(trades[0].sourceLabel, "TopStep Prop");
    // The file gives entry and exit in one row, so there are no single executions to store.
    EXPECT_EQ(trades[0].fills, 0);
    // Computed from the full contract name and not from the stored ticker, so the same trade in
    // another expiry gets another fingerprint. The times are milliseconds in UTC, 323 seconds
    // apart, which is the 5m 23s above, and the result passed in is the gross 100, not the net.
    EXPECT_EQ(trades[0].fingerprint,
              FingerprintService::computeStrict("MNQZ4", "Long", 1'733'149'800'000, 20850.25, 1'733'150'123'000,
                                                20875.25, 100.0, 2.0));

    const auto& second = trades[1].cells;
    EXPECT_EQ(cellOf(second, "DIRECTION"), "Short");  // SHORT
    EXPECT_EQ(cellOf(second, "PNL_NET"), "-23.74");
    EXPECT_EQ(cellOf(second, "COMMISSIONS"), "1.24");
    // From a day upwards the text gives days, hours and minutes and leaves out the seconds.
    EXPECT_EQ(cellOf(second, "HOLDING_TIME"), "1d 2h 0m");

    // No readable entry time: imported without it and without a fingerprint.
    const auto& third = trades[2].cells;
    EXPECT_EQ(cellOf(third, "DIRECTION"), "Long");  // Sell
    EXPECT_EQ(cellOf(third, "ENTRY_DATETIME"), std::nullopt);
    EXPECT_EQ(cellOf(third, "COMMISSIONS"), "0.00");
    EXPECT_EQ(trades[2].fingerprint, std::nullopt);
    EXPECT_EQ(trades[2].externalId, "104");
  }
}

TEST_F(TopStepTest, RowsAreNumberedAsInTheFile) {
  ASSERT_EQ(run(readStatementFixture("topstep_trades.csv")).imported, 3);
  const ImportResult again = run(readStatementFixture("topstep_trades.csv"));
  // The third trade has no fingerprint, so it can be among these only if something else, such as
  // its Id, also counts in the search.
  ASSERT_EQ(again.duplicateCandidates.size(), 3u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "row_2");
  EXPECT_EQ(again.duplicateCandidates[1].key, "row_3");
  // Row 4 was skipped for lack of a contract but still counts, so the key points at the right line
  // of the file.
  EXPECT_EQ(again.duplicateCandidates[2].key, "row_5");
  EXPECT_EQ(again.duplicateCandidates[1].displayLine,
            "12/02 15:00 \u00B7 ES \u00B7 Short \u00B7 1 \u00B7 6050.50\u21926050.90 \u00B7 -23.74");
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "12/02 14:30 \u00B7 MNQ \u00B7 Long \u00B7 2 \u00B7 20850.25\u219220875.25 \u00B7 +98.50");
  // Without an entry time the line starts at the ticker; no empty part or stray separator is left.
  EXPECT_EQ(again.duplicateCandidates[2].displayLine, "ES \u00B7 Long \u00B7 1 \u00B7 6052.25\u21926053.25");

  // A failing row reports its line and its cells under the file's headers.
  makeSheet("s2");
  // Makes the database refuse one chosen trade, recognised by its net of -20 - 2.5 - 1.24 =
  // -23.74. It is created after the two runs above, which must not be disturbed.
  conn().execute("CREATE TRIGGER boom BEFORE INSERT ON trades WHEN NEW.data LIKE '%-23.74%' "
                 "BEGIN SELECT RAISE(ABORT, 'injected'); END");
  const ImportResult failed = run(" ID ,ContractName,PnL,Fees,Commissions\n1,MNQZ4,1,,\n2, ESZ4 ,-20,2.5,1.24\n", "s2");
  // The first row stays imported; a failing row does not undo the others.
  EXPECT_EQ(failed.imported, 1);
  ASSERT_EQ(failed.errors.size(), 1u);
  // Rows count from the header as 1, so the second data row is 3.
  EXPECT_EQ(failed.errors[0].rowNumber, 3);
  EXPECT_EQ(failed.errors[0].context,
            (Json{{"ID", "2"}, {"ContractName", "ESZ4"}, {"PnL", "-20"}, {"Fees", "2.5"}, {"Commissions", "1.24"}}));
}

TEST_F(TopStepTest, NetPnlAndFeeColumns) {
  struct Case {
    const char *pnl, *fees, *commissions;
    // nullopt: the result cannot be read as a number, and no net is compared.
    std::optional<std::string> net;
  };
  // An unreadable fee counts as 0, so 50 with "x" stays 50.00. The result itself gets no such
  // default: with "$12.50" or an empty text the row is imported without a computed net.
  const Case cases[] = {
      {"100", "1.50", "", "98.50"}, {"-20", "2.5", "1.24", "-23.74"}, {"50", "x", "", "50.00"},
      {"$12.50", "1", "1", std::nullopt}, {"", "1", "", std::nullopt},
  };
  // A template with other columns gains the three fee columns once.
  addColumn("ticker", "TICKER", 0);
  addColumn("net", "PNL_NET", 1);
  std::string file = "Id,ContractName,PnL,Fees,Commissions\n";
  int id = 0;
  // Each row gets its own Id, so that none is taken for a repeat of another.
  for (const Case& c : cases) file += std::to_string(++id) + ",ESZ4," + c.pnl + "," + c.fees + "," + c.commissions + "\n";
  const ImportResult r = run(file);
  EXPECT_EQ(r.imported, 5);
  // The two columns present plus three new ones. PNL_NET existed already and is not added a second
  // time.
  EXPECT_EQ(liveColumns("s1"), 5);
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name, '|') FROM (SELECT display_name FROM template_columns "
                             "WHERE template_id = 'tpl' ORDER BY sort_order)"),
            "ticker|net|Fee|Commissions|Total Fee");
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // The braces keep the macro and its streamed index together as the body of the if.
    if (cases[i].net) { EXPECT_EQ(cellOf(trades[i].cells, "PNL_NET"), cases[i].net) << i; }
  }
  run(file);
  EXPECT_EQ(liveColumns("s1"), 5);
}

TEST_F(TopStepTest, ValidateStripAndEmptyFiles) {
  // Column names match whatever their letter case, outer spaces or extra columns, and the
  // separator may be a comma, a semicolon or a tab. A header without Commissions is refused, and
  // so is a list of orders.
  const std::pair<std::string, bool> files[] = {
      {kTopstepCsvHeader, true},
      {"\xEF\xBB\xBF" + kTopstepCsvHeader + "\n", true},
      {" ID ,contractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PNL,Size,Type,TradeDay,tradeDuration,"
       "Commissions,Extra",
       true},
      {"Id;ContractName;EnteredAt;ExitedAt;EntryPrice;ExitPrice;Fees;PnL;Size;Type;TradeDay;TradeDuration;Commissions",
       true},
      {"Id\tContractName\tEnteredAt\tExitedAt\tEntryPrice\tExitPrice\tFees\tPnL\tSize\tType\tTradeDay\tTradeDuration\t"
       "Commissions",
       true},
      {"Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay,TradeDuration", false},
      {"Id,ContractName,Status,Size,Side,FilledAt,ExecutePrice", false},
      {"", false},
  };
  for (const auto& [text, ok] : files) EXPECT_EQ(TopStepCsvImporter::validate(text), ok) << text;

  // Removed is a month letter with one or two digits at the end, after trimming. M2K stays whole
  // because it ends in a letter, M2KZ4 loses just Z4, and lower case is left as it is.
  const std::pair<const char*, const char*> symbols[] = {
      {"ESZ5", "ES"}, {"MNQH26", "MNQ"}, {"6EZ4", "6E"}, {"M2KZ4", "M2K"}, {"ZNH5", "ZN"},
      {"M2K", "M2K"}, {"MES", "MES"},    {"mesz5", "mesz5"}, {" ESZ5 ", "ES"}, {"", ""},
  };
  for (const auto& [symbol, root] : symbols) EXPECT_EQ(TopStepCsvImporter::stripFuturesExpiry(symbol), root) << symbol;

  // The explicit std::string() gives all three elements one type, which a braced list in a
  // range-based for needs. The last text has a row, but its cells are all empty and it counts as
  // no data.
  for (const std::string& content : {std::string(), kTopstepCsvHeader, kTopstepCsvHeader + "\n,,,\n"}) {
    try {
      run(content);
      ADD_FAILURE() << content;
    } catch (const BadStateError& e) {
      // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
      EXPECT_STREQ(e.what(), "Bad state: CSV has no data rows.");
    }
  }
  EXPECT_EQ(liveColumns("s1"), 0);  // the file is read before any column is written
}

}  // namespace
}  // namespace vp::import_tests
