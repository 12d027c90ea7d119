/*
 * Checks that filled Tradovate orders are paired first in, first out into trades, and that nothing
 * is stored when no pair closes. Fixture files and short hand-written ones go through run or the
 * importer itself, and the results are read back from the sheet, the fills and the sync queue.
 * Extraction is also tested alone by counting the executions that a row yields. Tests that import
 * the same file more than once use a separate sheet each time, because otherwise the trades would
 * come back as duplicates.
 */
#include "services/import/importers/tradovate_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// Compared in full below, so a change to the importer's wording has to be made here as well.
const char* kNoTradovateTrades =
    "Bad state: No closed Filled orders found in the Tradovate CSV. Make sure you exported the Orders tab with the "
    "right date range and that the file has rows with Status='Filled'.";

class TradovateCsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return TradovateCsvImporter(*db).run(content, {}, sheet, "u1");
  }
  // Turns the expected exception into its text. On success it gives a text unlike the message
  // above, so an import that should have failed is noticed.
  std::string runError(const std::string& content) {
    try {
      run(content);
    } catch (const BadStateError& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(TradovateCsvImporterTest, OrdersBecomeFifoRoundTripsWithTheirFills) {
  struct Expected {
    const char *ticker, *entry, *exit, *entryPrice, *exitPrice, *direction, *holding, *externalId;
  };
  // The order 1001 opens two trades: it is closed by 1002 and then by 1003, one contract each. The
  // contract name is kept whole, ESZ4 and not ES. A whole price is written with two decimals,
  // 4516.00, while 4515.5 stays as it is.
  const Expected expected[] = {
      {"ESZ4", "2024-01-05T09:30:00.000Z", "2024-01-05T09:35:00.000Z", "4512.25", "4515.5", "Long", "5m",
       "tv:1001-1002"},
      {"ESZ4", "2024-01-05T09:30:00.000Z", "2024-01-05T09:40:00.000Z", "4512.25", "4516.00", "Long", "10m",
       "tv:1001-1003"},
      {"NQH4", "2024-01-05T10:00:00.000Z", "2024-01-05T10:05:00.000Z", "16800.00", "16790.00", "Short", "5m",
       "tv:1006-1007"},
  };
  // The hand-written export and the same rows re-written quoted, with a BOM and CR LF.
  const char* files[] = {"tradovate_orders.csv", "tradovate_orders_quote_all.csv"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    // The sheet is named after the file, so the second file, with the same trades, is imported and
    // not held back as a duplicate.
    const std::string sheet = std::string("sheet_") + file;
    makeSheet(sheet);
    const ImportResult r = run(readStatementFixture(file), sheet);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.failed + r.skipped + r.duplicates, 0);
    const auto trades = stored(sheet);
    // Ends the test on a wrong count, before the loop indexes trades and expected.
    ASSERT_EQ(trades.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const Expected& e = expected[i];
      const auto& cells = trades[i].cells;
      EXPECT_EQ(cells.at("TICKER"), e.ticker);
      EXPECT_EQ(cells.at("ENTRY_DATETIME"), e.entry);
      EXPECT_EQ(cells.at("EXIT_DATETIME"), e.exit);
      EXPECT_EQ(cells.at("ENTRY_PRICE"), e.entryPrice);
      EXPECT_EQ(cells.at("EXIT_PRICE"), e.exitPrice);
      EXPECT_EQ(cells.at("QUANTITY"), "1.00");
      EXPECT_EQ(cells.at("DIRECTION"), e.direction);
      EXPECT_EQ(cells.at("HOLDING_TIME"), e.holding);
      EXPECT_EQ(trades[i].externalId, e.externalId);
      EXPECT_EQ(trades[i].sourceLabel, "Tradovate Orders");
      EXPECT_EQ(trades[i].fills, 2);
      EXPECT_EQ(cells.count("PNL_GROSS"), 0u);  // the template has no P&L column
    }
    // The two times are 09:30 and 09:35 UTC on 5 January 2024 in milliseconds. No gross is passed,
    // and the quantity is 1 because the trade holds one of the two contracts bought.
    const auto fp = FingerprintService::computeStrict("ESZ4", "Long", 1'704'447'000'000, 4512.25,
                                                      1'704'447'300'000, 4515.5, std::nullopt, 1.0);
    EXPECT_EQ(trades[0].fingerprint, fp);
  }
}

// The Fill Time is the trader's wall clock: read in the import's zone. The back-filled
// P&L is the amount the prices mean, without float noise (78.46 - 78.1 is 0.36, not
// 0.35999999999999943).
TEST_F(TradovateCsvImporterTest, FillTimesInTheImportsZone) {
  // The new rows are appended directly, which relies on the fixture ending with a line break;
  // without it the first one would run into the last order. Their July date brings in the summer
  // offset, and the blanks before Buy and Filled must not matter.
  const std::string file = readStatementFixture("tradovate_orders.csv") +
                           "2001,DEMO123,2001, Buy,CLK4,CLK4,Crude Oil,78.1,1,7/1/2024 9:00:00,3001, Filled\n"
                           "2002,DEMO123,2002, Sell,CLK4,CLK4,Crude Oil,78.46,1,7/1/2024 9:20:00,3002, Filled\n";
  // In New York 09:30 in January is 14:30 UTC, five hours on, but 9:00 in July is 13:00 UTC, four
  // hours on. In UTC the clock times stay as written.
  const struct {
    const char* zone;
    const char* entries[4];
  } zones[] = {
      {"America/New_York",
       {"2024-01-05T14:30:00.000Z", "2024-01-05T14:30:00.000Z", "2024-01-05T15:00:00.000Z",
        "2024-07-01T13:00:00.000Z"}},
      {"UTC",
       {"2024-01-05T09:30:00.000Z", "2024-01-05T09:30:00.000Z", "2024-01-05T10:00:00.000Z",
        "2024-07-01T09:00:00.000Z"}},
  };
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    makeSheet(z.zone);
    const std::string tpl = templateOf(z.zone);
    int order = 0;
    // The columns are created before the import, so that the sheet has a PNL_NET column to receive
    // the computed amount. The template's id is part of the column's id, which keeps the two
    // sheets' columns apart.
    for (const char* type : {"TICKER", "ENTRY_DATETIME", "ENTRY_PRICE", "EXIT_PRICE", "QUANTITY", "DIRECTION",
                             "PNL_NET"}) {
      conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
                 "created_at, updated_at) VALUES (?, ?, ?, ?, 'text', ?, 0, 0)",
                 tpl + type, tpl, std::string(type), std::string(type), order++);
    }
    // Called directly because the run helper takes no zone. The zone's name is passed twice, first
    // as the sheet and then as the zone.
    EXPECT_EQ(TradovateCsvImporter(*db).run(file, {}, z.zone, z.zone, "u1").imported, 4);
    // The net is points times the contract's value per point: 3.25 * 50 = 162.5 and 3.75 * 50 =
    // 187.5 for ES, 10 * 20 = 200 for NQ, 0.36 * 1000 = 360 for CL. It does not depend on the
    // zone.
    const double net = expectCells(stored(z.zone), {"ENTRY_DATETIME", "PNL_NET"},
                                   {{z.entries[0], "162.5"},
                                    {z.entries[1], "187.5"},
                                    {z.entries[2], "200.0"},
                                    {z.entries[3], "360.0"}});
    // 162.5 + 187.5 + 200 + 360.
    EXPECT_NEAR(net, 910.0, 0.001);
  }
}

TEST_F(TradovateCsvImporterTest, ValidateAndExtraction) {
  const std::string header = "orderId,B/S,Product,avgPrice,filledQty,Fill Time,Status\n";
  EXPECT_TRUE(TradovateCsvImporter::validate(readStatementFixture("tradovate_orders.csv")));
  // Semicolons, other letter case, blanks around names and an additional column are all accepted.
  EXPECT_TRUE(TradovateCsvImporter::validate(" ORDERID ; b/s ;product;AVGPRICE;filledqty;fill time;status;x"));
  // Status is required, since without it filled orders could not be told from the others.
  EXPECT_FALSE(TradovateCsvImporter::validate("orderId,B/S,Product,avgPrice,filledQty,Fill Time\n1,Buy"));
  EXPECT_FALSE(TradovateCsvImporter::validate(""));

  struct Case {
    const char* name;
    std::string rows;
    size_t executions;
  };
  // The last field counts executions and not trades, so one side is enough. A field has to be
  // readable as a whole: 12abc is not taken as 12. A damaged row is dropped alone and the rows
  // before it are kept. A missing order id does not drop the row.
  const Case cases[] = {
      {"kept", "1,Buy,ES,1,1,1/5/2024 9:30:00,Filled\n", 1},
      {"status in any case", "1,Buy,ES,1,1,1/5/2024 9:30:00,FILLED\n2,Buy,ES,1,1,1/5/2024 9:30:00,filled\n", 2},
      {"canceled and working with a fill", "1,Buy,ES,1,1,1/5/2024 9:30:00,Canceled\n2,Buy,ES,1,1,1/5/2024 9:30:00,Working\n", 0},
      {"empty side", "1,,ES,1,1,1/5/2024 9:30:00,Filled\n", 0},
      {"empty product", "1,Buy,,1,1,1/5/2024 9:30:00,Filled\n", 0},
      {"price not a number", "1,Buy,ES,abc,1,1/5/2024 9:30:00,Filled\n2,Buy,ES,12abc,1,1/5/2024 9:30:00,Filled\n", 0},
      {"zero and negative quantity", "1,Buy,ES,1,0,1/5/2024 9:30:00,Filled\n2,Buy,ES,1,-1,1/5/2024 9:30:00,Filled\n", 0},
      {"12-hour time", "1,Buy,ES,1,1,1/5/2024 9:30:00 AM,Filled\n", 0},
      {"short row", "1,Buy,ES,1,1\n", 0},
      {"cut mid-row", "1,Buy,ES,1,1,1/5/2024 9:30:00,Filled\n2,Sell,ES,1", 1},
      // The reader takes a quote that never closes as a plain character: product "ES.
      {"cut mid-quote", "1,Buy,ES,1,1,1/5/2024 9:30:00,Filled\n2,Sell,\"ES,1,1,1/5/2024 9:31:00,Filled\n", 2},
      {"no id", ",Buy,ES,1,1,1/5/2024 9:30:00,Filled\n", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TradovateCsvImporter::extractExecutions(header + c.rows).size(), c.executions) << c.name;
  }
  // Hour 25 is not refused but carried into the next day, here from 31 December to 01:00 on 1
  // January 2025. No zone is given, so the time is read as UTC.
  const auto one = TradovateCsvImporter::extractExecutions(header + ",Buy,ES,4512.5,2,12/31/2024 25:00:00,Filled\n");
  ASSERT_EQ(one.size(), 1u);
  // An empty order id stays empty; no id is made up from the row's position.
  EXPECT_EQ(one[0].externalId, std::nullopt);
  EXPECT_EQ(isoUtcMs(one[0].time), "2025-01-01T01:00:00.000Z");
  EXPECT_EQ(one[0].price, 4512.5);
  // A header that names a column twice reads the first one.
  const auto doubled =
      TradovateCsvImporter::extractExecutions("orderId,B/S,Product,Product,avgPrice,filledQty,Fill Time,Status\n"
                                              "1,Buy,ES,NQ,1,1,1/5/2024 9:30:00,Filled\n");
  ASSERT_EQ(doubled.size(), 1u);
  EXPECT_EQ(doubled[0].symbol, "ES");
}

TEST_F(TradovateCsvImporterTest, FilesWithoutAClosedRoundTripFail) {
  const std::string header = "orderId,B/S,Product,avgPrice,filledQty,Fill Time,Status\n";
  // The third file has no Status column, so its orders do not count as filled. ESZ4 and ESH5 are
  // different contracts and do not pair, and two buys close nothing. The binary text is given its
  // length because a string built from a plain literal would end at the first zero byte.
  const std::string cases[] = {
      "",
      header,
      "orderId,B/S,Product,avgPrice,filledQty,Fill Time\n1,Buy,ES,1,1,1/5/2024 9:30:00\n2,Sell,ES,1,1,1/5/2024 9:31:00\n",
      header + "1,Buy,ESZ4,1,1,1/5/2024 9:30:00,Filled\n2,Sell,ESH5,1,1,1/5/2024 9:31:00,Filled\n",
      header + "1,Buy,ES,1,1,1/5/2024 9:30:00,Filled\n2,Buy,ES,1,1,1/5/2024 9:31:00,Filled\n",
      std::string("\x00\x01\x02\xFF\xFE binary \x00\n\x89PNG", 20),
      "orderId,B/S,Product\n\xE9t\xE9,Buy,\xC9S\n",  // Latin-1 bytes
  };
  for (const std::string& content : cases) EXPECT_EQ(runError(content), kNoTradovateTrades) << content;
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(liveColumns("s1"), 0);  // no run wrote a column
}

TEST_F(TradovateCsvImporterTest, ADatabaseErrorFailsOnlyItsTrade) {
  // Makes the database refuse the NQH4 trade, whose ticker is part of the stored data, and lets
  // the two ES trades through.
  conn().execute(
      "CREATE TRIGGER boom BEFORE INSERT ON trades WHEN NEW.data LIKE '%NQH4%' "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  const ImportResult r = run(readStatementFixture("tradovate_orders.csv"));
  EXPECT_EQ(r.imported, 2);
  EXPECT_EQ(r.failed, 1);
  ASSERT_EQ(r.errors.size(), 1u);
  // The place of the round trip among the trades, counted from 1; NQH4 is the third.
  EXPECT_EQ(r.errors[0].rowNumber, 3);
  EXPECT_NE(r.errors[0].message.find("injected failure"), std::string::npos);
  EXPECT_EQ(r.errors[0].context, (Json{{"symbol", "NQH4"}, {"qty", 1.0}}));
  // Nothing of the failed trade: no fills, no outbox entries.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 2);
  // Two fills for each of the two stored trades.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 4);
  // Two trades and four fills.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table IN ('trades', 'trade_fills')"), 6);
}

TEST_F(TradovateCsvImporterTest, RepeatedRoundTripsAndDisplayLine) {
  // The same two orders twice without ids: the second copy meets the first by fingerprint.
  const std::string file =
      "orderId,B/S,Product,avgPrice,filledQty,Fill Time,Status\n"
      ",Buy,ES,4512.25,1,1/5/2024 9:30:00,Filled\n,Sell,ES,4513,1,1/5/2024 9:31:00,Filled\n"
      ",Buy,ES,4512.25,1,1/5/2024 9:30:00,Filled\n,Sell,ES,4513,1,1/5/2024 9:31:00,Filled\n";
  const ImportResult r = run(file);
  EXPECT_EQ(r.total, 2);
  // The second round trip meets the first within the same run, so a trade is also compared with
  // those stored moments before.
  EXPECT_EQ(r.imported, 1);
  ASSERT_EQ(r.duplicateCandidates.size(), 1u);
  const auto& candidate = r.duplicateCandidates[0];
  // The number is the trade's place in the run, counted from 0, and not the candidate's: this is
  // the first candidate but the second trade.
  EXPECT_EQ(candidate.key, "tv_1");
  EXPECT_EQ(candidate.externalId, std::nullopt);
  EXPECT_EQ(candidate.displayLine, "01/05 09:30 \u00B7 ES \u00B7 Long \u00B7 1.00 \u00B7 4512.25\u21924513.00");
  // The candidate carries its entry and exit fills, although it was not imported.
  EXPECT_EQ(candidate.fills.size(), 2u);
  // Without order ids the stored trade has no external id either, which leaves the fingerprint as
  // the match.
  EXPECT_EQ(stored()[0].externalId, std::nullopt);
}

}  // namespace
}  // namespace vp::import_tests
