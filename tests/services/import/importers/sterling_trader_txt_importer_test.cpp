/*
 * Checks the import of Sterling fill logs, which have no header: a line is known as a fill by the
 * form of its fields. Two judgements are kept apart, validate deciding whether a file looks like
 * such a log and extractExecutions deciding which lines can be used. Whole imports then show the
 * resulting round trips, and what happens when the target template has columns but not the ones a
 * trade needs. The TD Direct importer serves as a comparison for that last case.
 */
#include "services/import/importers/sterling_trader_txt_importer.h"

#include "services/import/importers/td_direct_csv_importer.h"

#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class SterlingTraderTxtImporterTest : public StatementImportTest {
 protected:
  // Passing no sheet means "s1", whose template the last test fills with columns before importing.
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return SterlingTraderTxtImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(SterlingTraderTxtImporterTest, FillLogBecomesRoundTripsWithoutCommissions) {
  struct Expected {
    const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *exitPrice, *externalId;
  };
  // Without a header the first fill is already row1, so the ids start one lower than in formats
  // whose first record is a header.
  const Expected expected[] = {
      {"AAPL", "Long", "100", "2024-03-05T09:30:01.000Z", "2024-03-05T09:45:10.000Z", "187.25", "188.5",
       "sterling:sterling:row1-sterling:row2"},
      {"TSLA", "Short", "1500", "2024-03-05T10:00:00.000Z", "2024-03-05T10:30:00.000Z", "200", "199.5",
       "sterling:sterling:row3-sterling:row4"},
  };
  for (const char* file : {"sterling_fills.txt", "sterling_fills_quote_all.txt"}) {
    SCOPED_TRACE(file);
    const std::string sheet = std::string("sheet ") + file;
    // The new template has no columns, so the run is free to add its own; a template that already
    // has some is treated differently, as the last test shows.
    makeSheet(sheet);
    const std::string content = readStatementFixture(file);
    // Both spellings of the log must be recognised, so quotes around each field may not hide the
    // form of a line.
    EXPECT_TRUE(SterlingTraderTxtImporter::validate(content));
    const ImportResult r = run(content, sheet);
    EXPECT_EQ(r.imported, 2);
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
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
      // The template has a Commissions column; Sterling writes none.
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), std::nullopt);
      EXPECT_EQ(t.externalId, e.externalId);
      EXPECT_EQ(t.sourceLabel, "Sterling Trader Pro");
      EXPECT_EQ(t.fills, 2);
    }
  }
}

TEST_F(SterlingTraderTxtImporterTest, LinesKnownByTheirShape) {
  struct Line {
    const char* line;
    bool fillLine;                      // validate on a file of this line alone
    std::optional<std::string> side;    // nullopt: skipped by the parser
  };
  // Where fillLine is true and side is nullopt, the form is right but a value is unusable: an
  // empty symbol, a zero or a price that is no number. The sides accepted here are BOT, SLD and
  // SLD SHRT in either case; BUY, SHORT and S are not. Both sale words give Sell. Fields after the
  // sixth are ignored, but with fewer than six the line is no fill.
  const Line lines[] = {
      {"03/05/2024,09:30:01,AAPL,100,187.25,BOT,,", true, "Buy"},
      {"03/05/2024,09:30:01,AAPL,100,187.25,BOT,extra,ignored", true, "Buy"},
      {"03/05/2024,09:30:01,AAPL,100,187.25", false, std::nullopt},  // five fields
      {"03/05/2024,09:30:01,AAPL,100,187.25,,,", false, std::nullopt},
      {"3/5/24,9:30:01,AAPL,100,187.25,sld shrt", true, "Sell"},
      {"3/5/24,9:30:01,AAPL,100,187.25,Sld", true, "Sell"},
      {"3/5/24,9:30:01,AAPL,100,187.25,SHORT", false, std::nullopt},
      {"3/5/24,9:30:01,AAPL,100,187.25,BUY", false, std::nullopt},
      {"3/5/24,9:30:01,AAPL,100,187.25,S", false, std::nullopt},
      {"3/5/24,9:30:01,,100,187.25,BOT", true, std::nullopt},  // no symbol
      {"3/5/24,9:30:01,AAPL,100,0,BOT", true, std::nullopt},
      {"3/5/24,9:30:01,AAPL,100,n/a,BOT", true, std::nullopt},
      {"3/5/24,9:30:01,AAPL,0,1,BOT", true, std::nullopt},
      // Looser than the shape: a line validate alone would not take still reads.
      {"3/5/124,9:30:1,AAPL,100,187.25,BOT", false, "Buy"},
      {"2024-03-05,09:30:01,AAPL,100,187.25,BOT", false, std::nullopt},
      {"Date,Time,Symbol,Shares,Exe Price,Side", false, std::nullopt},
      {"Total,,,1500,,", false, std::nullopt},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.line);
    const std::string file = std::string(l.line) + "\n";
    EXPECT_EQ(SterlingTraderTxtImporter::validate(file), l.fillLine);
    const auto ex = SterlingTraderTxtImporter::extractExecutions(file);
    // The parser is run whatever validate answered, since the two may differ in both directions.
    ASSERT_EQ(ex.size(), l.side ? 1u : 0u);
    if (!l.side) continue;
    EXPECT_EQ(ex[0].side, *l.side);
    EXPECT_EQ(ex[0].externalId, "sterling:row1");
    EXPECT_TRUE(ex[0].positionalId);
  }
  // The quotes keep the separators inside their fields: without them 1,500 would split in two and
  // shift the price and side.
  const auto thousands = SterlingTraderTxtImporter::extractExecutions("3/5/24,9:30:01,AAPL,\"1,500\",\"1,187.5\",BOT\n");
  ASSERT_EQ(thousands.size(), 1u);
  EXPECT_EQ(thousands[0].quantity, 1500);
  EXPECT_EQ(thousands[0].price, 1187.5);
  EXPECT_FALSE(SterlingTraderTxtImporter::validate(""));
  // Neither a heading nor a total has the form of a fill, so a file made only of such lines is not
  // recognised.
  EXPECT_FALSE(SterlingTraderTxtImporter::validate("Date,Time,Symbol\nTotal,,,\n"));
}

TEST_F(SterlingTraderTxtImporterTest, ATemplateWithoutItsColumnsSkipsEveryTrade) {
  // One existing column is enough to stop the import from adding its own. These two give a trade
  // nowhere to put its ticker, prices or times.
  addColumn("setup", "SETUP", 0);
  addColumn("fee", "COMMISSIONS", 1);
  const ImportResult r = run(readStatementFixture("sterling_fills.txt"));
  // The fills are still paired, and the two trades are counted as skipped. The run reports this in
  // its result and does not throw.
  EXPECT_EQ(r.total, 2);
  EXPECT_EQ(r.skipped, 2);
  EXPECT_EQ(r.imported, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  // Still the two columns added above, so the import did not extend the template.
  EXPECT_EQ(liveColumns("s1"), 2);

  // Columns without semantic types: nothing seeded, every trade skipped, as for TD Direct.
  for (const char* sheet : {"plain sterling", "plain td"}) {
    makeSheet(sheet);
    // The insert leaves out semantic_type, so the importers cannot match this column to any value,
    // yet the template no longer counts as empty.
    conn().run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, created_at, "
               "updated_at) VALUES (?, ?, 'Notes', 'text', 0, 0, 0)",
               std::string("notes ") + sheet, templateOf(sheet));
  }
  const ImportResult sterling = run(readStatementFixture("sterling_fills.txt"), "plain sterling");
  const ImportResult td =
      TdDirectCsvImporter(*db).run(readStatementFixture("td_direct_dashboard.csv"), {}, "plain td", "u1");
  // Pointers let one loop check both results without copying them. The loop's r hides the result
  // of the first run.
  for (const ImportResult* r : {&sterling, &td}) {
    EXPECT_EQ(r->skipped, r->total);
    EXPECT_EQ(r->total, 2);
  }
  EXPECT_EQ(liveColumns("plain sterling"), 1);
  EXPECT_EQ(liveColumns("plain td"), 1);
  // This covers all three runs of the test, as none of them may write a trade.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

}  // namespace
}  // namespace vp::import_tests
