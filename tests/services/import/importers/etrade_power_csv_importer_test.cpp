/*
 * Tests the import of E*TRADE Power orders from both ends. One test imports a fixture into the
 * database, compares every stored trade with a table, then imports the same text into the same
 * sheet to see that nothing is added. The other calls the importer's static functions with short
 * literal texts, so that each accepted or refused form stands by itself. It ends with a run in
 * which no position closes, which has to throw and leave the sheet's columns as they were.
 */
#include "services/import/importers/etrade_power_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class EtradePowerCsvImporterTest : public StatementImportTest {
 protected:
  // Each call builds a new importer over the fixture's database, so a second run can know of the
  // first only through what was stored.
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return EtradePowerCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(EtradePowerCsvImporterTest, StockAndOptionOrders) {
  const std::string content = readStatementFixture("etrade_power_orders.csv");
  ASSERT_TRUE(EtradePowerCsvImporter::validate(content));
  // Listed in the order in which stored() returns the trades, since the loop below pairs the two
  // by index. The external ID joins the opening and closing executions; one without an ID is named
  // by its row, as where 701 is closed by row16.
  const struct {
    const char *ticker, *direction, *qty, *entry, *entryPrice, *exitPrice, *externalId;
  } expected[] = {
      {"SPY 24-01-05 150.5C", "Long", "1", "2024-01-02T09:30:15.000Z", "2", "2.5", "etrade:etrade:501-etrade:502"},
      {"TSLA 24-03-15 180P", "Long", "2", "2024-03-01T09:30:15.000Z", "5.1", "6", "etrade:etrade:101-etrade:205"},
      {"AAPL", "Long", "100", "2024-03-01T00:00:00.000Z", "170", "171.5", "etrade:etrade:301-etrade:302"},
      {"NVDA", "Short", "10", "2024-03-04T09:30:00.000Z", "500", "490", "etrade:etrade:601-etrade:602"},
      // An option description with an unknown month is a plain order of the Symbol.
      {"QQQ", "Long", "5", "2024-03-05T09:30:00.000Z", "400", "401", "etrade:etrade:701-etrade:row16"},
      // Two fills under one ID: both are imported, told apart by their fingerprints.
      {"GOOG", "Long", "5", "2024-03-06T09:30:00.000Z", "140", "145", "etrade:etrade:801-etrade:802"},
      {"GOOG", "Long", "5", "2024-03-06T09:31:00.000Z", "141", "145", "etrade:etrade:801-etrade:802"},
  };
  const ImportResult r = run(content);
  EXPECT_EQ(r.imported, 7);
  const auto trades = stored();
  // This has to stop the test on a mismatch: with more trades than expected, the loop would read
  // past the end of the table.
  ASSERT_EQ(trades.size(), 7u);
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
    EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
    // No commission cell is stored at all, which is not the same as a stored zero.
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), std::nullopt);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "E*TRADE Power Orders");
  }
  const ImportResult again = run(content);
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 7);
  // Candidate keys count from 0, so the seventh duplicate carries the number 6.
  EXPECT_EQ(again.duplicateCandidates[6].key, "etrade_6");
}

TEST_F(EtradePowerCsvImporterTest, DescriptionsFillsAndTimes) {
  // The month needs exactly three letters and the year two digits, so Sept and 2024 give nullopt.
  // The verb keeps its case, and text after Call or Put is ignored: "dec-1-25 10 call on close" of
  // X becomes "X 25-12-01 10C", with the year first and the day padded.
  const struct {
    const char *text, *underlying;
    std::optional<EtradePowerDescription> parsed;
  } descriptions[] = {
      {"Buy 2 Mar-15-24 180 Puts", "TSLA", EtradePowerDescription{"Buy", 2, "TSLA 24-03-15 180P"}},
      {"BUY 1 Jan-5-24 150.5 Call", "SPY", EtradePowerDescription{"BUY", 1, "SPY 24-01-05 150.5C"}},
      {"  sell 3 dec-1-25 10 call on close", "X", EtradePowerDescription{"sell", 3, "X 25-12-01 10C"}},
      {"Buy 1 Foo-19-24 150 Call", "QQQ", std::nullopt},
      {"Buy 1 Sept-19-24 150 Call", "QQQ", std::nullopt},
      {"Buy 1 Jan-19-2024 150 Call", "QQQ", std::nullopt},
      {"Buy 100 AAPL", "AAPL", std::nullopt},
      {"Buyer 1 Jan-19-24 150 Call", "QQQ", std::nullopt},
  };
  for (const auto& d : descriptions)
    EXPECT_EQ(EtradePowerCsvImporter::parseDescription(d.text, d.underlying), d.parsed) << d.text;

  // The clock time is kept as written and labelled UTC. 12 AM becomes hour 0 and 12 PM stays 12. A
  // day beyond its month rolls over, so April 31 is read as May 1. The comma and the AM or PM are
  // required.
  const struct {
    const char* text;
    std::optional<std::string> iso;
  } times[] = {
      {"01/05/2024, 09:30:15 AM", "2024-01-05T09:30:15.000Z"},
      {"1/5/2024, 9:30:15 am", "2024-01-05T09:30:15.000Z"},
      {"1/5/2024, 12:00:00 AM", "2024-01-05T00:00:00.000Z"},
      {"1/5/2024, 12:00:00 PM", "2024-01-05T12:00:00.000Z"},
      {"4/31/2024, 1:00:00PM", "2024-05-01T13:00:00.000Z"},
      {"01/05/2024 09:30:15 AM", std::nullopt},
      {"01/05/2024, 09:30:15", std::nullopt},
  };
  for (const auto& t : times) {
    const auto at = EtradePowerCsvImporter::parseDateTime(t.text);
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, t.iso) << t.text;
  }

  const std::string title = "Orders\nSymbol,Status,Fill,Description,Time,ID\n";
  // The header has to stand below a title line. On the first line it is refused even with a data
  // row under it, while title and header alone pass.
  EXPECT_FALSE(EtradePowerCsvImporter::validate("Symbol,Status,Fill,Description,Time,ID\n"
                                                "AAPL,Filled,1 @ 1,Buy 1 AAPL,\"1/5/2024, 9:30:15 AM\",1\n"));
  EXPECT_TRUE(EtradePowerCsvImporter::validate(title));
  // A price of 0 is kept but a quantity of 0 drops the row, as do a thousands comma and a dollar
  // sign in the fill.
  const struct {
    const char* row;
    std::optional<std::string> side;  // nullopt: dropped
    double qty = 0, price = 0;
  } rows[] = {
      {"AAPL,Filled,100 @ 12.34,Buy 100 AAPL,\"1/5/2024, 9:30:15 AM\",", "Buy", 100, 12.34},
      {"AAPL,filled,100@12.34,SELL SHORT 100 AAPL,\"1/5/2024, 9:30:15 AM\",", "Sell", 100, 12.34},
      {"AAPL,Filled,100 @ 0,Buy to Cover 100 AAPL,\"1/5/2024, 9:30:15 AM\",", "Buy", 100, 0},
      {"AAPL,Filled,\"1,000 @ 12.34\",Buy 100 AAPL,\"1/5/2024, 9:30:15 AM\",", std::nullopt},
      {"AAPL,Filled,100 @ $12.34,Buy 100 AAPL,\"1/5/2024, 9:30:15 AM\",", std::nullopt},
      {"AAPL,Filled,0 @ 12.34,Buy 100 AAPL,\"1/5/2024, 9:30:15 AM\",", std::nullopt},
      {"AAPL,Filled,,Buy 100 AAPL,\"1/5/2024, 9:30:15 AM\",", std::nullopt},
      {"AAPL,Filled,100 @ 12.34,Sold 100 AAPL,\"1/5/2024, 9:30:15 AM\",", std::nullopt},
      {"AAPL,Partially Filled,100 @ 12.34,Buy 100 AAPL,\"1/5/2024, 9:30:15 AM\",", std::nullopt},
      {",Filled,100 @ 12.34,Buy 100 AAPL,\"1/5/2024, 9:30:15 AM\",", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    const auto ex = EtradePowerCsvImporter::extractExecutions(title + r.row + "\n");
    ASSERT_EQ(ex.size(), r.side ? 1u : 0u);
    if (!r.side) continue;
    EXPECT_EQ(ex[0].side, *r.side);
    EXPECT_EQ(ex[0].quantity, r.qty);
    EXPECT_EQ(ex[0].price, r.price);
    EXPECT_EQ(ex[0].externalId, "etrade:row3");
    EXPECT_TRUE(ex[0].positionalId);
  }
  // Without an ID column the reader copes; validate refuses the file.
  const std::string noIds = "Orders\nSymbol,Status,Fill,Description,Time\n"
                            "AAPL,Filled,1 @ 1,Buy 1 AAPL,\"1/5/2024, 9:30:15 AM\"\n";
  EXPECT_FALSE(EtradePowerCsvImporter::validate(noIds));
  EXPECT_EQ(EtradePowerCsvImporter::extractExecutions(noIds).size(), 1u);

  // A template with columns gains none; fills on one side end with the no-trades message.
  addColumn("ticker", "TICKER", 0);
  try {
    run(title + "AAPL,Filled,100 @ 12.34,Buy 100 AAPL,\"1/5/2024, 9:30:15 AM\",1\n"
                "AAPL,Filled,100 @ 12.34,Buy 100 AAPL,\"1/5/2024, 9:31:15 AM\",2\n");
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    // Position 0 makes this a prefix test, so the rest of the message may change freely.
    EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed trades found in the E*TRADE CSV.", 0), 0u);
  }
  EXPECT_EQ(liveColumns("s1"), 1);
}

}  // namespace
}  // namespace vp::import_tests
