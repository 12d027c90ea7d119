/*
 * Feeds Tastytrade transaction exports, both fixtures and inline rows, to the importer and checks
 * the parsed executions and the trades that reach the database. Row and date rules are tested on
 * the static parsing methods; run covers the whole path of parsing, pairing opening with closing
 * legs and storing trades in a sheet. Commissions and fees travel beside the executions in
 * ExecutionAmounts and are divided over the trades afterwards. Trades already stored in a sheet
 * come back as duplicates, so a test that needs a fresh count for the same rows must make another
 * sheet first.
 */
#include "services/import/importers/tastytrade_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/statement/execution_amounts.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class TastytradeCsvImporterTest : public StatementImportTest {
 protected:
  // Builds a new importer for each call, so two runs in a test share nothing but the database.
  // That is what lets a second run stand for a later import by the same user.
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return TastytradeCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

// The root is padded with spaces to six characters. The padding is part of the symbol: the ticker
// cell and the external ids are expected to keep it.
const std::string kSpy = "SPY   240119C00470000";

TEST_F(TastytradeCsvImporterTest, LegsShareTheirAmountsOverTheirTrades) {
  const std::string content = readStatementFixture("tastytrade_transactions.csv");
  ASSERT_TRUE(TastytradeCsvImporter::validate(content));
  // A trade's external id is the source prefix, the opening execution's id, a dash and the closing
  // execution's id. An execution's id joins the order number and the symbol, so two fills of order
  // 1001 have the same one.
  const std::string spyId = "tastytrade:tastytrade:1001|" + kSpy + "-tastytrade:1002|" + kSpy;
  // Numbers are held as text because cells are compared as stored, where 1.50 must appear as 1.5.
  // A nullopt means that the trade has no such cell, which differs from a cell holding 0.
  const struct {
    std::string ticker, qty, entry, exit, entryPrice, exitPrice;
    std::optional<std::string> commissions, fee;
    std::string externalId;
  } expected[] = {
      // No description price: Average Price over the multiplier, for two contracts too.
      {"IWM", "2", "2024-01-12T15:00:00.000Z", "2024-01-12T21:00:00.000Z", "1.23", "1.5", "-2", std::nullopt,
       "tastytrade:tastytrade:row11|IWM-tastytrade:row10|IWM"},
      // One order of two fills closed by one: each trade takes half of both legs.
      {kSpy, "1", "2024-01-15T19:30:00.000Z", "2024-01-15T20:00:00.000Z", "2.35", "2.85", "-2", "-0.28", spyId},
      {kSpy, "1", "2024-01-15T19:30:01.000Z", "2024-01-15T20:00:00.000Z", "2.35", "2.85", "-2", "-0.28", spyId},
      // A stock's Average Price is its price.
      {"AAPL", "100", "2024-01-16T14:35:00.000Z", "2024-01-16T15:05:00.000Z", "185.5", "186", std::nullopt, "-0.05",
       "tastytrade:tastytrade:1003|AAPL-tastytrade:1004|AAPL"},
  };
  const ImportResult r = run(content);
  EXPECT_EQ(r.imported, 4);  // the second SPY trade repeats the first's ids, not its fingerprint
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 4u);
  // The totals catch a split that loses or repeats an amount even if single trades look plausible:
  // commissions are three times -2, and fees are -0.28 twice plus -0.05.
  double commissions = 0, fees = 0;
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), "Long");
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
    EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
    EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commissions);
    EXPECT_EQ(storedCell(t, "FEE"), e.fee);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "Tastytrade Transactions");
    // An absent cell counts as 0 here: the IWM trade has no fee and the AAPL trade no commission.
    commissions += std::stod(storedCell(t, "COMMISSIONS").value_or("0"));
    fees += std::stod(storedCell(t, "FEE").value_or("0"));
  }
  EXPECT_NEAR(commissions, -6, 1e-9);
  EXPECT_NEAR(fees, -0.61, 1e-9);

  // The same file in the same sheet stores nothing new. Candidate keys count from 0, so the fourth
  // duplicate is tastytrade_3.
  const ImportResult again = run(content);
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 4);
  EXPECT_EQ(again.duplicateCandidates[3].key, "tastytrade_3");
}

// A two-leg futures file: the actions BUY and SELL open and close by the running
// position; the contract's multiplier comes from its root (/CL is 1000 a point).
TEST_F(TastytradeCsvImporterTest, FuturesLegsPairByTheRunningPosition) {
  const std::string file = readStatementFixture("tastytrade_futures.csv");
  ASSERT_TRUE(TastytradeCsvImporter::validate(file));
  EXPECT_EQ(run(file).imported, 2);
  // Net profit is the price move times quantity and multiplier, plus the negative costs. For /CLZ4
  // that is 0.44 * 1000 - 2.50 - 3.04 = 434.46; for the short /MESZ4 it is 9.25 * 2 * 5 - 2.48 -
  // 1.40 = 88.62. The helper returns their sum, 523.08.
  const double net = expectCells(stored(),
                                 {"TICKER", "DIRECTION", "QUANTITY", "ENTRY_DATETIME", "EXIT_DATETIME", "ENTRY_PRICE",
                                  "EXIT_PRICE", "COMMISSIONS", "FEE", "PNL_NET"},
                                 {{"/CLZ4", "Long", "1", "2024-10-15T13:58:03.000Z", "2024-10-15T14:42:11.000Z", "71.08",
                                   "71.52", "-2.5", "-3.04", "434.46"},
                                  {"/MESZ4", "Short", "2", "2024-12-02T18:30:40.000Z", "2024-12-02T19:05:00.000Z",
                                   "5850.25", "5841", "-2.48", "-1.4", "88.62"}});
  EXPECT_NEAR(net, 523.08, 0.001);
  // Cut short inside the second leg of a pair: that pair stays open.
  makeSheet("cut");
  // The new sheet keeps the /CLZ4 trade from being taken as a duplicate of the run above. If the
  // searched text were not in the fixture, substr would return the whole file and both pairs would
  // close.
  EXPECT_EQ(run(file.substr(0, file.find("/MESZ4 @ 5850.25")), "cut").imported, 1);
}

TEST_F(TastytradeCsvImporterTest, DatesInEveryForm) {
  auto ny = findZone("America/New_York");
  ASSERT_TRUE(ny);
  const struct {
    const char* text;
    std::optional<std::string> iso;
  } cases[] = {
      {"2024-01-15T14:30:00-0500", "2024-01-15T19:30:00.000Z"},
      {"2024-01-15T14:30:00-05:00", "2024-01-15T19:30:00.000Z"},
      {" 2024-01-15T14:30:00+0100 ", "2024-01-15T13:30:00.000Z"},
      {"2024-01-15T14:30:00Z", "2024-01-15T14:30:00.000Z"},
      {"20240115T143000 -0500", "2024-01-15T19:30:00.000Z"},
      {"2024-01-15T14:30:00", "2024-01-15T19:30:00.000Z"},  // the computer's zone
      {"2024-01-15 14", "2024-01-15T19:00:00.000Z"},
      {"01/15/2024", std::nullopt},
      {"2024-01-15T14:30:00-05", "2024-01-15T19:30:00.000Z"},
      {"", std::nullopt},
  };
  // Must come before the loop, since text without an offset is read in the local zone. New York is
  // at UTC-5 in January, so 14:30 becomes 19:30Z on a machine in whatever zone.
  setLocalZoneForTesting(ny.zone);
  for (const auto& c : cases) {
    const auto at = TastytradeCsvImporter::parseIsoDate(c.text);
    // A rejected date is mapped to nullopt, so one comparison covers both the parsed and the
    // refused forms.
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, c.iso) << c.text;
  }
}

TEST_F(TastytradeCsvImporterTest, Rows) {
  const std::string header =
      "Date,Type,Action,Symbol,Description,Quantity,Average Price,Multiplier,Commissions,Fees,Order #\n";
  // The price after the @ in the description wins; without a usable one it is the absolute Average
  // Price over the multiplier, so -123.00 over 100 gives 1.23. A multiplier that is empty, 0 or
  // negative divides by nothing. Thousands separators are read in prices and commissions, but a
  // quantity of "1,000" drops the row. Type and action ignore case.
  const struct {
    const char* row;
    std::optional<std::string> side;  // nullopt: dropped
    double qty = 0, price = 0, comm = 0, fee = 0;
    // The usual id comes from order number 7. A row without an order number falls back on its
    // position, counted with the header as row 1, so the single data row is row2.
    const char* id = "tastytrade:7|SPY";
  } rows[] = {
      {"2024-01-15T14:30:00Z,Trade,BUY_TO_OPEN,SPY,Bought 1 @ 2.35,1,-999,100,-1.00,-0.14,7", "Buy", 1, 2.35, -1,
       -0.14},
      {"2024-01-15T14:30:00Z,trade,sell_to_close,SPY,,2,-123.00,100,\"-1,000.5\",x,7", "Sell", 2, 1.23, -1000.5, 0},
      {"2024-01-15T14:30:00Z,Trade,SELL_TO_OPEN,SPY,Sold @ .,1,-123.00,100,,,7", "Sell", 1, 1.23},
      {"2024-01-15T14:30:00Z,Trade,BUY_TO_CLOSE,SPY,,1,\"1,234.50\",0,,,7", "Buy", 1, 1234.5},
      {"2024-01-15T14:30:00Z,Trade,BUY_TO_CLOSE,SPY,,1,12.5,,,,7", "Buy", 1, 12.5},
      {"2024-01-15T14:30:00Z,Trade,BUY_TO_CLOSE,SPY,,1,12.5,-3,,,", "Buy", 1, 12.5, 0, 0, "tastytrade:row2|SPY"},
      {"2024-01-15T14:30:00Z,Trade,BUY_TO_OPEN,SPY,Bought @ 0,1,12.5,1,,,7", std::nullopt},
      // Futures legs say only BUY or SELL.
      {"2024-01-15T14:30:00Z,Trade,BUY,SPY,,1,12.5,1,,,7", "Buy", 1, 12.5},
      {"2024-01-15T14:30:00Z,Trade,sell,SPY,Sold 1 /CLZ4 @ 71.52,1,\"-71,520.00\",1000,-1.25,-1.52,7", "Sell", 1,
       71.52, -1.25, -1.52},
      {"2024-01-15T14:30:00Z,Trade,BUY TO OPEN,SPY,,1,12.5,1,,,7", std::nullopt},
      {"2024-01-15T14:30:00Z,Trade,HOLD,SPY,,1,12.5,1,,,7", std::nullopt},
      {"2024-01-15T14:30:00Z,Receive Deliver,BUY_TO_OPEN,SPY,,1,12.5,1,,,7", std::nullopt},
      {"2024-01-15T14:30:00Z,Trade,BUY_TO_OPEN,,,1,12.5,1,,,7", std::nullopt},
      {"2024-01-15T14:30:00Z,Trade,BUY_TO_OPEN,SPY,,\"1,000\",12.5,1,,,7", std::nullopt},
      {"2024-01-15T14:30:00Z,Trade,BUY_TO_OPEN,SPY,,0,12.5,1,,,7", std::nullopt},
      {"2024-01-15T14:30:00Z,Trade,BUY_TO_OPEN,SPY,,1,,1,,,7", std::nullopt},
      {"01/15/2024,Trade,BUY_TO_OPEN,SPY,,1,12.5,1,,,7", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    ExecutionAmounts amounts;
    const auto ex = TastytradeCsvImporter::extractExecutions(header + r.row + "\n", &amounts);
    // Has to stop the test on a mismatch, because ex[0] is read below.
    ASSERT_EQ(ex.size(), r.side ? 1u : 0u);
    if (!r.side) continue;
    EXPECT_EQ(ex[0].side, *r.side);
    EXPECT_EQ(ex[0].quantity, r.qty);
    EXPECT_DOUBLE_EQ(ex[0].price, r.price);
    // The execution itself carries no commission. The leg's amounts are filed in the two maps
    // under its id, to be shared out once the trades are known.
    EXPECT_EQ(ex[0].commission, 0);
    EXPECT_EQ(ex[0].externalId, r.id);
    // Only an id made from the row position is marked positional; the same position in another
    // file can hold something else.
    EXPECT_EQ(ex[0].positionalId, std::string(r.id).find(":row") != std::string::npos);
    EXPECT_EQ(amounts.commission[r.id], r.comm);
    EXPECT_EQ(amounts.fee[r.id], r.fee);
  }

  // The header in another order reads the same executions.
  const std::string file = readStatementFixture("tastytrade_transactions.csv");
  const auto ex = TastytradeCsvImporter::extractExecutions(file);
  // Two IWM, three SPY and two AAPL executions make up the four trades of the first test; the QQQ
  // purchase is the eighth and stays open.
  EXPECT_EQ(ex.size(), 8u);  // the QQQ purchase written BUY counts too
  const std::string reordered =
      "Order #,Quantity,Average Price,Symbol,Action,Type,Date,Multiplier\n"
      "1,1,-123.00,IWM,BUY_TO_OPEN,Trade,2024-01-12T10:00:00-0500,100\n"
      "2,1,150.00,IWM,SELL_TO_CLOSE,Trade,2024-01-12T16:00:00-0500,100\n";
  const std::string ordered =
      "Date,Type,Action,Symbol,Quantity,Average Price,Multiplier,Order #\n"
      "2024-01-12T10:00:00-0500,Trade,BUY_TO_OPEN,IWM,1,-123.00,100,1\n"
      "2024-01-12T16:00:00-0500,Trade,SELL_TO_CLOSE,IWM,1,150.00,100,2\n";
  EXPECT_EQ(TastytradeCsvImporter::extractExecutions(reordered), TastytradeCsvImporter::extractExecutions(ordered));
  // This header has neither Multiplier nor Order #, and the file is not accepted as a Tastytrade
  // export.
  EXPECT_FALSE(TastytradeCsvImporter::validate("Date,Type,Action,Symbol,Quantity,Average Price\n"));

  // The only row opens a position that nothing closes, so there is no trade to store and run
  // throws. ADD_FAILURE is reached only if it does not. The rfind at position 0 tests just the
  // beginning of the message.
  try {
    run(header + "2024-01-15T14:30:00Z,Trade,BUY_TO_OPEN,SPY,,1,12.5,1,,,7\n");
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed trades found in the Tastytrade CSV.", 0), 0u);
  }
}

// A Value that no multiplier explains (neither the row's Multiplier nor its root's
// contract size) refuses the file by its row, before anything is written.
TEST_F(TastytradeCsvImporterTest, ValueThatNoMultiplierExplainsIsRefused) {
  // The opening row is explained by the contract size: 2 * 22.00 * 5 = 220. The closing one is
  // not: 2 * 42.90 is 85.80 with multiplier 1 and 429 with size 5, never 300.
  const std::string header =
      "Date,Type,Action,Symbol,Description,Value,Quantity,Average Price,Multiplier,Order #\n";
  const std::string open =
      "2024-03-05T09:45:00-0500,Trade,BUY_TO_OPEN,./MESH4 EX2H4 240315C5100,Bought 2 @ 22.00,-220.00,2,-110.00,1,1\n";
  const std::string close =
      "2024-03-05T12:30:00-0500,Trade,SELL_TO_CLOSE,./MESH4 EX2H4 240315C5100,Sold 2 @ 42.90,300.00,2,150.00,1,2\n";
  try {
    run(header + open + close);
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    EXPECT_STREQ(e.what(),
                 "Bad state: Row 3 of the Tastytrade CSV: the Value 300.00 of ./MESH4 EX2H4 240315C5100 matches "
                 "neither its Multiplier 1 nor the contract size 5 of its root for 2 at 42.9: nothing was imported.");
  }
  // The valid opening row leaves no trace either: no trade is stored and the sheet gains no
  // column.
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(liveColumns("s1"), 0);
}

// An option that expires worthless closes at 0 on its expiration row: a bought leg
// loses its premium, a written one keeps it. An expiration with no leg open in the file
// is reported and invents nothing.
TEST_F(TastytradeCsvImporterTest, ExpiredLegsCloseAtZero) {
  // The orphaned QQQ expiration costs only its own row; the two pairs that do close are still
  // imported.
  const ImportResult r = run(readStatementFixture("tastytrade_expirations.csv"));
  EXPECT_EQ(r.imported, 2);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].message,
            "Row 2: the expiration of QQQ   240315P00400000 closes no position opened in this file; it was left out.");
  // With 100 shares a contract, the written call keeps 0.8 * 100 = 80 and the two bought puts lose
  // 2 * 1.2 * 100 = 240.
  const double net = expectCells(
      stored(), {"TICKER", "DIRECTION", "QUANTITY", "ENTRY_PRICE", "EXIT_PRICE", "EXIT_DATETIME", "PNL_GROSS"},
      {{"SPY   240315C00530000", "Short", "1", "0.8", "0", "2024-03-15T20:00:00.000Z", "80"},
       {"SPY   240315P00500000", "Long", "2", "1.2", "0", "2024-03-15T20:00:00.000Z", "-240"}});
  // The helper's sum is net although the listed column is gross: costs of 2.25 turn -240 into
  // -242.25, and 1.12 turns 80 into 78.88.
  EXPECT_NEAR(net, -242.25 + 78.88, 1e-9);
}

}  // namespace
}  // namespace vp::import_tests
