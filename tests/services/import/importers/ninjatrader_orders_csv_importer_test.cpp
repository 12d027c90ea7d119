/*
 * Runs NinjaTrader Orders CSV text through its importer against a test database and checks the
 * stored trades, the error text and a repeated run. The fixture class wraps the importer's run, so
 * a test hands over text and then reads the sheet back with stored() and storedCell(). The tests
 * take three stages apart: recognition by header, extraction of executions, and first-in-first-out
 * pairing into trades. When a sheet already holds a trade, the importer reports it as a duplicate
 * candidate instead of storing it twice.
 */
#include "services/import/importers/ninjatrader_orders_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// There is no line end here, so each case adds its own before the first row.
const std::string kNinjatraderOrdersCsvHeader = "orderId,B/S,Product,avgPrice,filledQty,Fill Time,Status";
// The "Bad state: " prefix is part of what() and so belongs to the expected text.
const std::string kNoOrderTrades =
    "Bad state: No closed Filled orders found in the NinjaTrader Orders CSV. Make sure you exported the Orders tab "
    "with the right date range and that the file has rows with Status='Filled'.";

class NtOrdersTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return NinjaTraderOrdersCsvImporter(*db).run(content, {}, sheet, "u1");
  }
  // Returns "" when the run throws nothing, so a comparison with the expected message then fails
  // instead of passing by accident.
  std::string errorOf(const std::string& content, const std::string& sheet) {
    try {
      run(content, sheet);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(NtOrdersTest, FilledOrdersPairFirstInFirstOut) {
  struct Expected {
    const char *ticker, *direction, *entry, *exit, *entryPrice, *exitPrice, *qty, *holding, *externalId;
  };
  // In stored order, which the loop below follows by index. Order 23 closes both 21 and 22, so its
  // time and price are the exit of two trades of 1 each. Holding time drops the seconds: 10:00:00
  // to 11:06:30 gives "1h 6m", and 59 seconds give "0m".
  const Expected expected[] = {
      {"MNQ", "Long", "2024-01-05T09:30:15.000Z", "2024-01-05T09:31:14.000Z", "4500.00", "4510.25", "2.00", "0m",
       "ntord:11-12"},
      {"ES", "Long", "2024-01-05T10:00:00.000Z", "2024-01-05T11:06:30.000Z", "4750.00", "4760.00", "1.00", "1h 6m",
       "ntord:21-23"},
      {"ES", "Long", "2024-01-05T10:01:00.000Z", "2024-01-05T11:06:30.000Z", "4751.00", "4760.00", "1.00", "1h 5m",
       "ntord:22-23"},
      // "S" is not "sell": it buys the short back.
      {"NQ", "Short", "2024-01-05T12:00:00.000Z", "2024-01-05T12:10:00.000Z", "16000.00", "15990.00", "1.00", "10m",
       "ntord:31-32"},
  };
  const ImportResult r = run(readStatementFixture("ninjatrader_orders.csv"));
  EXPECT_EQ(r.total, 4);
  EXPECT_EQ(r.imported, 4);
  // One column for each of the eight cells compared below.
  EXPECT_EQ(liveColumns("s1"), 8);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 4u);
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
    EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
    EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "HOLDING_TIME"), e.holding);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.fills, 2);
    EXPECT_EQ(t.sourceLabel, "NinjaTrader Orders");
  }
  // No money cell of the importer's own: any there are derived by the back-fill.
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM template_columns WHERE template_id = 'tpl' AND semantic_type IN "
                            "('COMMISSIONS', 'FEE', 'PNL_GROSS', 'PNL_NET')"),
            0);
  // The times are the entry and exit cells in milliseconds since 1970, 59 seconds apart. The P/L
  // place is nullopt, since the orders have no P/L column.
  EXPECT_EQ(trades[0].fingerprint, FingerprintService::computeStrict("MNQ", "Long", 1'704'447'015'000, 4500.0,
                                                                     1'704'447'074'000, 4510.25, std::nullopt, 2.0));

  // Again: every trade by its order ids, nothing new.
  const ImportResult again = run(readStatementFixture("ninjatrader_orders.csv"));
  EXPECT_EQ(again.imported, 0);
  ASSERT_EQ(again.duplicateCandidates.size(), 4u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "ntord_0");
  EXPECT_EQ(again.duplicateCandidates[3].key, "ntord_3");
  // The computer's zone is UTC here (the fixture's).
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "01/05 09:30 \u00B7 MNQ \u00B7 Long \u00B7 2.00 \u00B7 4500.00\u21924510.25");
}

TEST_F(NtOrdersTest, FillTimesAreUtcWallClocks) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"1/5/2024 9:30:15", "2024-01-05T09:30:15.000Z"},
      {"01/05/2024 09:30:15", "2024-01-05T09:30:15.000Z"},
      {" 12/31/2024  23:59:59 ", "2024-12-31T23:59:59.000Z"},
      {"13/1/2024 0:00:00", "2025-01-01T00:00:00.000Z"},  // out-of-range fields carry over
      {"01/05/2024 09:30", std::nullopt},
      {"2024-01-05 09:30:15", std::nullopt},
      {"2024-01-05T09:30:15Z", std::nullopt},
      {"1/5/2024 9:30:15 AM", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, iso] : cases) {
    // Only the time differs between the cases, so an empty list means that the time alone made the
    // importer drop the row.
    const auto executions =
        NinjaTraderOrdersCsvImporter::extractExecutions(kNinjatraderOrdersCsvHeader + "\n1,Buy,ES,1,1," + text + ",Filled\n");
    EXPECT_EQ(executions.empty() ? std::nullopt : std::optional<std::string>(isoUtcMs(executions[0].time)), iso)
        << text;
  }
}

TEST_F(NtOrdersTest, RecognitionAndReportsWithoutClosedOrders) {
  // Names match whatever their case or outer spaces, extra columns are ignored, and semicolons
  // work as separators too. One absent column, here Status, is enough to refuse the header.
  const std::pair<std::string, bool> headers[] = {
      {kNinjatraderOrdersCsvHeader, true},
      {"Extra, OrderID ,b/s,PRODUCT,avgprice,FilledQty,Fill time,status", true},
      {"orderId;B/S;Product;avgPrice;filledQty;Fill Time;Status", true},
      {"orderId,B/S,Product,avgPrice,filledQty,Fill Time", false},
      {"", false},
  };
  for (const auto& [text, accepted] : headers) {
    EXPECT_EQ(NinjaTraderOrdersCsvImporter::validate(text), accepted) << text;
  }

  // The header in another order, ragged rows: the same trade.
  makeSheet("shuffled");
  // The first row is one cell short of the header and the second has two more than it. Cells are
  // found by column name, so neither shifts the values, and "filled" counts as Filled.
  run("Status,Fill Time,filledQty,avgPrice,Product,B/S,orderId,Note\nFilled,1/5/2024 9:30:15,2,4500,MNQ,Buy,11\n"
      "filled,1/5/2024 9:31:14,2,4510.25,MNQ,Sell,12,x,y,z\n",
      "shuffled");
  ASSERT_EQ(stored("shuffled").size(), 1u);
  EXPECT_EQ(stored("shuffled")[0].externalId, "ntord:11-12");

  // Each file leaves no buy and sell to pair. In "a dollar price" only the buy is unreadable, but
  // the remaining sell has nothing to close, so the outcome is the same error.
  const std::pair<const char*, std::string> files[] = {
      {"only unfilled statuses",
       kNinjatraderOrdersCsvHeader + "\n1,Buy,ES,1,1,1/5/2024 9:30:15,Canceled\n2,Sell,ES,1,1,1/5/2024 9:31:15,Working\n"
                 "3,Sell,ES,1,1,1/5/2024 9:32:15,Rejected\n"},
      {"a dollar price", kNinjatraderOrdersCsvHeader + "\n1,Buy,ES,\"$4,500.25\",1,1/5/2024 9:30:15,Filled\n"
                                   "2,Sell,ES,4501,1,1/5/2024 9:31:15,Filled\n"},
      {"zero and empty quantities", kNinjatraderOrdersCsvHeader + "\n1,Buy,ES,1,0,1/5/2024 9:30:15,Filled\n"
                                              "2,Sell,ES,1,,1/5/2024 9:31:15,Filled\n"},
      {"12-hour times", kNinjatraderOrdersCsvHeader + "\n1,Buy,ES,1,1,1/5/2024 9:30:15 AM,Filled\n"
                                  "2,Sell,ES,1,1,1/5/2024 9:31:15 AM,Filled\n"},
      {"a missing column", "orderId,B/S,Product,avgPrice,filledQty,Fill Time\n1,Buy,ES,1,1,1/5/2024 9:30:15\n"
                           "2,Sell,ES,1,1,1/5/2024 9:31:15\n"},
      {"one side only", kNinjatraderOrdersCsvHeader + "\n1,Buy,ES,1,1,1/5/2024 9:30:15,Filled\n"},
  };
  int k = 0;
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    // A new sheet per case keeps the check for no trades independent of the earlier cases.
    const std::string sheet = "none" + std::to_string(k++);
    makeSheet(sheet);
    EXPECT_EQ(errorOf(text, sheet), kNoOrderTrades);
    EXPECT_TRUE(stored(sheet).empty());
  }
}

}  // namespace
}  // namespace vp::import_tests
