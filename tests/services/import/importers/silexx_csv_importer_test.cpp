/*
 * Checks how Silexx trade files become stored round trips, with most of the attention on costs.
 * Commission and regulatory fee belong to single rows, so a trade must receive its part of the
 * opening row and of the closing row, and the parts must add up again. One test follows a fixture
 * through the database and imports it twice; the other reads small texts to settle which rows,
 * signs, times and column orders are accepted.
 */
#include "services/import/importers/silexx_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/statement/execution_amounts.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class SilexxCsvImporterTest : public StatementImportTest {
 protected:
  // The default sheet is shared by all calls within one test, which the repeated import below
  // depends on.
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return SilexxCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(SilexxCsvImporterTest, EachTradeCarriesItsShareOfBothRows) {
  const std::string content = readStatementFixture("silexx_trades.csv");
  ASSERT_TRUE(SilexxCsvImporter::validate(content));
  // For the first AAPL trade, half of the entry's commission (1) and the close's own 1 give 2;
  // fees give 0.02 + 0.02 = 0.04. The TSLA rows carry no costs, so nullopt here means that no cell
  // is stored, not a cell holding zero.
  const struct {
    const char *ticker, *qty, *entry, *exit, *entryPrice, *exitPrice;
    std::optional<std::string> commissions, fee;
    const char* externalId;
  } expected[] = {
      // The 200-share entry (Comm 2, fee 0.04) is halved over its two closes.
      {"AAPL", "100", "2024-03-07T09:31:05.000Z", "2024-03-07T09:40:00.000Z", "170", "170.5", "2", "0.04",
       "silexx:silexx:row2-silexx:row3"},
      {"AAPL", "100", "2024-03-07T09:31:05.000Z", "2024-03-07T09:45:00.000Z", "170", "171", "2", "0.04",
       "silexx:silexx:row2-silexx:row4"},
      {"TSLA", "1000", "2024-03-07T10:01:00.000Z", "2024-03-07T10:30:00.000Z", "12.5", "13", std::nullopt,
       std::nullopt, "silexx:silexx:row8-silexx:row9"},
  };
  const ImportResult r = run(content);
  EXPECT_EQ(r.imported, 3);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 3u);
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
    // Rows that are passed over still use up their numbers, which is why the TSLA trade is row8 to
    // row9 although it is only the third trade.
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "Silexx");
  }
  // The shares add up to the file's amounts, all rows being closed.
  double commissions = 0, fees = 0;
  // The TSLA trade has no cost cells, so value_or turns it into zero: 2 + 2 + 0 commissions and
  // 0.04 + 0.04 + 0 fees. The sums are floating point, hence the tolerance.
  for (const auto& t : trades) {
    commissions += std::stod(storedCell(t, "COMMISSIONS").value_or("0"));
    fees += std::stod(storedCell(t, "FEE").value_or("0"));
  }
  EXPECT_NEAR(commissions, 4, 1e-9);
  EXPECT_NEAR(fees, 0.08, 1e-9);
  // The fills keep their per-unit shares: 1 of the entry's 2 and each close's 1.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE commission = 1"), 4);

  // The same content goes to the same sheet again, so each trade is recognised and none is stored
  // twice. Candidate keys count from zero, so the second one ends in _1.
  const ImportResult again = run(content);
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 3);
  EXPECT_EQ(again.duplicateCandidates[1].key, "silexx_1");
}

TEST_F(SilexxCsvImporterTest, Rows) {
  // A byte-order mark and other letter case do not matter, and the two cost columns are optional.
  // Price is required, and a title line above the header is not skipped.
  EXPECT_TRUE(SilexxCsvImporter::validate("\xEF\xBB\xBFTRADE DATE,market symbol,Buy/Sell,qty,Price\n"));
  EXPECT_FALSE(SilexxCsvImporter::validate("Trade Date,Market Symbol,Buy/Sell,QTY\n"));
  EXPECT_FALSE(SilexxCsvImporter::validate("Silexx trades\nTrade Date,Market Symbol,Buy/Sell,QTY,Price\n"));

  const std::string header = "Trade Date,Market Symbol,Buy/Sell,QTY,Price,Comm,Reg Fee\n";
  // Minus signs and parentheses are dropped from prices and costs, but a negative quantity rejects
  // the row. A zone suffix such as EST or PT is accepted and has no effect on the clock time:
  // 9:31:05 EST is stored as 09:31:05Z. Month 13 of 2024 rolls over to January 2025, whereas a
  // two-digit year or missing seconds reject the row.
  const struct {
    const char* row;
    std::optional<std::string> side;  // nullopt: passed over
    double qty = 0, price = 0, comm = 0, fee = 0;
    const char* iso = "";
  } rows[] = {
      {"3/7/2024 9:31:05 EST,AAPL,b,100,10,-1.00,(0.02)", "Buy", 100, 10, 1, 0.02, "2024-03-07T09:31:05.000Z"},
      {"3/7/2024 9:31:05,AAPL,s,\"1,000\",(12.50),,", "Sell", 1000, 12.5, 0, 0, "2024-03-07T09:31:05.000Z"},
      {"13/7/2024 9:31:05 PT,AAPL,S,1,-12.50,$1.00,0", "Sell", 1, 12.5, 1, 0, "2025-01-07T09:31:05.000Z"},
      {"3/7/24 9:31:05,AAPL,B,100,10,0,0", std::nullopt},
      {"3/7/2024 9:31,AAPL,B,100,10,0,0", std::nullopt},
      {"3/7/2024 9:31:05 AEST,AAPL,B,100,10,0,0", std::nullopt},
      {"3/7/2024 9:31:05,AAPL,Buy,100,10,0,0", std::nullopt},
      {"3/7/2024 9:31:05,AAPL,SS,100,10,0,0", std::nullopt},
      {"3/7/2024 9:31:05,AAPL,,100,10,0,0", std::nullopt},
      {"3/7/2024 9:31:05,,B,100,10,0,0", std::nullopt},
      {"3/7/2024 9:31:05,AAPL,B,-100,10,0,0", std::nullopt},
      {"3/7/2024 9:31:05,AAPL,B,0,10,0,0", std::nullopt},
      {"3/7/2024 9:31:05,AAPL,B,100,0,0,0", std::nullopt},
      {"3/7/2024 9:31:05,AAPL,B,100,n/a,0,0", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // Declared inside the loop, so amounts read from an earlier row cannot satisfy the checks of
    // this one; all rows share the key silexx:row2.
    ExecutionAmounts amounts;
    const auto ex = SilexxCsvImporter::extractExecutions(header + r.row + "\n", &amounts);
    ASSERT_EQ(ex.size(), r.side ? 1u : 0u);
    if (!r.side) continue;
    EXPECT_EQ(ex[0].side, *r.side);
    EXPECT_EQ(ex[0].quantity, r.qty);
    EXPECT_EQ(ex[0].price, r.price);
    EXPECT_EQ(ex[0].commission, r.comm);
    EXPECT_EQ(isoUtcMs(ex[0].time), r.iso);
    EXPECT_EQ(ex[0].externalId, "silexx:row2");
    EXPECT_TRUE(ex[0].positionalId);
    // The commission must agree in both places, on the execution and in the amounts kept beside
    // it. The fee is checked only in the latter.
    EXPECT_EQ(amounts.commission["silexx:row2"], r.comm);
    EXPECT_EQ(amounts.fee["silexx:row2"], r.fee);
  }

  const std::string file = readStatementFixture("silexx_trades.csv");
  // Columns are found by name, so their order may change, and so may the signs or the dollar mark.
  // The rows keep the fixture's order because the ids are made from row numbers.
  const std::string reordered =
      "Price,QTY,Buy/Sell,Market Symbol,Trade Date,Reg Fee,Comm\n"
      "$170.00,200,B,AAPL,3/7/2024 9:31:05 EST,(0.04),-2.00\n"
      "170.50,100,s,AAPL,3/7/2024 9:40:00 EST,(0.02),-1.00\n"
      "171.00,100,S,AAPL,3/7/2024 9:45:00 EST,0.02,1.00\n"
      "400.00,10,B,MSFT,3/7/24 9:50:00,0,-1.00\n"
      "401.00,10,S,MSFT,3/7/2024 9:51,0,-1.00\n"
      "200.00,50,SS,TSLA,3/7/2024 10:00:00 EST,0,-1.00\n"
      "(12.50),\"1,000\",b,TSLA,3/7/2024 10:01:00 EST,0,0\n"
      "13.00,\"1,000\",S,TSLA,3/7/2024 10:30:00 EST,,\n";
  EXPECT_EQ(SilexxCsvImporter::extractExecutions(reordered), SilexxCsvImporter::extractExecutions(file));

  // Only openings: the no-trades message.
  try {
    run(header + "3/7/2024 9:31:05,AAPL,B,100,10,0,0\n3/7/2024 9:32:05,AAPL,B,100,10,0,0\n");
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    // rfind with position 0 can only match at the start, so this fixes the opening of the message
    // and leaves its advice free to change.
    EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed trades found in the Silexx CSV.", 0), 0u);
  }
}

}  // namespace
}  // namespace vp::import_tests
