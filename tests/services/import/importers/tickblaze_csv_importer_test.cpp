/*
 * Checks how a list of filled orders is read and matched into round trips, with ids that are built
 * from row numbers. Whole fixture files, plain and fully quoted, must give the same three trades.
 * Because row numbers repeat from file to file, a separate test shows that the fingerprint and not
 * the id decides what is a duplicate. The last test covers the limits of the row reader and the
 * difference between what validate demands and what run accepts.
 */
#include "services/import/importers/tickblaze_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// Ends with a line break, so a test can append its rows directly.
const std::string kTickblazeCsvHeader = "Symbol,Action Type,Qty. Filled,Price,Update Date/Time (E),Commission\n";

class TickblazeCsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return TickblazeCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(TickblazeCsvImporterTest, FillsBecomeRoundTripsKeyedByRowNumbers) {
  // The external id joins the ids of the opening and the closing fill, each with its own prefix,
  // behind one more prefix. Row 2 opens both ESH5 trades, so its id appears twice; the closing row
  // keeps them apart.
  struct Expected {
    const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *exitPrice, *commission, *externalId;
  };
  // ESH5 and ESM5 stay apart; "Sell Short", "Buy to Cover" and the 12-hour row drop; -3
  // is 3; an empty commission is 0.
  const Expected expected[] = {
      {"ESH5", "Long", "1", "2024-03-15T14:30:05.000Z", "2024-03-15T14:35:00.000Z", "5120.25", "5122.5", "4.5",
       "tickblaze:tickblaze:row2-tickblaze:row3"},
      {"ESH5", "Long", "1", "2024-03-15T14:30:05.000Z", "2024-03-15T14:40:00.000Z", "5120.25", "5123", "4.5",
       "tickblaze:tickblaze:row2-tickblaze:row4"},
      {"ESM5", "Short", "3", "2024-03-15T15:00:00.000Z", "2024-03-15T15:10:00.000Z", "5200", "5190", "6.75",
       "tickblaze:tickblaze:row6-tickblaze:row9"},
  };
  // The second file has its fields in quotes; after parsing nothing may differ, so both are held
  // to the same list.
  for (const char* file : {"tickblaze_filled_orders.csv", "tickblaze_filled_orders_quote_all.csv"}) {
    SCOPED_TRACE(file);
    const std::string sheet = std::string("sheet_") + file;
    // A sheet for each file, so that the second import starts empty and its trades are not taken
    // for repeats of the first.
    makeSheet(sheet);
    const std::string content = readStatementFixture(file);
    EXPECT_TRUE(TickblazeCsvImporter::validate(content));
    const ImportResult r = run(content, sheet);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.imported, 3);
    // The sheet starts without columns, and the import creates the full set.
    EXPECT_EQ(liveColumns(sheet), 12);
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
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commission);
      // The cost column of this file feeds COMMISSIONS; no FEE cell is written.
      EXPECT_EQ(storedCell(t, "FEE"), std::nullopt);
      EXPECT_EQ(t.externalId, e.externalId);
      EXPECT_EQ(t.sourceLabel, "Tickblaze Fills");
      EXPECT_EQ(t.fills, 2);
    }
  }
}

TEST_F(TickblazeCsvImporterTest, RowIdsSayNothingAcrossFiles) {
  // The header is row 1, so purchase and sale are rows 2 and 3 here and in the second file below.
  const std::string first = kTickblazeCsvHeader +
                            "ES,Buy,1,5120,3/15/2024 14:30:05,2\n"
                            "ES,Sell,1,5121,3/15/2024 14:31:05,2\n";
  ASSERT_EQ(run(first).imported, 1);
  // The same file again: found, by its fingerprint.
  const ImportResult again = run(first);
  EXPECT_EQ(again.duplicates, 1);
  // Checked before the first candidate is read by index.
  ASSERT_EQ(again.duplicateCandidates.size(), 1u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "tickblaze_0");
  // Another file whose different first trade sits at the same rows: imported.
  const std::string second = kTickblazeCsvHeader +
                             "ES,Buy,1,5130,3/16/2024 14:30:05,2\n"
                             "ES,Sell,1,5131,3/16/2024 14:31:05,2\n";
  const ImportResult other = run(second);
  EXPECT_EQ(other.imported, 1);
  // Prices and dates differ from the first file, so the fingerprint differs although the ids are
  // equal. Matching on the id would drop this trade as a repeat.
  EXPECT_EQ(other.duplicates, 0);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 2u);
  // Two stored trades may therefore carry the same external id; code that looks one up by it must
  // expect more than one.
  EXPECT_EQ(trades[0].externalId, trades[1].externalId);  // tickblaze:tickblaze:row2-tickblaze:row3
}

TEST_F(TickblazeCsvImporterTest, ValidateNeedsCommissionButRunDoesNot) {
  // The same layout without the last column.
  const std::string noCommission = "Symbol,Action Type,Qty. Filled,Price,Update Date/Time (E)\n"
                                   "ES,Buy,1,5120,3/15/2024 14:30:05\nES,Sell,1,5121,3/15/2024 14:31:05\n";
  EXPECT_FALSE(TickblazeCsvImporter::validate(noCommission));
  EXPECT_FALSE(TickblazeCsvImporter::validate(""));
  // run does not depend on validate having accepted the file; without the column each fill costs
  // 0.
  EXPECT_EQ(run(noCommission).imported, 1);
  // A commission of zero is written as "0" and not left out.
  EXPECT_EQ(storedCell(stored().at(0), "COMMISSIONS"), "0");

  struct Case {
    const char* name;
    const char* row;
    bool kept;
  };
  // Action Type must be exactly Buy or Sell apart from letter case, the time must be on the
  // 24-hour clock without fractions, and the quantity must be a plain number other than zero:
  // "1,000" is refused even when quoted.
  const Case cases[] = {
      {"BUY", "ES,BUY,1,1,3/15/2024 14:30:05,1\n", true},
      {"Sell", "ES,Sell,1,1,3/15/2024 14:30:05,1\n", true},
      {"Buy to Cover", "ES,Buy to Cover,1,1,3/15/2024 14:30:05,1\n", false},
      {"Sell Short", "ES,Sell Short,1,1,3/15/2024 14:30:05,1\n", false},
      {"12-hour", "ES,Buy,1,1,3/15/2024 2:30:05 PM,1\n", false},
      {"fraction", "ES,Buy,1,1,3/15/2024 14:30:05.5,1\n", false},
      {"zero", "ES,Buy,0,1,3/15/2024 14:30:05,1\n", false},
      {"thousands", "ES,Buy,\"1,000\",1,3/15/2024 14:30:05,1\n", false},
      {"no symbol", ",Buy,1,1,3/15/2024 14:30:05,1\n", false},
  };
  for (const Case& c : cases) {
    // A row that cannot be read is dropped without an exception, so the size is 0 or 1.
    EXPECT_EQ(TickblazeCsvImporter::extractExecutions(kTickblazeCsvHeader + c.row).size(), c.kept ? 1u : 0u) << c.name;
  }
  // The month may have a leading zero. The quantity loses its sign because the side comes from
  // Action Type, while a negative commission keeps its sign.
  const auto ex = TickblazeCsvImporter::extractExecutions(kTickblazeCsvHeader + "ES,Sell,-3,1,03/15/2024 14:30:05,-1.5\n");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].quantity, 3);
  EXPECT_EQ(ex[0].commission, -1.5);  // sign as read
  EXPECT_EQ(isoUtcMs(ex[0].time), "2024-03-15T14:30:05.000Z");
  EXPECT_EQ(ex[0].externalId, "tickblaze:row2");
  // Marks the id as a mere place in the file, which is why it cannot prove a repeat.
  EXPECT_TRUE(ex[0].positionalId);
}

}  // namespace
}  // namespace vp::import_tests
