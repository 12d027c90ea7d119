/*
 * Feeds Rithmic order reports to the importer and checks which rows are read, how they pair into
 * trips and what is stored. Reading starts at the Completed Orders title and stops at the next
 * known one. Filled rows become executions that are matched first in, first out, with commissions
 * shared out by quantity. The resulting trips are compared with those already in the sheet,
 * including ones stored earlier in the same run. A file that yields no trip throws and adds no
 * trade.
 */
#include "services/import/importers/rithmic_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// The title and its line break are 17 characters, and a test below cuts them off with substr(17),
// so a change to the title must change that number too. Commission comes last, which lets a row
// end in a comma when it has none.
const std::string kSection =
    "Completed Orders\n"
    "Status,Buy/Sell,Symbol,Avg Fill Price,Qty Filled,Update Time (EDT),Order Number,Commission\n";

class RithmicCsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return RithmicCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(RithmicCsvImporterTest, CompletedOrdersBecomeFifoRoundTripsWithCommissions) {
  struct Expected {
    // Direction and quantity are not listed because every trip here is a long of one contract; the
    // loop checks them as constants.
    const char *ticker, *entry, *exit, *entryPrice, *exitPrice, *commission, *externalId;
  };
  // The entry row carried $2.48 for 2 contracts, each exit $1.24 for 1: 2.48 per round
  // trip. Rows after "Working Orders" are never read.
  const Expected expected[] = {
      {"ES", "2024-03-15T09:30:05.000Z", "2024-03-15T09:35:00.000Z", "5120.25", "5122.5", "2.48",
       "rithmic:rithmic:row2-rithmic:1003"},
      {"ES", "2024-03-15T09:30:05.000Z", "2024-03-15T09:40:00.000Z", "5120.25", "5123", "2.48",
       "rithmic:rithmic:row2-rithmic:row5"},
      {"NQ", "2024-03-15T10:00:00.000Z", "2024-03-15T10:05:00.000Z", "18100.25", "18095.75", "2.48",
       "rithmic:rithmic:1010-rithmic:1015"},
  };
  // The hand-written report, and its tables re-written with every cell quoted.
  for (const char* file : {"rithmic_order_history.csv", "rithmic_order_history_quote_all.csv"}) {
    SCOPED_TRACE(file);
    // The two files describe the same trades, and a sheet for each keeps the second from being
    // counted as duplicates.
    const std::string sheet = std::string("sheet_") + file;
    makeSheet(sheet);
    const std::string content = readStatementFixture(file);
    EXPECT_TRUE(RithmicCsvImporter::validate(content));
    const ImportResult r = run(content, sheet);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(liveColumns(sheet), 9);
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const Expected& e = expected[i];
      const auto& t = trades[i];
      EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
      EXPECT_EQ(storedCell(t, "DIRECTION"), "Long");
      EXPECT_EQ(storedCell(t, "QUANTITY"), "1");
      EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
      EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
      EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
      EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
      // A fill that serves two trips gives each its share: 2.48 x 1/2 = 1.24 from the entry, plus
      // 1.24 from the exit. Charging the whole entry to both would give 3.72.
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commission);
      // Both ES trips share the entry rithmic:row2, so only the pair of entry and exit ids tells
      // them apart.
      EXPECT_EQ(t.externalId, e.externalId);
      EXPECT_EQ(t.sourceLabel, "Rithmic Completed Orders");
      EXPECT_EQ(t.fills, 2);
    }
  }
}

TEST_F(RithmicCsvImporterTest, SectionAndRowReading) {
  // The section ends at a known title; a quoted title with trailing commas counts.
  const std::string twoSections = "\"Completed Orders\",,,\n" + kSection.substr(17) +
                                  "Filled,B,ES,1,1,2024-03-15 09:30:05,1,\n"
                                  "Working Orders\n"
                                  "Filled,S,ES,1,1,2024-03-15 09:31:05,2,\n";
  // The sell after Working Orders has the same form as the buy, so a count of 2 would mean the
  // section did not end there.
  EXPECT_EQ(RithmicCsvImporter::extractExecutions(twoSections).size(), 1u);
  // Columns are found by name, so their order is free, and Commission may be missing.
  EXPECT_TRUE(RithmicCsvImporter::validate(
      "Completed Orders\nStatus,Buy/Sell,Symbol,Avg Fill Price,Order Number,Update Time (EDT),Qty Filled\n"));
  EXPECT_TRUE(RithmicCsvImporter::validate(kSection));
  EXPECT_FALSE(RithmicCsvImporter::validate(
      "Completed Orders\nStatus,Buy/Sell,Symbol,Avg Fill Price,Update Time (EDT),Qty Filled\n"));  // no Order Number
  // The right headings are not enough without the section title above them.
  EXPECT_FALSE(RithmicCsvImporter::validate("Status,Buy/Sell,Symbol,Avg Fill Price,Order Number,Update Time (EDT),"
                                            "Qty Filled\n"));  // no section
  EXPECT_FALSE(RithmicCsvImporter::validate(""));

  struct Case {
    const char* name;
    std::string row;
    // When this is empty the other expectations are not looked at, so such cases leave the
    // commission at its default.
    std::optional<std::string> side;  // none: the row is dropped
    double commission = 0;
  };
  // The status may vary in letter case and outer spaces, but the side must be the single letter B
  // or S. A dollar sign is accepted in the commission and not in the price, where it drops the
  // row. A negative quantity is refused rather than made positive.
  const Case cases[] = {
      {"filled b", "Filled,b,ESZ4,5120.25,1,2024-03-15 09:30:05,7,$1.24\n", "Buy", 1.24},
      {"FILLED S", " FILLED ,S,ESZ4,5120.25,1,2024-3-5 9:30:05,7,\n", "Sell", 0},
      {"word side", "Filled,Buy,ESZ4,5120.25,1,2024-03-15 09:30:05,7,\n", std::nullopt},
      {"capital word side", "Filled,BUY,ESZ4,5120.25,1,2024-03-15 09:30:05,7,\n", std::nullopt},
      {"partially filled", "Partially Filled,B,ESZ4,5120.25,1,2024-03-15 09:30:05,7,\n", std::nullopt},
      {"cancelled", "Cancelled,B,ESZ4,5120.25,1,2024-03-15 09:30:05,7,\n", std::nullopt},
      {"fraction of a second", "Filled,B,ESZ4,5120.25,1,2024-03-15 09:30:05.5,7,\n", std::nullopt},
      {"month first", "Filled,B,ESZ4,5120.25,1,03/15/2024 09:30:05,7,\n", std::nullopt},
      {"dollar price", "Filled,B,ESZ4,$5120.25,1,2024-03-15 09:30:05,7,\n", std::nullopt},
      {"negative quantity", "Filled,B,ESZ4,5120.25,-1,2024-03-15 09:30:05,7,\n", std::nullopt},
      {"empty symbol", "Filled,B,,5120.25,1,2024-03-15 09:30:05,7,\n", std::nullopt},
      {"commission unreadable", "Filled,B,ESZ4,5120.25,1,2024-03-15 09:30:05,7,n/a\n", "Buy", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ex = RithmicCsvImporter::extractExecutions(kSection + c.row);
    ASSERT_EQ(ex.size(), c.side ? 1u : 0u);
    if (!c.side) continue;
    EXPECT_EQ(ex[0].side, *c.side);
    // ESZ4 is cut down to its root, so the contract month is gone from the execution.
    EXPECT_EQ(ex[0].symbol, "ES");
    EXPECT_DOUBLE_EQ(ex[0].commission, c.commission);
    EXPECT_EQ(ex[0].externalId, "rithmic:7");
    EXPECT_FALSE(ex[0].positionalId);
  }
  // Month 13 rolls over to January of the next year instead of being refused. The clock time is
  // kept as written and treated as UTC, although the column heading says EDT.
  const auto rolled = RithmicCsvImporter::parseDateTimeIso("2024-13-01 9:30:05");
  ASSERT_TRUE(rolled);
  EXPECT_EQ(isoUtcMs(*rolled), "2025-01-01T09:30:05.000Z");
  // The blank line is not counted: the heading is row 1 and the fill after the gap is still row2.
  const auto rowId = RithmicCsvImporter::extractExecutions(kSection + "\nFilled,B,ES,1,1,2024-03-15 09:30:05,,\n");
  ASSERT_EQ(rowId.size(), 1u);
  EXPECT_EQ(rowId[0].externalId, "rithmic:row2");
  EXPECT_TRUE(rowId[0].positionalId);
}

TEST_F(RithmicCsvImporterTest, SharedOrderNumbersAndFilesWithoutARoundTrip) {
  // One order split over two rows of the same number: the second trip meets the first.
  const ImportResult r = run(kSection +
                             "Filled,B,ES,10,1,2024-03-15 09:30:05,1,\nFilled,S,ES,11,1,2024-03-15 09:31:05,2,\n"
                             "Filled,B,ES,10,1,2024-03-15 09:30:05,1,\nFilled,S,ES,11,1,2024-03-15 09:31:05,2,\n");
  // The two pairs give the same id, 1-2. The first is stored at once, so the second is found as a
  // duplicate within the same run.
  EXPECT_EQ(r.imported, 1);
  ASSERT_EQ(r.duplicateCandidates.size(), 1u);
  // The number is the trip's place among all trips of the file, not among the duplicates, hence 1
  // for the only candidate.
  EXPECT_EQ(r.duplicateCandidates[0].key, "rithmic_1");
  EXPECT_EQ(r.duplicateCandidates[0].externalId, "rithmic:rithmic:1-rithmic:2");
  // The line ends with the prices, as no P&L is added to it.
  EXPECT_EQ(r.duplicateCandidates[0].displayLine, "03/15 09:30 \u00B7 ES \u00B7 Long \u00B7 1 \u00B7 10\u219211");

  const std::string kNoTrades =
      "Bad state: No closed trades found in the Rithmic CSV. The Completed Orders section may contain only Cancelled "
      "rows, or all fills are on the same side. Make sure your date range covers complete round-trips.";
  // Three ways to end without a trip: no section title, nothing but cancelled rows, and two buys
  // with no sell to close them.
  const std::string cases[] = {
      "Status,Buy/Sell,Symbol,Avg Fill Price,Qty Filled,Update Time (EDT)\nFilled,B,ES,1,1,2024-03-15 09:30:05\n"
      "Filled,S,ES,1,1,2024-03-15 09:31:05\n",  // no section
      kSection + "Cancelled,B,ES,1,1,2024-03-15 09:30:05,1,\nCancelled,S,ES,1,1,2024-03-15 09:31:05,2,\n",
      kSection + "Filled,B,ES,1,1,2024-03-15 09:30:05,1,\nFilled,B,ES,1,1,2024-03-15 09:31:05,2,\n",
  };
  for (const std::string& content : cases) {
    try {
      run(content, "s1");
      ADD_FAILURE() << content;
    } catch (const BadStateError& e) {
      // The whole message is compared, so a change to its wording must be made here as well.
      EXPECT_EQ(e.what(), kNoTrades);
    }
  }
  // The one trade is from the first run; the three refused files added nothing to the table.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 1);
}

}  // namespace
}  // namespace vp::import_tests
