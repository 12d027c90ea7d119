/*
 * Checks the import of an HTML trade history report, from recognising its text to the trades
 * stored for it. The static calls validate, extractPositions and inferAssetClass are tried on text
 * alone, while the Mt5Test cases run the whole import against the fixture's database and read the
 * result back with stored(), storedCell() and liveColumns(). Input is a fixture file or a report
 * that mt5Report() wraps around rows from mt5Row(). UTF-16 bytes have to go through
 * decodeImportFile first. Where a test imports one file twice, the second run relies on the trades
 * and columns the first one left.
 */
#include "services/import/importers/mt5_html_importer.h"

#include "domain/models/bad_state_error.h"
#include "forex_import_fixture.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/reading/import_file_decoder.h"

namespace vp::import_tests {
namespace {

// A positions row: the thirteen cells, plus a hidden one after the type as the platform
// writes it.
std::string mt5Row(const std::string& open, const std::string& id, const std::string& symbol,
                   const std::string& type, const std::string& volume, const std::string& close,
                   const std::string& commission, const std::string& swap, const std::string& profit) {
  // The empty string at index 4 only holds the place of the hidden cell, which the loop writes by
  // that index. The prices are fixed at 1.1 and 1.2, since no test built on these rows looks at
  // them.
  const std::vector<std::string> cells = {open, id, symbol, type, "", volume, "1.1", "", "", close, "1.2",
                                          commission, swap, profit};
  std::string row = "<tr align=right>";
  for (size_t i = 0; i < cells.size(); ++i) {
    row += i == 4 ? "<td class=\"hidden\" colspan=\"8\"></td>" : "<td>" + cells[i] + "</td>";
  }
  return row + "</tr>\n";
}

// The rows stand between the given heading and a Deals heading, so a test can change the heading
// alone and see whether the same rows are still found.
std::string mt5Report(const std::string& rows, const std::string& heading = "Positions") {
  return "<html><head><title>1: Test - Trade History Report</title></head><body><table>\n"
         "<tr><th colspan=3>Name:</th><th colspan=11>Test</th></tr>\n"
         "<tr align=center><th colspan=14><div><b>" +
         heading + "</b></div></th></tr>\n" + rows +
         "<tr align=center><th colspan=14><div><b>Deals</b></div></th></tr>\n</table></body></html>\n"
         "<!-- padding so that a tiny report still passes the length test of validate -->";
}

class Mt5Test : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1", const std::string& zone = "") {
    // A new importer object for each call: a second run has to recognise earlier trades from what
    // the database holds. The empty braces stand for no progress callback.
    return Mt5HtmlImporter(*db).run(content, {}, sheet, zone, "u1");
  }
};

TEST(Mt5HtmlImporterTest, Validate) {
  EXPECT_TRUE(Mt5HtmlImporter::validate(readForexFixture("mt5_trade_history.html")));
  EXPECT_FALSE(Mt5HtmlImporter::validate(readForexFixture("mt5_trade_history_utf16.html")));  // bytes, not text
  EXPECT_TRUE(Mt5HtmlImporter::validate(decodeImportFile(readForexFixture("mt5_trade_history_utf16.html"))));
  EXPECT_FALSE(Mt5HtmlImporter::validate(readForexFixture("mt4_detailed_statement.htm")));
  // Both marks are in the text, so length alone decides: padded with spaces to 199 bytes it is
  // refused, and one more space, 200 in all, lets it through.
  std::string short199 = "<title>trade history</title><b>Positions</b>";
  short199.resize(199, ' ');
  EXPECT_FALSE(Mt5HtmlImporter::validate(short199));
  EXPECT_TRUE(Mt5HtmlImporter::validate(short199 + " "));
}

TEST(Mt5HtmlImporterTest, ReadsThePositionsTableOnly) {
  const std::string utf8 = readForexFixture("mt5_trade_history.html");
  const auto positions = Mt5HtmlImporter::extractPositions(utf8, "");
  // 12 cells, 13 with one hidden, and a dashed date give nothing; Orders and Deals rows
  // are never read.
  std::vector<std::string> ids;
  for (const auto& p : positions) ids.push_back(p.positionId);
  EXPECT_EQ(ids, (std::vector<std::string>{"5001", "5002", "5003"}));
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(isoUtcMs(positions[0].openTime), "2024-01-15T10:30:00.000Z");
  EXPECT_EQ(positions[0].volume, 1.0);
  EXPECT_EQ(positions[0].commission, -0.5);
  EXPECT_EQ(positions[1].type, "SELL");
  EXPECT_EQ(positions[1].openPrice, 42000.0);
  EXPECT_EQ(isoUtcMs(positions[2].openTime), "2024-01-15T14:00:00.000Z");
  // A position that is still open keeps its place in the list, with close time and profit left
  // empty instead of zero.
  EXPECT_FALSE(positions[2].closeTime);
  EXPECT_FALSE(positions[2].profit);

  const std::string decoded = decodeImportFile(readForexFixture("mt5_trade_history_utf16.html"));
  EXPECT_EQ(Mt5HtmlImporter::extractPositions(decoded, ""), positions);
}

// The report's times carry no zone. Athens is two hours ahead of UTC in January, so 10:30 becomes
// 08:30 UTC; "auto", an empty zone and an unknown name all read 10:30 as UTC.
TEST(Mt5HtmlImporterTest, WallTimesInTheChosenZoneOrUtc) {
  const std::string report = readForexFixture("mt5_trade_history.html");
  struct Case {
    const char* zone;
    const char* local;
    const char* entry;
  };
  const Case cases[] = {
      {"Europe/Athens", "Asia/Tokyo", "2024-01-15T08:30:00.000Z"},
      {"auto", "Asia/Tokyo", "2024-01-15T10:30:00.000Z"},
      {"auto", "America/New_York", "2024-01-15T10:30:00.000Z"},
      {"", "America/New_York", "2024-01-15T10:30:00.000Z"},
      {"Mars/Base", "America/New_York", "2024-01-15T10:30:00.000Z"},
  };
  for (const Case& c : cases) {
    // The computer's zone is set to one far from UTC, so a fallback to local time would shift the
    // expected 10:30 and fail the case.
    setLocalZoneForTesting(findZone(c.local).zone);
    EXPECT_EQ(isoUtcMs(Mt5HtmlImporter::extractPositions(report, c.zone).at(0).openTime), c.entry)
        << c.zone << " under " << c.local;
  }
  // The local zone outlives this test, so it is put back for the tests that follow.
  setLocalZoneForTesting(nullptr);
}

// Order and shape of the rules show in the pairs: ADAP.US is crypto although MSFT.US with the same
// ending is a stock, and NQZ4 may have a one-digit year while ES.H2, written with a dot, may not.
// What fits no rule gives an empty class, not a default one.
TEST(Mt5HtmlImporterTest, AssetClasses) {
  struct Case {
    const char* symbol;
    const char* assetClass;
  };
  const Case cases[] = {
      {"BTCUSD", "Crypto Spot"}, {"SOLUSD", "Crypto Spot"}, {"ADAP.US", "Crypto Spot"}, {"ethusd", "Crypto Spot"},
      {"#AAPL", "Stocks"},       {"MSFT.US", "Stocks"},     {"SAP.DE", "Stocks"},       {"ES.H24", "Futures"},
      {"NQZ4", "Futures"},       {"CLF25", "Futures"},      {"EURUSD", "Forex"},        {"eurusd", "Forex"},
      {"XAUUSD", "Forex"},       {"US500", ""},             {"GER40", ""},              {"", ""},
      {"ES.H2", ""},             {"EURUSD.r", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Mt5HtmlImporter::inferAssetClass(c.symbol), c.assetClass) << c.symbol;
}

TEST_F(Mt5Test, ImportsTheReportAndRecognisesItAgain) {
  std::vector<std::string> labels;
  // Called directly, because the run() helper passes no callback and the labels are wanted here.
  const ImportResult r = Mt5HtmlImporter(*db).run(
      readForexFixture("mt5_trade_history.html"),
      [&](int, int, const std::string& label) { labels.push_back(label); }, "s1", "", "u1");
  EXPECT_EQ(r.total, 3);
  EXPECT_EQ(r.imported, 3);
  EXPECT_EQ(labels[1], "Importing position 1\u2026");
  EXPECT_EQ(liveColumns("s1"), 12);  // no asset class on a freshly seeded template
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 3u);
  // Net is gross plus the signed costs: 10 - 0.5 - 0.1 = 9.40. The holding time of 2 h 15 min 10 s
  // drops its seconds.
  const std::map<std::string, std::string> expected = {
      {"TICKER", "EURUSD"},
      {"ENTRY_DATETIME", "2024-01-15T10:30:00.000Z"},
      {"EXIT_DATETIME", "2024-01-15T12:45:10.000Z"},
      {"ENTRY_PRICE", "1.095"},
      {"EXIT_PRICE", "1.096"},
      {"QUANTITY", "1"},
      {"DIRECTION", "Long"},
      {"COMMISSIONS", "-0.5"},
      {"SWAP", "-0.1"},
      {"PNL_GROSS", "10"},
      {"PNL_NET", "9.40"},
      {"HOLDING_TIME", "2h 15m"},
  };
  EXPECT_EQ(trades[0].cells, expected);
  EXPECT_EQ(trades[0].externalId, "5001");
  EXPECT_EQ(trades[0].sourceLabel, "MT5 Report");
  EXPECT_EQ(storedCell(trades[1], "DIRECTION"), "Short");
  EXPECT_EQ(storedCell(trades[1], "ENTRY_PRICE"), "42000");
  // No close time: no exit, no holding time, and the net of nothing is still written.
  const auto& open = trades[2];
  EXPECT_EQ(storedCell(open, "EXIT_DATETIME"), std::nullopt);
  EXPECT_EQ(storedCell(open, "HOLDING_TIME"), std::nullopt);
  EXPECT_EQ(storedCell(open, "PNL_GROSS"), std::nullopt);
  EXPECT_EQ(storedCell(open, "PNL_NET"), "0.00");
  EXPECT_EQ(storedCell(open, "DIRECTION"), "Long");  // "Buy"
  // 1705327200000 is 14:00 UTC on 2024-01-15 in milliseconds. The three empty values are exit
  // time, exit price and gross; they go in as missing, so a zero in their place would give another
  // call than the import makes.
  EXPECT_EQ(open.fingerprint, FingerprintService::computeStrict("XAUUSD", "Long", 1'705'327'200'000, 2030.5,
                                                                std::nullopt, std::nullopt, std::nullopt, 0.05));

  // The next import completes the template with "Asset Class" last, and inserts nothing.
  const ImportResult again = run(readForexFixture("mt5_trade_history.html"));
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 3);
  // The twelve columns of the first run take places 0 to 11, so the added one gets 12.
  EXPECT_EQ(conn().queryInt("SELECT sort_order FROM template_columns WHERE display_name = 'Asset Class'"), 12);
  ASSERT_EQ(again.duplicateCandidates.size(), 3u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "pos_5001");
  EXPECT_EQ(again.duplicateCandidates[0].externalId, "5001");
  // The line ends in the signed net. For the open position below, nothing follows the arrow and
  // the net shows as +0.00.
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "01/15 10:30 \u00B7 EURUSD \u00B7 Long \u00B7 1 \u00B7 1.095\u21921.096 \u00B7 +9.40");
  EXPECT_EQ(again.duplicateCandidates[2].displayLine,
            "01/15 14:00 \u00B7 XAUUSD \u00B7 Long \u00B7 0.05 \u00B7 2030.5\u2192 \u00B7 +0.00");
  // A candidate's data is keyed by column id, so the id has to be looked up by the column's name
  // first.
  const std::string assetId =
      conn().queryText("SELECT id FROM template_columns WHERE display_name = 'Asset Class'").value_or("");
  EXPECT_EQ(again.duplicateCandidates[1].data.value(assetId, ""), "Crypto Spot");
  EXPECT_EQ(stored().size(), 3u);
}

// Two grid positions opened and closed in the same second at the same price are two
// positions: their numbers keep them apart in a fresh journal, and find them again later.
TEST_F(Mt5Test, AlikePositionsUnderTheirOwnNumbersAreAllImported) {
  const std::string file = readForexFixture("mt5_twin_positions.html");
  ASSERT_TRUE(Mt5HtmlImporter::validate(file));
  // The file's times straddle summer time: Athens is UTC+2 in February (16:30 becomes 14:30) and
  // UTC+3 in July (09:00 becomes 06:00).
  const struct {
    const char* zone;
    const char* entries[3];
  } zones[] = {
      {"Europe/Athens", {"2024-02-06T14:30:00.000Z", "2024-02-06T14:30:00.000Z", "2024-07-08T06:00:00.000Z"}},
      {"", {"2024-02-06T16:30:00.000Z", "2024-02-06T16:30:00.000Z", "2024-07-08T09:00:00.000Z"}},
  };
  for (const auto& z : zones) {
    // Each zone gets its own sheet, so the trades of the first pass can't count as duplicates in
    // the second.
    const std::string sheet = std::string("zone ") + z.zone;
    SCOPED_TRACE(sheet);
    makeSheet(sheet);
    const ImportResult r = run(file, sheet, z.zone);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.duplicates, 0);
    const auto trades = stored(sheet);
    const double net = expectCells(trades, {"ENTRY_DATETIME", "PNL_NET"},
                                   {{z.entries[0], "9.30"}, {z.entries[1], "9.30"}, {z.entries[2], "17.98"}});
    EXPECT_NEAR(net, 36.58, 0.001);
    ASSERT_EQ(trades.size(), 3u);
    // The twins share a fingerprint and yet both are stored, so a fingerprint match within one
    // file must not drop a position that has its own number.
    EXPECT_EQ(trades[0].fingerprint, trades[1].fingerprint);
    const ImportResult again = run(file, sheet, z.zone);
    EXPECT_EQ(again.imported, 0);
    ASSERT_EQ(again.duplicateCandidates.size(), 3u);
    EXPECT_EQ(again.duplicateCandidates[1].key, "pos_81002");
  }
}

TEST_F(Mt5Test, TheUtf16ReportImportsAsItsUtf8Copy) {
  makeSheet("wide");
  run(readForexFixture("mt5_trade_history.html"));
  run(decodeImportFile(readForexFixture("mt5_trade_history_utf16.html")), "wide");
  // The two sheets are compared trade by trade in stored order, so a change in order between the
  // encodings would fail here too.
  const auto a = stored(), b = stored("wide");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].cells, b[i].cells);
    EXPECT_EQ(a[i].fingerprint, b[i].fingerprint);
  }
}

TEST_F(Mt5Test, NumbersSidesAndHeadings) {
  // Each row tests one thing: a comma as decimal mark with a space between thousands, the reverse
  // style, a loss in parentheses, then a missing number and a missing symbol.
  const std::string rows =
      mt5Row("2024.01.15 10:30", "1", "EURUSD", "SELL", "1", "2024.01.15 11:00", "-0.50", "0", "1 234,50") +
      mt5Row("2024.01.15 10:31", "2", "EURUSD", "buy", "1", "2024.01.15 11:00", "", "", "1,234.50") +
      mt5Row("2024.01.15 10:32", "3", "EURUSD", "sell short", "1", "2024.01.15 11:00", "", "", "(5.00)") +
      mt5Row("2024.01.15 10:33", "", "EURUSD", "buy", "1", "2024.01.15 11:00", "", "", "1") +
      mt5Row("2024.01.15 10:34", "5", "", "buy", "1", "2024.01.15 11:00", "", "", "1");
  const ImportResult r = run(mt5Report(rows));
  EXPECT_EQ(r.total, 3);  // rows without position or symbol give nothing
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 3u);
  EXPECT_EQ(storedCell(trades[0], "DIRECTION"), "Short");
  EXPECT_EQ(storedCell(trades[0], "PNL_GROSS"), "1234.5");  // the last mark is the decimal one
  // 1234.50 less the 0.50 commission.
  EXPECT_EQ(storedCell(trades[0], "PNL_NET"), "1234.00");
  EXPECT_EQ(storedCell(trades[1], "PNL_GROSS"), "1234.5");
  // "sell short" comes out Long while "SELL" above is Short: the type has to be the whole word, in
  // either case, and anything else counts as a buy.
  EXPECT_EQ(storedCell(trades[2], "DIRECTION"), "Long");
  EXPECT_EQ(storedCell(trades[2], "PNL_GROSS"), "-5");

  // The heading must match as a whole. A longer one that merely contains the word, or a translated
  // one, finds no table, and the run throws.
  for (const char* heading : {"Open Positions", "Positionen"}) {
    const std::string sheet = std::string("sheet_") + heading;
    makeSheet(sheet);
    try {
      run(mt5Report(rows, heading), sheet);
      // Reached only if run() did not throw, which is itself the failure.
      ADD_FAILURE() << heading;
    } catch (const BadStateError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Bad state: ") + Mt5HtmlImporter::kHelpText);
    }
    EXPECT_EQ(liveColumns(sheet), 0);  // a file without trades writes no column
  }
  // Letter case and the spaces around the heading don't matter.
  makeSheet("upper");
  EXPECT_EQ(run(mt5Report(rows, "  POSITIONS "), "upper").imported, 3);
}

}  // namespace
}  // namespace vp::import_tests
