/*
 * Runs TC2000 trade histories through the importer and checks the round trips, the columns and
 * sync entries written with them, and the handling of repeated and failing imports. Rows have no
 * order number, so executions are identified by their row position, and much of the testing is
 * about what follows from that: the same positions in another file must not count as the same
 * trade. Row and header rules are tested on the static extractExecutions and validate; the rest
 * goes through run and reads the result back from the sheet.
 */
#include "services/import/importers/tc2000_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// Has no commission column, which makes that column optional; tests that need it spell out a
// header with "Commision", the name the importer looks for.
const std::string kTc2000CsvHeader = "Sym,Time,Bot/Sld,Price,Quantity\n";

class Tc2000CsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return Tc2000CsvImporter(*db).run(content, {}, sheet, "u1");
  }
  // Reduces the sync outbox to its table names, in the order outbox returns them, so a test can
  // check the sequence of writes without comparing payloads.
  std::vector<std::string> outboxTables() {
    std::vector<std::string> out;
    for (const auto& row : outbox()) out.push_back(row.targetTable);
    return out;
  }
};

TEST_F(Tc2000CsvImporterTest, TradeHistoryBecomesRoundTripsWithCommissions) {
  // Times are the file's wall clock marked as UTC: 9:30 AM is expected as 09:30Z, with no shift by
  // a time zone.
  struct Expected {
    const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *exitPrice, *commissions, *holding,
        *externalId;
  };
  // Trips in the order they closed; the buy of 100 feeds both sells; #ESH24 is ES; the
  // MSFT buy of "1,000" never closes.
  const Expected expected[] = {
      {"AAPL", "Long", "50", "2024-03-05T09:30:00.000Z", "2024-03-05T09:45:00.000Z", "10", "10.5", "1", "15m",
       "tc2000:tc2000:row2-tc2000:row3"},
      {"AAPL", "Long", "50", "2024-03-05T09:30:00.000Z", "2024-03-05T10:05:00.000Z", "10", "11", "1", "35m",
       "tc2000:tc2000:row2-tc2000:row4"},
      {"ES", "Short", "1", "2024-03-05T11:00:00.000Z", "2024-03-05T12:05:00.000Z", "5120.25", "5110", "4.5",
       "1h 5m", "tc2000:tc2000:row5-tc2000:row6"},
  };
  // The two files must give identical trades, the second one with its fields quoted. Each gets its
  // own sheet, since in a shared one the second import would find duplicates.
  for (const char* file : {"tc2000_trade_history.csv", "tc2000_trade_history_quote_all.csv"}) {
    SCOPED_TRACE(file);
    const std::string sheet = std::string("sheet ") + file;
    makeSheet(sheet);
    const std::string content = readStatementFixture(file);
    EXPECT_TRUE(Tc2000CsvImporter::validate(content));
    const ImportResult r = run(content, sheet);
    // The total counts closed trades, not rows: the file holds six executions, and the open MSFT
    // purchase adds nothing.
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.imported, 3);
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const Expected& e = expected[i];
      const auto& t = trades[i];
      EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
      EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
      EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
      EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
      EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
      EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
      EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
      // A commission is shared by quantity. The buy of 100 cost 1.00, so each sale of 50 takes
      // 0.50 of it and adds its own 0.50, giving 1. The ES trade sums 2.25 twice to 4.5.
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commissions);
      EXPECT_EQ(storedCell(t, "HOLDING_TIME"), e.holding);
      EXPECT_EQ(t.externalId, e.externalId);
      EXPECT_EQ(t.sourceLabel, "TC2000 Trade History");
      EXPECT_EQ(t.fills, 2);
    }
    // The fingerprint is built from the normalized symbol ES, not #ESH24. The two large numbers
    // are the entry at 11:00 and the exit at 12:05 in UTC milliseconds, so a change in how times
    // are read would alter it and let old trades be imported again.
    EXPECT_EQ(trades[2].fingerprint,
              FingerprintService::computeStrict("ES", "Short", 1'709'636'400'000, 5120.25, 1'709'640'300'000, 5110.0,
                                                std::nullopt, 1.0));
  }
}

TEST_F(Tc2000CsvImporterTest, EndToEndOnTheSystemTemplateAndAgain) {
  // A system template is shared, so the columns the import needs must not be added to it. The
  // sheet is pointed at it here to force the copy that is checked below.
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
             "VALUES ('sys', 'u1', 'Stocks', 1, 0, 0)");
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  // No "Commision" column: commissions are 0 and written as such.
  const std::string file = kTc2000CsvHeader +
                           "AAPL,3/5/2024 9:30 AM,Bot,10,100\n"
                           "AAPL,3/5/2024 9:40 AM,Sld,10.5,50\n"
                           "AAPL,3/5/2024 9:50 AM,Sld,11,50\n";
  const ImportResult r = run(file);
  EXPECT_EQ(r.imported, 2);
  const std::string copy = templateOf("s1");
  EXPECT_NE(copy, "sys");
  EXPECT_EQ(conn().queryText("SELECT name FROM table_templates WHERE id = ?", copy), "Stocks (Custom)");
  EXPECT_EQ(liveColumns("s1"), 12);
  // Each of the twelve new columns has its own sync entry.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns'"), 12);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 2u);
  // Both trades name row2 as their opening leg, because the purchase of 100 is split over the two
  // sales of 50.
  EXPECT_EQ(trades[0].externalId, "tc2000:tc2000:row2-tc2000:row3");
  EXPECT_EQ(trades[1].externalId, "tc2000:tc2000:row2-tc2000:row4");
  for (const auto& t : trades) {
    EXPECT_EQ(t.fills, 2);
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), "0");
  }
  // The copy and the sheet moved onto it, the columns, then each trade's entry and its two
  // fills'.
  std::vector<std::string> tables = outboxTables();
  // Guards the iterator arithmetic of the next statement; the same goes for the second size check
  // below.
  ASSERT_GE(tables.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(tables.begin(), tables.begin() + 2),
            (std::vector<std::string>{"table_templates", "sheets"}));
  // Skips fourteen entries: the template and the sheet just compared, and the twelve columns. What
  // is left starts with the trades.
  tables.erase(tables.begin(), tables.begin() + 14);
  const std::vector<std::string> perTrade = {"trades", "trade_fills", "trade_fills"};
  // Two trades with three entries each. A trade must come before its fills, which refer to it.
  ASSERT_GE(tables.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(tables.begin(), tables.begin() + 3), perTrade);
  EXPECT_EQ(std::vector<std::string>(tables.begin() + 3, tables.begin() + 6), perTrade);

  const ImportResult again = run(file);
  EXPECT_EQ(again.imported, 0);
  // Every trade found ends in exactly one of the four outcomes, so nothing can vanish from the
  // report.
  EXPECT_EQ(again.total, again.imported + again.skipped + again.duplicates + again.failed);
  ASSERT_EQ(again.duplicateCandidates.size(), 2u);
  // Keys number the candidates from 0 in the order of the trades.
  EXPECT_EQ(again.duplicateCandidates[0].key, "tc2000_0");
  EXPECT_EQ(again.duplicateCandidates[1].key, "tc2000_1");
  // The line shows entry month, day and time, symbol, direction, quantity and the entry and exit
  // prices, separated by middle dots with an arrow between the prices.
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "03/05 09:30 \u00B7 AAPL \u00B7 Long \u00B7 50 \u00B7 10\u219210.5");
  // A candidate keeps both its fills, the opening and the closing one.
  EXPECT_EQ(again.duplicateCandidates[0].fills.size(), 2u);
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(Tc2000CsvImporterTest, RowPositionsOfAnotherFileAreAnotherTrade) {
  const std::string first = kTc2000CsvHeader +
                            "AAPL,3/5/2024 9:30 AM,Bot,10,100\n"
                            "MSFT,3/5/2024 9:31 AM,Bot,400,1\n"
                            "MSFT,3/5/2024 9:32 AM,Sld,401,1\n"
                            "AAPL,3/5/2024 9:40 AM,Sld,11,100\n";
  // Gives the external ids row3-row4 for MSFT and row2-row5 for AAPL. The second file produces the
  // same two ids for NVDA and TSLA.
  ASSERT_EQ(run(first).imported, 2);
  // Rows 2 and 5 again, holding another trade.
  const std::string later = kTc2000CsvHeader +
                            "TSLA,3/6/2024 9:30 AM,Bot,200,5\n"
                            "NVDA,3/6/2024 9:31 AM,Bot,800,1\n"
                            "NVDA,3/6/2024 9:32 AM,Sld,801,1\n"
                            "TSLA,3/6/2024 9:40 AM,Sld,201,5\n";
  const ImportResult r = run(later);
  // An equal external id alone must not make a duplicate when it rests on row positions; otherwise
  // both new trades would be lost. Importing the second file again does give two duplicates, as
  // there the trades agree as well.
  EXPECT_EQ(r.imported, 2);
  EXPECT_EQ(r.duplicates, 0);
  EXPECT_EQ(stored().size(), 4u);
  EXPECT_EQ(run(later).duplicates, 2);
}

TEST_F(Tc2000CsvImporterTest, TemplatesWithOtherColumnsAndAFailingInsert) {
  // Gives the sheet's template a column of its own, so the import meets a template that is not
  // empty.
  addColumn("setup", "SETUP", 0);
  const ImportResult r = run(readStatementFixture("tc2000_trade_history.csv"));
  EXPECT_EQ(r.imported, 3);
  // The commissions column is added behind the existing one: SETUP has sort order 0, so it gets 1.
  EXPECT_EQ(conn().queryText("SELECT display_name || ' ' || data_type || ' ' || width || ' ' || sort_order FROM "
                             "template_columns WHERE semantic_type = 'COMMISSIONS'"),
            "Commissions number 100 1");
  // One cell per trade: values for which this template has no column, such as ticker and prices,
  // are not written as cells.
  for (const auto& t : stored()) EXPECT_EQ(t.cells.size(), 1u);

  // A failing insert: its error with symbol and quantity; the other trades stored.
  makeSheet("s2");
  // The trigger rejects trades whose data contains Short. ES is the only short trade in the
  // fixture, so exactly one of three inserts fails.
  conn().execute("CREATE TRIGGER boom BEFORE INSERT ON trades WHEN NEW.data LIKE '%Short%' "
                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  const ImportResult failing = run(readStatementFixture("tc2000_trade_history.csv"), "s2");
  EXPECT_EQ(failing.imported, 2);
  ASSERT_EQ(failing.errors.size(), 1u);
  // The number is the trade's position among the closed trades, counted from 1. Its rows in the
  // file are 5 and 6.
  EXPECT_EQ(failing.errors[0].rowNumber, 3);
  EXPECT_NE(failing.errors[0].message.find("injected failure"), std::string::npos);
  EXPECT_EQ(failing.errors[0].context, (Json{{"symbol", "ES"}, {"qty", 1.0}}));
  EXPECT_EQ(stored("s2").size(), 2u);
  // Two fills for each of the two stored trades; the failed one leaves no orphaned fills behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE sheet_id = 's2'"), 4);
}

TEST_F(Tc2000CsvImporterTest, RowsAndHeaders) {
  // Column names are compared without regard to case or surrounding spaces.
  EXPECT_TRUE(Tc2000CsvImporter::validate(" SYM , Time ,BOT/SLD,Price,Quantity\n"));
  EXPECT_FALSE(Tc2000CsvImporter::validate("Sym,Time,Bot/Sld,Price\n"));
  EXPECT_FALSE(Tc2000CsvImporter::validate(""));
  // A file with nothing but a byte order mark is as empty as the one above.
  EXPECT_FALSE(Tc2000CsvImporter::validate("\xEF\xBB\xBF"));

  struct Row {
    const char* row;
    std::optional<std::string> symbol;  // nullopt: skipped
    double qty = 0, price = 0, commission = 0;
  };
  const std::string header = "Sym,Time,Bot/Sld,Price,Quantity,Commision\n";
  // A leading # marks a future, whose month and year are cut off: #NQH5 becomes NQ, and a lone #
  // leaves no symbol and is skipped. Unlike an unreadable price, an unreadable commission does not
  // cost the row but counts as 0. Quantities must be finite and above 0, and the time needs a
  // space before AM or PM.
  const Row rows[] = {
      {"#NQH5,3/5/2024 9:30 AM,bot,18000,1,2.5", "NQ", 1, 18000, 2.5},
      {"AAPL,3/5/2024 9:30 AM,SLD,\"1,234.5\",\"1,000\",\"1,000\"", "AAPL", 1000, 1234.5, 1000},
      {"AAPL,3/5/2024 9:30 AM,Bot,-1,5,n/a", "AAPL", 5, -1, 0},  // no sign test on prices
      {"AAPL,3/5/2024 9:30 AM,Bot,10,5", "AAPL", 5, 10, 0},  // a short row: no commission cell
      {"#,3/5/2024 9:30 AM,Bot,10,5,0", std::nullopt},
      {"AAPL,3/5/2024 9:30 AM,Buy,10,5,0", std::nullopt},
      {"AAPL,3/5/2024 9:30 AM,Bot,10,0,0", std::nullopt},
      {"AAPL,3/5/2024 9:30 AM,Bot,10,-5,0", std::nullopt},
      {"AAPL,3/5/2024 9:30 AM,Bot,10,inf,0", std::nullopt},
      {"AAPL,3/5/2024 9:30 AM,Bot,-,5,0", std::nullopt},
      {"AAPL,3/5/2024 9:30PM,Bot,10,5,0", std::nullopt},
      {"AAPL,3/5/2024", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    const auto ex = Tc2000CsvImporter::extractExecutions(header + r.row + "\n");
    ASSERT_EQ(ex.size(), r.symbol ? 1u : 0u);
    if (!r.symbol) continue;
    EXPECT_EQ(ex[0].symbol, *r.symbol);
    EXPECT_EQ(ex[0].quantity, r.qty);
    EXPECT_EQ(ex[0].price, r.price);
    EXPECT_EQ(ex[0].commission, r.commission);
    EXPECT_EQ(ex[0].externalId, "tc2000:row2");
    EXPECT_TRUE(ex[0].positionalId);
  }

  // The header in another order reads the same executions.
  const std::string file = readStatementFixture("tc2000_trade_history.csv");
  // Adds an Account column that the importer has no use for, to show that columns are found by
  // name and not by position.
  const std::string reordered =
      "Account,Commision,Price,Quantity,Bot/Sld,Time,Sym\n"
      "SIM1,1.00,10,100,Bot,3/5/2024 9:30 AM,AAPL\n"
      "SIM1,0.50,10.5,50,Sld,3/5/2024 9:45 AM,AAPL\n"
      "SIM1,0.50,11,50,Sld,3/5/2024 10:05 AM,AAPL\n"
      "SIM1,2.25,\"5,120.25\",1,Sld,3/5/2024 11:00 AM,#ESH24\n"
      "SIM1,2.25,5110,1,Bot,3/5/2024 12:05 PM,#ESH24\n"
      "SIM1,0,400,\"1,000\",Bot,3/5/2024 1:00 PM,MSFT\n";
  // Holds only if the rows stand in the same order as in the fixture, since the ids compared
  // contain the row numbers.
  EXPECT_EQ(Tc2000CsvImporter::extractExecutions(reordered), Tc2000CsvImporter::extractExecutions(file));
  // Three AAPL, two ES and one MSFT execution; pairing, not parsing, leaves MSFT out of the
  // trades.
  EXPECT_EQ(Tc2000CsvImporter::extractExecutions(file).size(), 6u);

  // Unknown header: the no-trades message, no column written.
  try {
    // The rows would form a trade, but Symbol and Side are not the names Sym and Bot/Sld, so none
    // of them is read.
    run("Symbol,Time,Side,Price,Quantity\nAAPL,3/5/2024 9:30 AM,Bot,10,5\nAAPL,3/5/2024 9:31 AM,Sld,11,5\n");
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed trades found in the TC2000 CSV.", 0), 0u);
  }
  // The exception comes before the sheet is touched.
  EXPECT_EQ(liveColumns("s1"), 0);
}

}  // namespace
}  // namespace vp::import_tests
