/*
 * Checks that TradeZero executions become closed trades with their commissions and fees shared out
 * correctly. Whole files go through run into a sheet and are read back with stored(), while single
 * rows go straight to extractExecutions, which also fills an ExecutionAmounts with the fees by
 * execution id. The tests repeat runs on the same sheet to see duplicates and unchanged columns,
 * so a run that must import afresh needs its own sheet.
 */
#include "services/import/importers/tradezero_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/statement/execution_amounts.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class TradeZeroCsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return TradeZeroCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(TradeZeroCsvImporterTest, FeesAreSharedByTheTradesOfAnExecution) {
  const std::string content = readStatementFixture("tradezero_trades.csv");
  ASSERT_TRUE(TradeZeroCsvImporter::validate(content));
  // The ids come from row positions, where the header is row 1 and the first execution row2. The
  // trade's id puts a further prefix before two ids that already carry one, hence the doubled
  // tradezero.
  const struct {
    const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *exitPrice, *commissions, *fee, *externalId;
  } expected[] = {
      // The 200-share buy (Comm 2, fees 0.01 + 0.03) is split over its two sells.
      {"AAPL", "Long", "100", "2024-05-03T09:30:05.000Z", "2024-05-03T09:45:00.000Z", "180", "181", "2", "0.04",
       "tradezero:tradezero:row2-tradezero:row3"},
      {"AAPL", "Long", "100", "2024-05-03T09:30:05.000Z", "2024-05-03T10:00:00.000Z", "180", "182", "2", "0.04",
       "tradezero:tradezero:row2-tradezero:row4"},
      // SS then BC; the venue's rebate cancels the fee, and 0 is written.
      {"TSLA", "Short", "50", "2024-05-03T10:10:00.000Z", "2024-05-03T10:20:00.000Z", "200", "199.5", "0.5", "0",
       "tradezero:tradezero:row5-tradezero:row6"},
  };
  const ImportResult r = run(content);
  EXPECT_EQ(r.imported, 3);
  const auto trades = stored();
  // The loop below reads expected by index, so a different count has to end the test here.
  ASSERT_EQ(trades.size(), 3u);
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
    EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
    EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commissions);
    EXPECT_EQ(storedCell(t, "FEE"), e.fee);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "TradeZero Trades");
  }

  // The shares add up to the file's amounts over the closed rows (MSFT stays open, NVDA
  // and the X side are dropped).
  double commissions = 0, fees = 0;
  for (const auto& t : trades) {
    commissions += std::stod(*storedCell(t, "COMMISSIONS"));
    fees += std::stod(*storedCell(t, "FEE"));
  }
  // 2 + 2 + 0.5. Were the buy's commission charged whole to both AAPL trades, the sum would be
  // 6.5.
  EXPECT_NEAR(commissions, 4.5, 1e-9);
  // 0.04 + 0.04 + 0, compared with a tolerance because these decimals have no exact double.
  EXPECT_NEAR(fees, 0.08, 1e-9);

  const ImportResult again = run(content);
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 3);
  // Keys are numbered from 0, so the third candidate ends in 2.
  EXPECT_EQ(again.duplicateCandidates[2].key, "tradezero_2");
}

// The web platform writes the trade date with four digits for its year.
TEST_F(TradeZeroCsvImporterTest, FourDigitYears) {
  const std::string file = readStatementFixture("tradezero_four_digit_years.csv");
  ASSERT_TRUE(TradeZeroCsvImporter::validate(file));
  EXPECT_EQ(run(file).imported, 2);
  // The venue's rebate of 0.95 lowers the fees.
  const double net = expectCells(
      stored(), {"TICKER", "DIRECTION", "ENTRY_DATETIME", "EXIT_DATETIME", "COMMISSIONS", "FEE", "PNL_NET"},
      {{"AMC", "Long", "2022-08-08T09:31:12.000Z", "2022-08-08T09:48:40.000Z", "0", "0.82", "164.18"},
       {"GME", "Short", "2022-08-09T10:05:00.000Z", "2022-08-09T10:30:00.000Z", "1.98", "0.61", "62.41"}});
  // The value from expectCells matches the sum of the PNL_NET column: 164.18 + 62.41.
  EXPECT_NEAR(net, 226.59, 0.001);
  // Cut short inside the closing row: the position stays open.
  makeSheet("cut");
  // The cut falls just before the price, so the last row has neither price nor time and yields no
  // execution. The new sheet matters: in s1 the remaining AMC trade would be a duplicate. If the
  // searched text were not in the fixture, find would give npos, the whole file would run and the
  // count would be 2.
  EXPECT_EQ(run(file.substr(0, file.find("40.55,10:30")), "cut").imported, 1);
}

TEST_F(TradeZeroCsvImporterTest, Rows) {
  // COMM with blanks and in capitals is still found. The fee columns are not needed for
  // recognition, but the commission column is.
  EXPECT_TRUE(TradeZeroCsvImporter::validate("T/D,Side,Symbol,Qty,Price,Exec Time, COMM \n"));
  EXPECT_FALSE(TradeZeroCsvImporter::validate("T/D,Side,Symbol,Qty,Price,Exec Time\n"));

  const std::string header = "T/D,Side,Symbol,Qty,Price,Exec Time,Comm,SEC,TAF,NSCC,Nasdaq,ECN Remove,ECN Add\n";
  // Fields left out of a row below keep these defaults. The rows fix the limits: a quantity must
  // be a plain number above 0, while a price may be 0 or negative. Unreadable commissions and fees
  // count as 0 instead of dropping the row. Month 13 carries over, so 13/3/24 becomes 3 January
  // 2025. The fee is the sum of its six columns, as in 0.01 + 0.02 + 0.03 + 0.04 + 0.05 - 0.06 =
  // 0.09.
  const struct {
    const char* row;
    std::optional<std::string> side;  // nullopt: dropped
    double qty = 0, price = 0, comm = 0, fee = 0;
    const char* iso = "2024-05-03T09:30:05.000Z";
  } rows[] = {
      {"5/3/24,b,AAPL,100,10,9:30:05,1.5,0.01,,abc,,,", "Buy", 100, 10, 1.5, 0.01},
      {"5/3/24,BC,AAPL,100,0,9:30:05,,0.01,0.02,0.03,0.04,0.05,-0.06", "Buy", 100, 0, 0, 0.09},
      {"05/03/24,SS,AAPL,1,-2,09:30:05,x", "Sell", 1, -2},
      {"13/3/24,S,AAPL,1,10,9:30:05,-1", "Sell", 1, 10, -1, 0, "2025-01-03T09:30:05.000Z"},
      {"5/3/2024,B,AAPL,100,10,9:30:05,0", "Buy", 100, 10},
      {"5/3/202,B,AAPL,100,10,9:30:05,0", std::nullopt},
      {"5/3/20245,B,AAPL,100,10,9:30:05,0", std::nullopt},
      {"5-3-24,B,AAPL,100,10,9:30:05,0", std::nullopt},
      {"5/3/24,B,AAPL,100,10,09:30:05 AM,0", std::nullopt},
      {"5/3/24,B,AAPL,100,10,9:30:05.5,0", std::nullopt},
      {"5/3/24,X,AAPL,100,10,9:30:05,0", std::nullopt},
      {"5/3/24,,AAPL,100,10,9:30:05,0", std::nullopt},
      {"5/3/24,B,,100,10,9:30:05,0", std::nullopt},
      {"5/3/24,B,AAPL,0,10,9:30:05,0", std::nullopt},
      {"5/3/24,B,AAPL,-5,10,9:30:05,0", std::nullopt},
      {"5/3/24,B,AAPL,\"1,000\",10,9:30:05,0", std::nullopt},
      {"5/3/24,B,AAPL,100,$10,9:30:05,0", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // Declared inside the loop because the row under test has the id tradezero:row2 every time; a
    // shared object could still hold the fee of the row before.
    ExecutionAmounts amounts;
    const auto ex = TradeZeroCsvImporter::extractExecutions(header + r.row + "\n", &amounts);
    ASSERT_EQ(ex.size(), r.side ? 1u : 0u);
    // A dropped row leaves ex empty, so ex[0] must not be touched.
    if (!r.side) continue;
    EXPECT_EQ(ex[0].side, *r.side);
    EXPECT_EQ(ex[0].quantity, r.qty);
    EXPECT_EQ(ex[0].price, r.price);
    EXPECT_EQ(ex[0].commission, r.comm);
    EXPECT_EQ(isoUtcMs(ex[0].time), r.iso);
    EXPECT_EQ(ex[0].externalId, "tradezero:row2");
    // The id is made from the row's place and not read from the file, and the flag records that.
    EXPECT_TRUE(ex[0].positionalId);
    EXPECT_NEAR(amounts.fee["tradezero:row2"], r.fee, 1e-12);
  }

  // Without fee columns every FEE cell is 0; a second run adds no columns.
  addColumn("ticker", "TICKER", 0);
  const std::string bare = "T/D,Side,Symbol,Qty,Price,Exec Time,Comm\n"
                           "5/3/24,B,AAPL,100,10,9:30:05,1\n5/3/24,S,AAPL,100,11,9:31:05,1\n";
  EXPECT_EQ(run(bare).imported, 1);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(storedCell(trades[0], "FEE"), "0");
  // The commissions of both sides add up, 1 + 1.
  EXPECT_EQ(storedCell(trades[0], "COMMISSIONS"), "2");
  // Reads back the name and width of the two columns that the import itself created.
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name || ' ' || width, ', ') FROM template_columns "
                             "WHERE semantic_type IN ('COMMISSIONS', 'FEE') ORDER BY sort_order"),
            "Commissions 100, Fee 80");
  run(bare);
  // The TICKER column added by the test plus Commissions and Fee. A count above 3 would mean that
  // the second run created its columns again.
  EXPECT_EQ(liveColumns("s1"), 3);

  try {
    run("T/D,Side,Symbol,Qty,Price,Exec Time,Comm\n", "s1");
    // Reached only if run returns: a header without rows has to throw, not give an empty result.
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    EXPECT_EQ(std::string(e.what()), "Bad state: No closed trades found in the TradeZero CSV. Make sure the date range "
                                     "includes complete round-trip pairs.");
  }
}

}  // namespace
}  // namespace vp::import_tests
