/*
 * Feeds Sierra Chart activity logs to their importer and checks each stage: recognising a log,
 * reading its rows into executions, pairing those into round trips and storing the trades. Tests
 * of a whole import go through run and then read the database back, either cell by cell or as row
 * counts. Tests of rows, times and display text call the importer's static functions directly and
 * store nothing. Expected times are in UTC, which the base fixture also sets as the local zone.
 */
#include "services/import/importers/sierra_chart_txt_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// The closing newline lets a test append rows directly. Those rows must keep this column order
// with a tab between cells.
const std::string kSierraChartTxtHeader = "ActivityType\tDateTime\tSymbol\tBuySell\tFillPrice\tFilledQuantity\tInternalOrderID\n";

class SierraChartTxtImporterTest : public StatementImportTest {
 protected:
  // Each call builds a new importer over the fixture's database, so two runs share stored rows but
  // no importer object. A sheet other than the default has to be created with makeSheet first.
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return SierraChartTxtImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(SierraChartTxtImporterTest, FillRowsBecomeFifoRoundTripsOnTheRoot) {
  struct Expected {
    const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *exitPrice, *holding, *externalId;
  };
  // Only the Fills rows count; ESZ4.CME and ESH5 are both ES; 1,000 is 1000.
  const Expected expected[] = {
      {"ES", "Long", "1", "2024-03-05T14:30:00.500Z", "2024-03-05T14:35:10.123Z", "5120.25", "5123.5", "5m 9s",
       "sierra:sierra:101-sierra:102"},
      {"ES", "Long", "1", "2024-03-05T14:30:00.500Z", "2024-03-05T14:40:00.000Z", "5120.25", "5124", "9m 59s",
       "sierra:sierra:101-sierra:103"},
      {"MES", "Short", "1000", "2024-03-05T15:00:00.000Z", "2024-03-05T15:10:00.000Z", "5130.5", "5123.25", "10m",
       "sierra:sierra:row10-sierra:row12"},
  };
  // The hand-written log and the same rows re-written with the excel-tab dialect.
  for (const char* file : {"sierra_trade_activity.txt", "sierra_trade_activity_excel_tab.txt"}) {
    SCOPED_TRACE(file);
    // With a sheet of its own, the second file cannot meet the first file's trades there, so both
    // passes must import all three.
    const std::string sheet = std::string("sheet_") + file;
    makeSheet(sheet);
    const ImportResult r = run(readStatementFixture(file), sheet);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.imported, 3);
    // makeSheet leaves the template empty, so the import itself must have added these nine
    // columns.
    EXPECT_EQ(liveColumns(sheet), 9);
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
      // Part seconds are dropped, not rounded: 14:30:00.500 to 14:35:10.123 is 309.623 s and reads
      // 5m 9s, and 599.5 s reads 9m 59s. Zero seconds are left out, so 600 s is 10m.
      EXPECT_EQ(storedCell(t, "HOLDING_TIME"), e.holding);
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), std::nullopt);  // the log has none
      // The id joins a prefix, the opening execution's id and the closing one's; these start with
      // "sierra:" themselves, hence the doubling. Fill 101 opens both ES trades, so it leaves two
      // fill rows per file, four over both files, as counted at the end.
      EXPECT_EQ(t.externalId, e.externalId);
      EXPECT_EQ(t.sourceLabel, "Sierra Chart Fills");
      EXPECT_EQ(t.fills, 2);
    }
    // The two instants are 15:00 and 15:10 UTC on 2024-03-05 in milliseconds. The fingerprint is
    // recomputed from parsed values, so "MES" and 1000.0 must match what the import derived, not
    // the text of the log.
    EXPECT_EQ(trades[2].fingerprint,
              FingerprintService::computeStrict("MES", "Short", 1'709'650'800'000, 5130.5, 1'709'651'400'000, 5123.25,
                                                std::nullopt, 1000.0));
  }
  // Each fill row keeps its execution's id before "#".
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE external_id LIKE 'sierra:101#%'"), 4);
}

TEST_F(SierraChartTxtImporterTest, ValidateAndRowReading) {
  EXPECT_TRUE(SierraChartTxtImporter::validate(readStatementFixture("sierra_trade_activity.txt")));
  // A header without rows is enough, so recognition rests on the columns and says nothing about
  // whether trades follow.
  EXPECT_TRUE(SierraChartTxtImporter::validate(kSierraChartTxtHeader));
  EXPECT_FALSE(SierraChartTxtImporter::validate(
      "ActivityType\tDateTime\tSymbol\tBuySell\tFillPrice\tFilledQuantity\n"));  // no InternalOrderID
  EXPECT_FALSE(SierraChartTxtImporter::validate(""));

  struct Case {
    const char* name;
    std::string row;
    std::optional<std::string> symbol;  // none: the row is skipped
    double qty = 1, price = 1;
  };
  // Activity type and side are matched without regard to case. A contract is cut to its root:
  // MESM25.CME loses the exchange, then M25, and gives MES, while CL has nothing to cut. Thousands
  // separators are accepted in both numbers, but a currency sign makes the row unreadable.
  const Case cases[] = {
      {"fills", "Fills\t2024-03-05 14:30:00\tESZ4\tBuy\t5120\t1\t7\n", "ES", 1, 5120},
      {"orders", "Orders\t2024-03-05 14:30:00\tESZ4\tBuy\t5120\t1\t7\n", std::nullopt},
      {"side in capitals", "fills\t2024-03-05 14:30:00\tCL\tSELL\t70\t1\t7\n", "CL", 1, 70},
      {"other side", "Fills\t2024-03-05 14:30:00\tES\tB\t5120\t1\t7\n", std::nullopt},
      {"thousands", "Fills\t2024-03-05 14:30:00\tES\tBuy\t5,120.5\t1,000\t7\n", "ES", 1000, 5120.5},
      {"zero price", "Fills\t2024-03-05 14:30:00\tES\tBuy\t0\t1\t7\n", std::nullopt},
      {"zero quantity", "Fills\t2024-03-05 14:30:00\tES\tBuy\t1\t0\t7\n", std::nullopt},
      {"price not a number", "Fills\t2024-03-05 14:30:00\tES\tBuy\t$1\t1\t7\n", std::nullopt},
      {"ISO T", "Fills\t2024-03-05T14:30:00\tES\tBuy\t1\t1\t7\n", std::nullopt},
      {"one-digit month", "Fills\t2024-3-5 14:30:00\tES\tBuy\t1\t1\t7\n", std::nullopt},
      {"empty symbol", "Fills\t2024-03-05 14:30:00\t \tBuy\t1\t1\t7\n", std::nullopt},
      {"leading point kept", "Fills\t2024-03-05 14:30:00\t.ESZ4\tBuy\t1\t1\t7\n", ".ESZ4"},
      {"exchange cut", "Fills\t2024-03-05 14:30:00\tMESM25.CME\tBuy\t1\t1\t7\n", "MES"},
      {"short row", "Fills\t2024-03-05 14:30:00\tES\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ex = SierraChartTxtImporter::extractExecutions(kSierraChartTxtHeader + c.row);
    // One row goes in, so one execution or none comes out. ASSERT ends the test here, before ex[0]
    // could read an empty vector.
    ASSERT_EQ(ex.size(), c.symbol ? 1u : 0u);
    if (!c.symbol) continue;
    EXPECT_EQ(ex[0].symbol, *c.symbol);
    EXPECT_EQ(ex[0].quantity, c.qty);
    EXPECT_EQ(ex[0].price, c.price);
    EXPECT_EQ(ex[0].externalId, "sierra:7");
    // The id came from the InternalOrderID cell, so it is not marked as tied to the row's place.
    EXPECT_FALSE(ex[0].positionalId);
    EXPECT_EQ(ex[0].commission, 0);
  }
  // Without an order id the record number stands in, and it says nothing across files.
  const auto rowId = SierraChartTxtImporter::extractExecutions(kSierraChartTxtHeader + "\n\nFills\t2024-03-05 14:30:00\tES\tBuy\t1\t1\t\n");
  ASSERT_EQ(rowId.size(), 1u);
  // Blank lines are not counted: the fill stands on the fourth line of the text, but the header is
  // record 1 and the fill record 2.
  EXPECT_EQ(rowId[0].externalId, "sierra:row2");
  EXPECT_TRUE(rowId[0].positionalId);
  // A header without a column needed to read gives nothing.
  EXPECT_TRUE(SierraChartTxtImporter::extractExecutions("ActivityType\tDateTime\tSymbol\tBuySell\tFillPrice\n"
                                                        "Fills\t2024-03-05 14:30:00\tES\tBuy\t1\n")
                  .empty());

  struct Time {
    const char* text;
    std::optional<std::string> iso;
  };
  // Digits after the point are read by place, so .5 is 500 ms and .05 is 50 ms; digits past the
  // third are cut off. Any run of spaces or tabs may part date and time. In the leap year 2024, 30
  // February is 1 March, and hour 24 moves it on to 2 March.
  const Time times[] = {
      {"2024-03-05  14:30:00.5", "2024-03-05T14:30:00.500Z"},
      {"2024-03-05 14:30:00.1234567", "2024-03-05T14:30:00.123Z"},  // kept to the millisecond
      {" 2024-03-05 \t 14:30:00.05 ", "2024-03-05T14:30:00.050Z"},
      {"2024-02-30 24:00:00", "2024-03-02T00:00:00.000Z"},  // rolls over
      {"2024-03-05 14:30:00.", std::nullopt},
      {"2024-03-05 14:30", std::nullopt},
      {"2024-03-05 14:30:00 PM", std::nullopt},
      {"2024-03-05 14:30:00Z", std::nullopt},
  };
  for (const Time& t : times) {
    const auto ms = SierraChartTxtImporter::parseDateTime(t.text);
    EXPECT_EQ(ms ? std::optional<std::string>(isoUtcMs(*ms)) : std::nullopt, t.iso) << t.text;
  }
}

TEST_F(SierraChartTxtImporterTest, LogsWithoutAClosedRoundTripFail) {
  const std::string kNoTrades =
      "Bad state: No closed trades found in the Sierra Chart export. Make sure ActivityType=Fills is selected and the "
      "date range covers both opening and closing fills.";
  const std::string cases[] = {
      // Orders only.
      kSierraChartTxtHeader + "Orders\t2024-03-05 14:30:00\tES\tBuy\t1\t1\t1\nOrders\t2024-03-05 14:31:00\tES\tSell\t1\t1\t2\n",
      // One side only.
      kSierraChartTxtHeader + "Fills\t2024-03-05 14:30:00\tES\tBuy\t1\t1\t1\nFills\t2024-03-05 14:31:00\tES\tBuy\t1\t1\t2\n",
      // Two roots never close each other.
      kSierraChartTxtHeader + "Fills\t2024-03-05 14:30:00\tESZ4\tBuy\t1\t1\t1\nFills\t2024-03-05 14:31:00\tNQZ4\tSell\t1\t1\t2\n",
  };
  // A run that returns reaches ADD_FAILURE. An exception of another type is not caught here and
  // fails the test as well.
  for (const std::string& content : cases) {
    try {
      run(content);
      ADD_FAILURE() << "no error: " << content;
    } catch (const BadStateError& e) {
      EXPECT_EQ(e.what(), kNoTrades);
    }
  }
  // All three logs went to the same sheet, so one count after the loop shows that no failed run
  // left a trade behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

TEST_F(SierraChartTxtImporterTest, DisplayLine) {
  PairedTrade t;
  t.symbol = "ES";
  t.direction = "Short";
  t.quantity = 1;
  t.entryTime = 1'709'649'000'000;  // 2024-03-05 14:30 UTC
  t.avgEntryPrice = 5130.5;
  t.avgExitPrice = 5123.25;
  EXPECT_EQ(SierraChartTxtImporter::displayLine(t),
            "03/05 14:30 \u00B7 ES \u00B7 Short \u00B7 1 \u00B7 5130.5\u21925123.25");
}

}  // namespace
}  // namespace vp::import_tests
