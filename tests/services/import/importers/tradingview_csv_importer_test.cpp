/*
 * Checks how TradingView order histories become trades, from the reading of symbols, asset classes
 * and zone times up to the stored cells. Filled orders are read as executions, grouped into cycles
 * that run from a flat position back to flat, and written to a sheet. The fixture class runs whole
 * files against the database, while TradingViewRulesTest calls the static rules without one.
 * Several tests build on trades stored by an earlier run in the same test, so their steps cannot
 * be reordered.
 */
#include "services/import/importers/tradingview_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/importers/ibkr_flex_csv_importer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/reading/import_file_decoder.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

const std::string kTradingviewCsvHeader = "Symbol,Side,Qty,Fill Price,Status,Commission,Closing Time,Order ID\n";

class TradingViewImportTest : public StatementImportTest {
 protected:
  // The zone comes before the sheet here, but after it in the importer's own call. Both are
  // strings, so swapped arguments would still compile. An empty zone means that times are read as
  // UTC.
  ImportResult run(const std::string& content, const std::string& zone = "", const std::string& sheet = "s1") {
    return TradingViewCsvImporter(*db).run(content, {}, sheet, zone, "u1");
  }
  std::string runError(const std::string& content) {
    try {
      run(content);
    } catch (const BadStateError& e) {
      return e.what();
    }
    // Returned when the import succeeds. It matches no expected message, so a file that should
    // fail but does not is noticed. Exceptions of other types are not caught here and fail the
    // test.
    return "no error";
  }
};

TEST_F(TradingViewImportTest, OrderHistoryBecomesPositionCyclesWithTheirClassAndMultiplier) {
  // An empty assetClass or multiplier means that the trade must have no such cell, as with the
  // stocks' multiplier. Gross includes the multiplier and net takes off the commissions: the AAPL
  // option goes from 3.5 to 4, which is 0.5 * 1 * 100 = 50, and 50 - 1.3 = 48.7.
  struct Expected {
    const char *ticker, *direction, *qty, *entry, *commissions, *gross, *net;
    std::optional<std::string> assetClass, multiplier;
    const char* externalId;
  };
  // The second strike on AAPL never closes and pairs with nothing; the cancelled F buy
  // is left out.
  const Expected expected[] = {
      {"ES", "Long", "2", "2024-01-15T14:30:00.000Z", "4.5", "1000", "995.5", "Futures", "50", "tv:tv:1001-tv:1005"},
      {"ZM", "Long", "10", "2024-01-15T14:31:00.000Z", "0", "10", "10", "Stocks", std::nullopt,
       "tv:tv:1002-tv:1003"},
      {"AAPL", "Long", "1", "2024-01-15T15:05:00.000Z", "1.3", "50", "48.7", "Options", "100",
       "tv:tv:1006-tv:1009"},
      {"AAPL", "Long", "5", "2024-01-15T15:10:00.000Z", "0", "5", "5", "Stocks", std::nullopt,
       "tv:tv:1007-tv:1010"},
      {"F", "Short", "100", "2024-01-15T16:00:00.000Z", "0", "100", "100", "Stocks", std::nullopt,
       "tv:tv:1011-tv:1012"},
  };
  const std::string file = readStatementFixture("tradingview_order_history.csv");
  EXPECT_TRUE(TradingViewCsvImporter::validate(file));
  std::vector<std::string> labels;
  // Calls the importer directly because the run helper passes no progress callback. The labels are
  // collected in the order in which they are reported.
  const ImportResult r = TradingViewCsvImporter(*db).run(
      file, [&](int, int, const std::string& label) { labels.push_back(label); }, "s1", "America/New_York", "u1");
  EXPECT_EQ(r.imported, 5);
  EXPECT_EQ(r.accountId, std::nullopt);
  // Guards labels[0] and labels[1]. Later labels may follow and are not checked.
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], "Parsing TradingView orders\u2026");
  EXPECT_EQ(labels[1], "Grouping fills by position cycle\u2026");
  // The sheet starts without columns, so this counts what the import created.
  EXPECT_EQ(liveColumns("s1"), 25);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commissions);
    EXPECT_EQ(storedCell(t, "PNL_GROSS"), e.gross);
    EXPECT_EQ(storedCell(t, "PNL_NET"), e.net);
    EXPECT_EQ(storedCell(t, "ASSET_CLASS"), e.assetClass);
    EXPECT_EQ(storedCell(t, "MULTIPLIER"), e.multiplier);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "TradingView Orders");
    EXPECT_EQ(t.fills, 2);
  }
  // The option's fingerprint is its contract's, without a gross.
  EXPECT_EQ(trades[2].fingerprint, FingerprintService::computeStrict("AAPL240119C190", "Long", 1'705'331'100'000,
                                                                     3.5, 1'705'332'000'000, 4.0, std::nullopt, 1.0));

  // The zone is given again so that entry times, and with them the display lines, come out as in
  // the first run.
  const ImportResult again = run(file, "America/New_York");
  EXPECT_EQ(again.imported, 0);
  ASSERT_EQ(again.duplicateCandidates.size(), 5u);
  EXPECT_EQ(again.duplicateCandidates[2].key, "tv_2");
  // Shows the underlying AAPL and not the option contract, with the entry time in UTC.
  EXPECT_EQ(again.duplicateCandidates[2].displayLine,
            "01/15 15:05 \u00B7 AAPL \u00B7 Long \u00B7 1 \u00B7 3.5\u21924");
}

TEST(TradingViewRulesTest, SymbolsAndAssetClasses) {
  // The part up to the colon is cut, as are a future's month and year and an option's date and
  // strike; crypto names keep their endings. The exchange can decide the class: ES1! has none by
  // itself but is Futures with CME_MINI. A plain AAPL counts as Stocks, yet SAP with the prefix
  // XETR stays without a class. EURUSD and ETHUSD differ just in their first currency, which makes
  // one Forex and the other Crypto Spot.
  const struct {
    const char* raw;
    const char* ticker;
    std::optional<std::string> assetClass;
  } cases[] = {
      {"CME_MINI:ES1!", "ES", "Futures"},
      {"ES1!", "ES", std::nullopt},
      {"CME:MESZ4", "MES", "Futures"},
      {"MESZ4", "MES", "Futures"},
      {"BINANCE:BTCUSDT.P", "BTCUSDT.P", "Crypto Futures"},
      {"BYBIT:BTCUSDH2025", "BTCUSDH2025", "Crypto Futures"},
      {"COINBASE:BTCUSD", "BTCUSD", "Crypto Spot"},
      {"BTCUSDT", "BTCUSDT", "Crypto Spot"},
      {"ETHUSD", "ETHUSD", "Crypto Spot"},
      {"ETHPERP", "ETHPERP", "Crypto Futures"},
      {"EURUSD", "EURUSD", "Forex"},
      {"FX:GBPJPY", "GBPJPY", "Forex"},
      {"AAPL", "AAPL", "Stocks"},
      {"aapl", "aapl", "Stocks"},
      {"XETR:SAP", "SAP", std::nullopt},
      {"OPRA:AAPL240119C190", "AAPL", "Options"},
      {"AAPL240119C190", "AAPL", "Options"},
      {"OPRA:AAPL240119P190.5", "AAPL", "Options"},
      {":AAPL", "AAPL", std::nullopt},
      {"BRK.B", "BRK.B", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(TradingViewCsvImporter::cleanSymbol(c.raw), c.ticker);
    // Takes the raw symbol, not the cleaned one. Cleaning turns AAPL240119C190 into AAPL, which
    // would then be classed as Stocks instead of Options.
    EXPECT_EQ(TradingViewCsvImporter::detectAssetClass(c.raw), c.assetClass);
  }
}

TEST(TradingViewRulesTest, TimesInTheChosenZone) {
  // New York is five hours behind UTC in January and four in July, so the same 09:30 gives 14:30
  // and 13:30. The values auto, empty and an unknown zone name all read as UTC. In the gap, 02:30
  // is taken with the winter offset and gives 07:30 UTC; in the overlap, 01:30 takes the summer
  // offset, 05:30 and not 06:30. Seconds and a blank between date and time are required.
  const struct {
    const char *text, *zone;
    std::optional<std::string> utc;
  } cases[] = {
      {"2024-01-15 09:30:00", "America/New_York", "2024-01-15T14:30:00.000Z"},
      {"2024-07-15 09:30:00", "America/New_York", "2024-07-15T13:30:00.000Z"},
      {"2024-1-5 9:30:00", "UTC", "2024-01-05T09:30:00.000Z"},
      {"2024-01-15 09:30:00", "auto", "2024-01-15T09:30:00.000Z"},
      {"2024-01-15 09:30:00", "", "2024-01-15T09:30:00.000Z"},
      {"2024-01-15 09:30:00", "Mars/Olympus", "2024-01-15T09:30:00.000Z"},
      {"2024-03-10 02:30:00", "America/New_York", "2024-03-10T07:30:00.000Z"},  // the gap: moved on an hour
      {"2024-11-03 01:30:00", "America/New_York", "2024-11-03T05:30:00.000Z"},  // the overlap: the earlier
      {"2024-01-15T09:30:00", "", std::nullopt},
      {"2024-01-15 09:30", "", std::nullopt},
      {"2024-01-15 09:30:00 PM", "", std::nullopt},
      {"2024-01-15 09:30:00.5", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.zone);
    const auto at = TradingViewCsvImporter::parseDateTimeIso(c.text, c.zone);
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, c.utc);
  }
}

TEST_F(TradingViewImportTest, RowsHeadersAndBadFiles) {
  // Avg fill price and Update time are accepted in place of Fill Price and Closing Time, and
  // Commission may be missing.
  EXPECT_TRUE(TradingViewCsvImporter::validate("symbol,SIDE,qty,Avg fill price,Status,Update time,Order ID\n"));
  // Without Order ID the file is not recognised, although run below still reads such a file.
  // Recognition is thus stricter than the import.
  EXPECT_FALSE(TradingViewCsvImporter::validate("Symbol,Side,Qty,Fill Price,Status,Closing Time\n"));
  EXPECT_FALSE(TradingViewCsvImporter::validate(""));

  // Without a commission or an order id column: COMMISSIONS 0, row ids marked positional.
  const ImportResult r = run("Status;Closing Time;Fill Price;Qty;Side;Symbol\n"
                             "Filled;2024-01-15 09:30:00;100;1,5;Buy;NYSE:IBM\n"
                             "FILLED;2024-01-15 09:31:00;100;5;buy;NYSE:IBM\n"
                             "Filled;2024-01-15 09:32:00;102;5;SELL;NYSE:IBM\n"
                             "Placed;2024-01-15 09:33:00;102;5;Sell;NYSE:IBM\n");
  // The first row is dropped because 1,5 is not read as a number; as a quantity it would have kept
  // the position open. The Placed row is not a fill. That leaves row3 and row4, 5 shares from 100
  // to 102, for a net of 10.
  EXPECT_EQ(r.imported, 1);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(storedCell(trades[0], "COMMISSIONS"), "0");
  EXPECT_EQ(storedCell(trades[0], "PNL_NET"), "10");
  EXPECT_EQ(trades[0].externalId, "tv:tv:row3-tv:row4");
  const auto read = TradingViewCsvImporter::extractExecutions(
      "Symbol,Side,Qty,Fill Price,Status,Closing Time\nA,Buy,1,1,Filled,2024-01-15 09:30:00\n", "");
  ASSERT_EQ(read.executions.size(), 1u);
  EXPECT_TRUE(read.executions[0].positionalId);

  // The header in another order reads the same executions.
  const std::string file = readStatementFixture("tradingview_order_history.csv");
  // Rebuilds the fixture with its columns turned around. The fields are joined without quotes, so
  // this works only while none of those used contains a comma.
  const std::string reordered = [&] {
    std::string out = "Order ID,Closing Time,Status,Commission,Fill Price,Qty,Side,Symbol\n";
    const CsvTable rows = readCsvRows(file);
    for (size_t i = 1; i < rows.size(); ++i) {
      const auto row = rows.rowVector(i);
      // The numbers are the positions in the fixture's own header, and their sequence has to
      // follow the header string above: 13 is Order ID, 12 is Closing Time. A change to the
      // fixture's columns needs a change here.
      out += row[13] + "," + row[12] + "," + row[7] + "," + row[8] + "," + row[6] + "," + row[3] + "," + row[1] +
             "," + row[0] + "\n";
    }
    return out;
  }();
  EXPECT_EQ(TradingViewCsvImporter::extractExecutions(reordered, "UTC").executions,
            TradingViewCsvImporter::extractExecutions(file, "UTC").executions);

  // Filled by a formula and not at random, so a failure can be repeated. The bytes run from 0 to
  // 250 and pass through the decoder before the import, as a binary file would.
  std::string noise(200'000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) % 251u);
  // None of these closes a position. The two buys point the same way; in the next three, a
  // cancelled order, a quantity of 0 and a time without seconds each remove one side of the pair.
  const std::string bad[] = {
      "",
      kTradingviewCsvHeader,
      kTradingviewCsvHeader + "AAPL,Buy,1,1,Filled,0,2024-01-15 09:30:00,1\nAAPL,Buy,1,1,Filled,0,2024-01-15 09:31:00,2\n",
      kTradingviewCsvHeader + "AAPL,Buy,1,1,Filled,0,2024-01-15 09:30:00,1\nAAPL,Sell,1,1,Cancelled,0,2024-01-15 09:31:00,2\n",
      kTradingviewCsvHeader + "AAPL,Buy,0,1,Filled,0,2024-01-15 09:30:00,1\nAAPL,Sell,1,1,Filled,0,2024-01-15 09:31:00,2\n",
      kTradingviewCsvHeader + "AAPL,Buy,1,1,Filled,0,2024-01-15 9:30,1\nAAPL,Sell,1,1,Filled,0,2024-01-15 09:31:00,2\n",
      decodeImportFile(noise),
  };
  for (const std::string& content : bad) {
    SCOPED_TRACE(content.substr(0, 60));
    // rfind with position 0 tests the beginning of the message; the rest of it is not compared.
    EXPECT_EQ(runError(content).rfind("Bad state: No closed trades found in the TradingView CSV.", 0), 0u);
  }
  // The IBM trade from the start of the test is still alone, so the failed runs stored nothing.
  EXPECT_EQ(stored().size(), 1u);
}

// The sell of 150 closes 100 long and opens 50 short, and its commission of 3 is split by quantity
// into 2 and 1. The long cycle pays 1.5 + 2 = 3.5, the short one 1 + 0.5 = 1.5, together the 5 in
// the file.
TEST_F(TradingViewImportTest, AReversingFillSharesItsCommissionBetweenBothCycles) {
  EXPECT_EQ(run(kTradingviewCsvHeader + "NYSE:F,Buy,100,10,Filled,1.5,2024-01-15 09:30:00,1\n"
                          "NYSE:F,Sell,150,11,Filled,3,2024-01-15 09:31:00,2\n"
                          "NYSE:F,Buy,50,10.5,Filled,0.5,2024-01-15 09:32:00,3\n")
                .imported,
            2);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 2u);
  // Order 2 appears in both trades. Its opening part gets the ending _flip, so the two sides of
  // the fill have different ids. Gross is 100 * (11 - 10) = 100 and 50 * (11 - 10.5) = 25.
  const struct {
    const char *direction, *qty, *commissions, *gross, *net, *externalId;
  } expected[] = {
      {"Long", "100", "3.5", "100", "96.5", "tv:tv:1-tv:2"},
      {"Short", "50", "1.5", "25", "23.5", "tv:tv:2_flip-tv:3"},
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(storedCell(trades[i], "DIRECTION"), expected[i].direction);
    EXPECT_EQ(storedCell(trades[i], "QUANTITY"), expected[i].qty);
    EXPECT_EQ(storedCell(trades[i], "COMMISSIONS"), expected[i].commissions);
    EXPECT_EQ(storedCell(trades[i], "PNL_GROSS"), expected[i].gross);
    EXPECT_EQ(storedCell(trades[i], "PNL_NET"), expected[i].net);
    EXPECT_EQ(trades[i].externalId, expected[i].externalId);
  }
}

}  // namespace
}  // namespace vp::import_tests
