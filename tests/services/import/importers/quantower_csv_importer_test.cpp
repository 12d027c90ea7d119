/*
 * Runs Quantower trade exports through header validation, row reading and full imports into a test
 * database, then reads the stored trades back. Rows become executions, executions are paired into
 * round trips, and a trip is stored or, when the sheet already holds it, reported as a duplicate
 * candidate. The importer is built anew for each run, so the database is what carries over between
 * runs. The duplicate checks therefore need the earlier import into the same sheet to have
 * happened first.
 */
#include "services/import/importers/quantower_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// Trade ID is the last column, so a row that ends in a comma has an empty id and gets one made
// from its row number.
const std::string kQuantowerCsvHeader = "Date/Time,Symbol,Side,Quantity,Price,Fee,Trade ID\n";

class QuantowerCsvImporterTest : public StatementImportTest {
 protected:
  // Calls that name no sheet share s1, which is how a second run in a test meets the trades of the
  // first.
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return QuantowerCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(QuantowerCsvImporterTest, TradesBecomeRoundTripsWithFeesAndPnl) {
  struct Expected {
    // Cells are compared as stored text, so the number format counts too: 18104 must come back
    // without a decimal part.
    const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *exitPrice, *fee, *gross, *net, *externalId;
  };
  // Trips in the order they closed. Contract-month symbols stay as written; their P&L is
  // in dollars (MNQ 2, ES 50 a point); AAPL has no multiplier. The +02:00 times land two
  // hours earlier; 12:05:00 AM is 00:05; the 24-hour row is dropped.
  const Expected expected[] = {
      {"MNQZ4", "Short", "1", "2024-03-15T07:30:05.000Z", "2024-03-15T07:45:00.000Z", "18105.25", "18104", "1.04",
       "2.5", "1.46", "quantower:T3-T4"},
      {"ESZ4", "Long", "2", "2024-03-15T00:05:00.000Z", "2024-03-15T12:05:00.000Z", "5120.25", "5121.5", "3", "125",
       "122", "quantower:T1-T2"},
      {"AAPL", "Long", "10", "2024-03-15T13:00:00.000Z", "2024-03-15T13:30:00.000Z", "170.5", "171", "0", "5", "5",
       "quantower:quantower:row7-quantower:row8"},
  };
  // Saved with a byte-order mark, and re-written with one and CR LF line ends.
  for (const char* file : {"quantower_trades.csv", "quantower_trades_bom_crlf.csv"}) {
    SCOPED_TRACE(file);
    // Both files hold the same trades, so each needs its own sheet. In a shared one the second
    // file would be found as duplicates instead of giving 3 imported.
    const std::string sheet = std::string("sheet_") + file;
    makeSheet(sheet);
    const std::string content = readStatementFixture(file);
    EXPECT_TRUE(QuantowerCsvImporter::validate(content));
    // The UTF-8 mark is three bytes long. Both fixtures must keep starting with one, or substr(3)
    // would cut into the Date/Time heading.
    EXPECT_TRUE(QuantowerCsvImporter::validate(content.substr(3)));  // the same without the mark
    const ImportResult r = run(content, sheet);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(liveColumns(sheet), 12);
    const auto trades = stored(sheet);
    // ASSERT stops the test here, because the loop below indexes three trades and would read past
    // the end of a shorter list.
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
      EXPECT_EQ(storedCell(t, "FEE"), e.fee);
      // A short gains when the price falls: (18105.25 - 18104) x 1 x 2 = 2.5 for MNQZ4. The long
      // ESZ4 gives (5121.5 - 5120.25) x 2 x 50 = 125.
      EXPECT_EQ(storedCell(t, "PNL_GROSS"), e.gross);
      // Gross less the trip's whole fee: 2.5 - 1.04 = 1.46, and 125 - 3 = 122.
      EXPECT_EQ(storedCell(t, "PNL_NET"), e.net);
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), std::nullopt);
      // Ids from the file are joined bare, as T3-T4. Row ids already carry the quantower: prefix,
      // so it shows up again inside the AAPL trip's id.
      EXPECT_EQ(t.externalId, e.externalId);
      EXPECT_EQ(t.sourceLabel, "Quantower Trades");
      EXPECT_EQ(t.fills, 2);
    }
    // The times go in as UTC epoch milliseconds, 1'710'487'805'000 being 07:30:05, and the P&L is
    // the gross 2.5, not the net 1.46. A change to these inputs would stop new imports from
    // matching fingerprints already stored.
    EXPECT_EQ(trades[0].fingerprint,
              FingerprintService::computeStrict("MNQZ4", "Short", 1'710'487'805'000, 18105.25, 1'710'488'700'000,
                                                18104.0, 2.5, 1.0));
  }
  // Re-imported: found again, the display line ending with the net.
  const ImportResult again = run(readStatementFixture("quantower_trades.csv"), "sheet_quantower_trades.csv");
  EXPECT_EQ(again.duplicates, 3);
  ASSERT_EQ(again.duplicateCandidates.size(), 3u);
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "03/15 07:30 \u00B7 MNQZ4 \u00B7 Short \u00B7 1 \u00B7 18105.25\u219218104 \u00B7 +1.46");
}

TEST_F(QuantowerCsvImporterTest, PointsWithoutAContractMonthAndAChangedTradeId) {
  // A Long of 2 at 100.5 and 101 with fees 0.5 and 0.5: 1 gross, 0 net, the line +0.00.
  const std::string file = kQuantowerCsvHeader +
                           "3/15/2024 9:30:00 AM,XYZ,Buy,2,100.5,-0.5,A1\n"
                           "3/15/2024 9:31:00 AM,XYZ,Sell,-2,101,-0.5,A2\n";
  ASSERT_EQ(run(file).imported, 1);
  const auto t = stored().at(0);
  // (101 - 100.5) x 2 = 1, with no multiplier applied to XYZ.
  EXPECT_EQ(storedCell(t, "PNL_GROSS"), "1");
  EXPECT_EQ(storedCell(t, "PNL_NET"), "0");
  // The file writes each fee as -0.5. The sign is dropped before adding; if it were kept, taking
  // -1 off the gross would raise the net to 2.
  EXPECT_EQ(storedCell(t, "FEE"), "1");
  // Other trade ids, same trade: found by the fingerprint, gross included.
  const std::string renumbered = kQuantowerCsvHeader +
                                 "3/15/2024 9:30:00 AM,XYZ,Buy,2,100.5,-0.5,B1\n"
                                 "3/15/2024 9:31:00 AM,XYZ,Sell,-2,101,-0.5,B2\n";
  const ImportResult again = run(renumbered);
  ASSERT_EQ(again.duplicateCandidates.size(), 1u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "quantower_0");
  // The candidate carries the id from the new file, not the stored A1-A2.
  EXPECT_EQ(again.duplicateCandidates[0].externalId, "quantower:B1-B2");
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "03/15 09:30 \u00B7 XYZ \u00B7 Long \u00B7 2 \u00B7 100.5\u2192101 \u00B7 +0.00");

  // Contract months of one root are not merged, so they never close each other.
  try {
    // Equal quantities on opposite sides would close as one trip if both symbols were cut down to
    // ES. Kept apart, both stay open, and a file without a closed trip throws instead of reporting
    // zero imported.
    run(kQuantowerCsvHeader + "3/15/2024 9:30:00 AM,ESZ4,Buy,1,1,,\n3/15/2024 9:31:00 AM,ESH5,Sell,1,1,,\n");
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed trades found in the Quantower CSV.", 0), 0u);
  }
}

TEST_F(QuantowerCsvImporterTest, RowsAndTimes) {
  EXPECT_FALSE(QuantowerCsvImporter::validate("Date/Time,Symbol,Side,Quantity,Price,Fee\n"));  // no Trade ID
  // Once the mark is taken off, nothing is left that could be a header.
  EXPECT_FALSE(QuantowerCsvImporter::validate("\xEF\xBB\xBF"));

  // The side is read in any letter case, and the signs of quantity and fee are dropped because the
  // side alone gives the direction. The header counts as row 1, so the first data row becomes
  // row2.
  const auto sell = QuantowerCsvImporter::extractExecutions(kQuantowerCsvHeader + "3/15/2024 9:30:00 AM,ESZ4,SELL,-2,5120,-1.50,\n");
  ASSERT_EQ(sell.size(), 1u);
  EXPECT_EQ(sell[0].side, "Sell");
  EXPECT_EQ(sell[0].quantity, 2);
  EXPECT_EQ(sell[0].commission, 1.5);
  EXPECT_EQ(sell[0].externalId, "quantower:row2");
  EXPECT_TRUE(sell[0].positionalId);
  struct Row {
    const char* name;
    const char* row;
  };
  // Each row breaks one rule and is skipped without an error. The quoted 1,000 arrives as one
  // cell, and its row is dropped rather than read as 1 or 1000.
  const Row dropped[] = {
      {"24-hour", "3/15/2024 15:30:05,ES,Buy,1,1,0,T\n"}, {"empty symbol", "3/15/2024 9:30:00 AM,,Buy,1,1,0,T\n"},
      {"other side", "3/15/2024 9:30:00 AM,ES,Short,1,1,0,T\n"}, {"zero", "3/15/2024 9:30:00 AM,ES,Buy,0,1,0,T\n"},
      {"thousands", "3/15/2024 9:30:00 AM,ES,Buy,\"1,000\",1,0,T\n"},
      {"price", "3/15/2024 9:30:00 AM,ES,Buy,1,n/a,0,T\n"},
  };
  for (const Row& r : dropped) EXPECT_TRUE(QuantowerCsvImporter::extractExecutions(kQuantowerCsvHeader + r.row).empty()) << r.name;

  struct Time {
    const char* text;
    std::optional<std::string> iso;
  };
  // A time without an offset is taken as UTC; otherwise the offset is subtracted, which can change
  // the date: 9:30:05 AM at +14:00 is 19:30:05 the day before. AM or PM is required, and an offset
  // needs a space before it and a colon inside.
  const Time times[] = {
      {"3/15/2024 12:05:00 AM", "2024-03-15T00:05:00.000Z"},
      {"3/15/2024 12:05:00 PM", "2024-03-15T12:05:00.000Z"},
      {"03/15/2024 01:02:03 pm", "2024-03-15T13:02:03.000Z"},
      {"3/15/2024 9:30:05 AM +02:00", "2024-03-15T07:30:05.000Z"},
      {"3/15/2024 9:30:05 AM -05:00", "2024-03-15T14:30:05.000Z"},
      {"3/15/2024 9:30:05 AM +14:00", "2024-03-14T19:30:05.000Z"},
      {"3/15/2024 9:30:05 PM -12:00", "2024-03-16T09:30:05.000Z"},
      {"3/15/2024 15:30:05", std::nullopt},
      {"3/15/2024 9:30:05 AM+02:00", std::nullopt},
      {"3/15/2024 9:30:05 AM +0200", std::nullopt},
      {"3/15/2024 9:30:05.5 AM", std::nullopt},
      {"2024-03-15 9:30:05 AM", std::nullopt},
  };
  for (const Time& t : times) {
    const auto ms = QuantowerCsvImporter::parseDateTime(t.text);
    EXPECT_EQ(ms ? std::optional<std::string>(isoUtcMs(*ms)) : std::nullopt, t.iso) << t.text;
  }
}

}  // namespace
}  // namespace vp::import_tests
