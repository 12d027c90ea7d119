/*
 * Checks the reading of account statements whose fills stand either as text in the "Cash Balance"
 * section or as rows of "Account Trade History", and the trades that come out of them. Fixture
 * statements go through a full run and are compared cell by cell, with totals checked against the
 * statement's amounts. The static steps (validate, parseDescription, parseDateTime,
 * extractExecutions) are tested apart on small texts. Commissions and fees leave the reader in a
 * separate ExecutionAmounts object and reach the trades as shares, so several tests check the two
 * sides separately.
 */
#include "services/import/importers/thinkorswim_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/statement/execution_amounts.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class ThinkorSwimCsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return ThinkorSwimCsvImporter(*db).run(content, {}, sheet, "u1");
  }
  // The overload with a zone; run() above leaves the zone out, and its expected times equal the
  // statement's clock read as UTC.
  ImportResult runIn(const std::string& zone, const std::string& content, const std::string& sheet) {
    return ThinkorSwimCsvImporter(*db).run(content, {}, sheet, zone, "u1");
  }
};

// The statement's times are the account's wall clock, read in the import's zone.
TEST_F(ThinkorSwimCsvImporterTest, HotKeyFillsInTheImportsZone) {
  const std::string file = readStatementFixture("thinkorswim_hot_keys.csv");
  const struct {
    const char* zone;
    const char *entry0, *entry1;
  } zones[] = {
      {"America/New_York", "2024-03-11T13:41:07.000Z", "2024-03-11T14:02:00.000Z"},  // a day into summer time
      {"UTC", "2024-03-11T09:41:07.000Z", "2024-03-11T10:02:00.000Z"},
  };
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    // The zone's name doubles as the sheet's name, so stored(z.zone) returns the trades of this
    // pass and not those of the other zone.
    makeSheet(z.zone);
    EXPECT_EQ(runIn(z.zone, file, z.zone).imported, 2);
    // The second trade's short was opened by a hot-key sale.
    const double net = expectCells(stored(z.zone), {"DIRECTION", "ENTRY_DATETIME", "COMMISSIONS", "FEE", "PNL_NET"},
                                   {{"Long", z.entry0, "-1.3", "-0.01", "43.69"},
                                    {"Short", z.entry1, "-1.3", std::nullopt, "13.7"}});
    // 43.69 + 13.70 = 57.39.
    EXPECT_NEAR(net, 57.39, 0.001);  // the statement's own total of the day
  }
}

// A paper account's statement books no cash: its fills stand in "Account Trade History".
TEST_F(ThinkorSwimCsvImporterTest, PaperAccountsFromTheTradeHistory) {
  const std::string file = readStatementFixture("thinkorswim_paper_statement.csv");
  ASSERT_TRUE(ThinkorSwimCsvImporter::validate(file));
  const std::vector<std::string> types = {"TICKER", "DIRECTION", "QUANTITY", "ENTRY_PRICE", "EXIT_PRICE",
                                          "COMMISSIONS"};
  // The third and fourth trips share the entry price 128.4 and the entry time: one opening closed
  // in two parts, 60 and 40, at different prices.
  const std::vector<std::vector<std::optional<std::string>>> trips = {
      {"NVDA", "Long", "50", "682.1", "688.35", std::nullopt},  // paper fills cost nothing
      {"NVDA", "Short", "30", "700", "695.55", std::nullopt},
      {"NVDA", "Long", "60", "128.4", "129.15", std::nullopt},
      {"NVDA", "Long", "40", "128.4", "127.9", std::nullopt},
      {"NVDA 07-19-24 130C", "Long", "2", "4.15", "4.9", std::nullopt},
  };
  // The two zones differ by five hours in February and by four in July: 09:32:01 in New York is
  // 14:32:01 UTC in winter, 09:35:00 is 13:35:00 in summer. A fixed offset would fail one of the
  // two.
  const struct {
    const char* zone;
    const char* entries[5];
  } zones[] = {
      {"America/New_York",
       {"2024-02-05T14:32:01.000Z", "2024-02-06T18:00:05.000Z", "2024-07-08T13:35:00.000Z",
        "2024-07-08T13:35:00.000Z", "2024-07-09T13:45:00.000Z"}},
      {"UTC",
       {"2024-02-05T09:32:01.000Z", "2024-02-06T13:00:05.000Z", "2024-07-08T09:35:00.000Z",
        "2024-07-08T09:35:00.000Z", "2024-07-09T09:45:00.000Z"}},
  };
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    makeSheet(z.zone);
    EXPECT_EQ(runIn(z.zone, file, z.zone).imported, 5);
    auto trades = stored(z.zone);
    expectCells(trades, types, trips);
    std::vector<std::vector<std::optional<std::string>>> entries;
    // expectCells takes rows of cells, so each time is wrapped as a row of one.
    for (const char* e : z.entries) entries.push_back({e});
    expectCells(trades, {"ENTRY_DATETIME"}, entries);
    // The stocks' net, without the option (whose multiplier is not this test's question).
    trades.pop_back();
    // Price difference times quantity: 50 x 6.25 = 312.5, 30 x 4.45 = 133.5, 60 x 0.75 = 45 and 40
    // x -0.5 = -20, together 471. The option could be dropped with pop_back because it is the last
    // trade.
    EXPECT_NEAR(expectCells(trades, {"PNL_NET"}, {{"312.5"}, {"133.5"}, {"45.0"}, {"-20.0"}}), 471.00, 0.001);
  }

  // Cut short inside the last fill: the option stays open; the rest imports.
  makeSheet("cut");
  // If the fixture no longer held this text, find would return npos, substr would keep the whole
  // file and five trades would be imported, so the check also notices a changed fixture.
  EXPECT_EQ(runIn("UTC", file.substr(0, file.find(",4.90,4.90")), "cut").imported, 4);
  // Neither table holds a fill: the no-trades message.
  const std::string empty = "Cash Balance\n\nAccount Trade History\n"
                            ",Exec Time,Spread,Side,Qty,Pos Effect,Symbol,Exp,Strike,Type,Price,Net Price,Order Type\n";
  // validate looks at the titles and headers, not at the rows, so a statement without fills passes
  // here and fails only in run.
  EXPECT_TRUE(ThinkorSwimCsvImporter::validate(empty));
  makeSheet("empty");
  EXPECT_THROW(runIn("UTC", empty, "empty"), BadStateError);
  // The section titles are not enough: this history header lacks needed columns such as Symbol and
  // Price.
  EXPECT_FALSE(ThinkorSwimCsvImporter::validate("Cash Balance\n\nAccount Trade History\n,Exec Time,Side,Qty\n"));
}

// One expected trade as stored text. For commissions and fee, nullopt means that the cell is
// absent, which is how a trade without such costs is stored.
struct Cells {
  const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *exitPrice;
  std::optional<std::string> commissions, fee;
  const char* externalId;
};

TEST_F(ThinkorSwimCsvImporterTest, CashBalanceTradesWithTheirShareOfEachReference) {
  const std::string content = readStatementFixture("thinkorswim_account_statement.csv");
  ASSERT_TRUE(ThinkorSwimCsvImporter::validate(content));
  // Reference 1001 (two rows of 100, -1.30) is shared by the first two trades, 2001 and
  // 2002 (three contracts) by the two option trades; ABC has no fees and its sell no REF #.
  const Cells expected[] = {
      {"XYZ", "Long", "100", "2024-01-05T09:30:00.000Z", "2024-01-05T10:00:00.000Z", "12.5", "13", "-1.3", "-0.02",
       "tos:tos:1001-tos:1002"},
      {"XYZ", "Long", "100", "2024-01-05T09:30:01.000Z", "2024-01-05T10:05:00.000Z", "12.5", "13.25", "-1.3",
       "-0.03", "tos:tos:1001-tos:1003"},
      {"SPY 01-19-24 470C", "Long", "2", "2024-01-08T11:00:00.000Z", "2024-01-08T14:00:00.000Z", "2.5", "3", "-2.5",
       std::nullopt, "tos:tos:2001-tos:2002"},
      {"SPY 01-19-24 470C", "Long", "1", "2024-01-08T11:00:02.000Z", "2024-01-08T14:00:00.000Z", "2.6", "3",
       "-1.25", std::nullopt, "tos:tos:2001-tos:2002"},
      {"ABC", "Long", "1000", "2024-01-09T09:31:00.000Z", "2024-01-09T09:40:00.000Z", "5", "5.1", std::nullopt,
       std::nullopt, "tos:tos:3001-tos:row12"},
  };
  // The two option trades show the split by quantity: together they carry -3.75 for three
  // contracts, or -1.25 each, so the trade of two gets -2.5 and the trade of one gets -1.25.
  const ImportResult r = run(content);
  EXPECT_EQ(r.total, 5);
  EXPECT_EQ(r.imported, 5);  // the second option trade shares both ids but not its fingerprint
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 5u);
  // Summed over all trades to show that splitting a reference loses nothing and counts nothing
  // twice: -1.3 - 1.3 - 2.5 - 1.25 = -6.35 for commissions.
  double commissions = 0, fees = 0;
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const Cells& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
    EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
    EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commissions);
    EXPECT_EQ(storedCell(t, "FEE"), e.fee);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "ThinkorSwim Account Statement");
    // One opening and one closing fill for each trade, also where an order was filled in several
    // rows.
    EXPECT_EQ(t.fills, 2);
    // A trade without the cell adds 0; stod would throw on an empty string.
    commissions += std::stod(storedCell(t, "COMMISSIONS").value_or("0"));
    fees += std::stod(storedCell(t, "FEE").value_or("0"));
  }
  // The file's amounts of the closed rows, neither more nor less.
  EXPECT_NEAR(commissions, -6.35, 1e-9);
  // -0.02 - 0.03 = -0.05; the other three trades have no fee cell.
  EXPECT_NEAR(fees, -0.05, 1e-9);
  // Fees live beside the executions: the fills carry none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE commission <> 0"), 0);

  const ImportResult again = run(content);
  EXPECT_EQ(again.imported, 0);
  // All five are found again, including the two option trades with the same external id.
  ASSERT_EQ(again.duplicates, 5);
  EXPECT_EQ(again.duplicateCandidates[0].key, "tos_0");
  // This line ends at the prices, without a profit or loss.
  EXPECT_EQ(again.duplicateCandidates[2].displayLine,
            "01/08 11:00 \u00B7 SPY 01-19-24 470C \u00B7 Long \u00B7 2 \u00B7 2.5\u21923");
}

TEST_F(ThinkorSwimCsvImporterTest, Descriptions) {
  // The fields are side, unsigned quantity, symbol, price and multiplier. The side comes from BOT
  // or SOLD, so the sign of the quantity is dropped: "SOLD -1,000" is a sale of 1000. Option
  // symbols are rebuilt as month-day-year plus strike and C or P, so the differently written forms
  // of one contract give the same symbol. The strike keeps its digits as written (".5" stays
  // ".5P"), and the multiplier is set only where the text states one.
  const struct {
    const char* text;
    std::optional<TosDescription> parsed;
  } cases[] = {
      {"BOT +2 SPY 1/19/24 Call 470 @ 2.50", TosDescription{"Buy", 2, "SPY 01-19-24 470C", 2.5, std::nullopt}},
      {"BOT +2 SPY 1/19/2024 Put 470.5 @ 1.05", TosDescription{"Buy", 2, "SPY 01-19-24 470.5P", 1.05, std::nullopt}},
      {"sold +1 SPY 1/19/24 call 470 @ 2.50", TosDescription{"Sell", 1, "SPY 01-19-24 470C", 2.5, std::nullopt}},
      {"  SOLD -1,000 XYZ @ 12.50 ", TosDescription{"Sell", 1000, "XYZ", 12.5, std::nullopt}},
      {"BOT 100 BRK.B @12", TosDescription{"Buy", 100, "BRK.B", 12, std::nullopt}},
      {"bot +100 XYZ @ 12.50", std::nullopt},  // the stock form is upper case only
      {"BOT +0 XYZ @ 12.50", std::nullopt},
      {"BOT +100 XYZ @ 1.2.3", std::nullopt},
      {"BOT +1 /ESH24 @ 4800", std::nullopt},
      // The statement's own option line: multiplier, series tag, day, month, year.
      {"BOT +1 SPY 100 (Weeklys) 19 JAN 24 470 CALL @ 2.50", TosDescription{"Buy", 1, "SPY 01-19-24 470C", 2.5, 100}},
      {"SOLD -2 SPY 100 (Weeklys) 19 JAN 24 470 CALL @3.00", TosDescription{"Sell", 2, "SPY 01-19-24 470C", 3, 100}},
      {"SOLD -10 XYZ 100 16 FEB 24 0.5 PUT @.20", TosDescription{"Sell", 10, "XYZ 02-16-24 0.5P", 0.2, 100}},
      {"BOT +1 SPY 100 (Quarterlys) 28 MAR 24 .5 put @1", TosDescription{"Buy", 1, "SPY 03-28-24 .5P", 1, 100}},
      {"BOT +3 NDX 10 5 APR 24 18000 CALL @12", TosDescription{"Buy", 3, "NDX 04-05-24 18000C", 12, 10}},
      {"BOT +1 SPY 100 19 XYZ 24 470 CALL @2.50", std::nullopt},  // no month
      {"BOT +1 SPY 100 19 JAN 2024 470 CALL @2.50", std::nullopt},
      {"BOT +1 SPY 100 19 JAN 24 470 CALL", std::nullopt},
      // Fills sent by a hot key name the key first.
      {"KEY: F2 SOLD -100 AMZN @9.65", TosDescription{"Sell", 100, "AMZN", 9.65, std::nullopt}},
      {"KEY:Shift+F3 BOT +2 SPY 1/19/24 Call 470 @ 2.50", TosDescription{"Buy", 2, "SPY 01-19-24 470C", 2.5, std::nullopt}},
      {"KEY: SOLD -100 AMZN @9.65", std::nullopt},  // no key name
      {"KEY F2 SOLD -100 AMZN @9.65", std::nullopt},
      {"", std::nullopt},
  };
  // The text is added to the message, since the loop would not otherwise tell which case failed.
  for (const auto& c : cases) EXPECT_EQ(ThinkorSwimCsvImporter::parseDescription(c.text), c.parsed) << c.text;
}

TEST_F(ThinkorSwimCsvImporterTest, DatesMoneyAndSections) {
  // Dates are month first, and years of two or four digits give the same result. Seconds and a
  // year are required. A month of 13 is not refused: it carries into the next year, so 13/5/24
  // becomes 5 January 2025.
  const struct {
    const char *date, *time;
    std::optional<std::string> iso;
  } times[] = {
      {"1/5/24", "9:30:00", "2024-01-05T09:30:00.000Z"},
      {"1/5/2024", "09:30:05", "2024-01-05T09:30:05.000Z"},
      {"13/5/24", "9:30:00", "2025-01-05T09:30:00.000Z"},  // rolls over
      {"1/5/24", "9:30", std::nullopt},
      {"1/5", "9:30:00", std::nullopt},
      {"1/5/24", "", std::nullopt},
      {"1/x/24", "9:30:00", std::nullopt},
  };
  for (const auto& t : times) {
    // Without a zone the wall clock is taken as UTC.
    const auto at = ThinkorSwimCsvImporter::parseDateTime(t.date, t.time);
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, t.iso) << t.date << " " << t.time;
  }
  const struct {
    const char* text;
    double value;
  } money[] = {{"(0.65)", -0.65}, {"$1,234.50", 1234.5}, {"-", 0}, {"", 0}, {"-1.30", -1.3}, {"abc", 0}};
  // Brackets mean a negative amount. Text that is no number gives 0, just as an empty cell or "-"
  // does, so a caller cannot tell them apart.
  for (const auto& m : money) EXPECT_EQ(parseSignedDollar(m.text), m.value) << m.text;

  const std::string header = "DATE,TIME,TYPE,REF #,DESCRIPTION,Misc Fees,Commissions & Fees,AMOUNT\n";
  // The section title may be quoted or followed by empty cells. Both the title and a complete
  // header are needed: the refusals below are a header with missing columns, a header without its
  // title, and an empty file.
  EXPECT_TRUE(ThinkorSwimCsvImporter::validate("\"Cash Balance\"\n" + header));
  EXPECT_TRUE(ThinkorSwimCsvImporter::validate("Cash Balance,,,\n" + header));
  EXPECT_FALSE(ThinkorSwimCsvImporter::validate("Cash Balance\nDATE,TIME,TYPE,DESCRIPTION\n"));
  EXPECT_FALSE(ThinkorSwimCsvImporter::validate(header));
  EXPECT_FALSE(ThinkorSwimCsvImporter::validate(""));

  // The header in another order reads the same executions and amounts.
  const std::string section =
      "Cash Balance\n" + header +
      "1/5/24,9:30:00,TRD,7,BOT +100 XYZ @ 12.50,-0.01,-0.65,-1250\n"
      "1/5/24,9:31:00,TRD,,SOLD -100 XYZ @ 12.75,,-0.65,1275\n";
  const std::string reordered =
      "Cash Balance\nAMOUNT,Commissions & Fees,DESCRIPTION,REF #,TIME,DATE,TYPE,Misc Fees\n"
      "-1250,-0.65,BOT +100 XYZ @ 12.50,7,9:30:00,1/5/24,TRD,-0.01\n"
      "1275,-0.65,SOLD -100 XYZ @ 12.75,,9:31:00,1/5/24,TRD,\n";
  // Filled through the pointer next to the returned executions. Each text gets its own object so
  // that the amounts of the two readings can be compared.
  ExecutionAmounts a, b;
  const auto ex = ThinkorSwimCsvImporter::extractExecutions(section, &a);
  // Columns are found by name. Had they been taken by position, the reordered text would put
  // amounts where dates are expected.
  EXPECT_EQ(ThinkorSwimCsvImporter::extractExecutions(reordered, &b), ex);
  EXPECT_EQ(a.commission, b.commission);
  EXPECT_EQ(a.fee, b.fee);
  ASSERT_EQ(ex.size(), 2u);
  // This sale has no REF #, so its id comes from its row. With the section's header as row 1 the
  // sale is row 3, although it is the fourth line of the text.
  EXPECT_EQ(ex[1].externalId, "tos:row3");
  EXPECT_TRUE(ex[1].positionalId);
  // The purchase has reference 7, which names the order itself rather than a place in the file.
  EXPECT_FALSE(ex[0].positionalId);

  // A section of non-trade rows only, or no section: the no-trades message.
  for (const std::string& text : {"Cash Balance\n" + header + "1/2/24,00:00:00,BAL,,Cash balance,,,\n", header}) {
    try {
      run(text);
      // Reached only when run did not throw.
      ADD_FAILURE();
    } catch (const BadStateError& e) {
      // rfind with position 0 tests for a prefix, so the message may go on after this sentence.
      EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed trades found in the ThinkorSwim CSV.", 0), 0u);
    }
  }
}

TEST_F(ThinkorSwimCsvImporterTest, ZeroFeesWriteNoCellsAndColumnsAreEnsuredOnce) {
  // With a column already present, the run adds just the cost columns it needs, which the counts
  // below rely on.
  addColumn("ticker", "TICKER", 0);
  const std::string text =
      "Cash Balance\nDATE,TIME,TYPE,REF #,DESCRIPTION,Misc Fees,Commissions & Fees,AMOUNT\n"
      "1/5/24,9:30:00,TRD,1,BOT +100 XYZ @ 12.50,0,0,-1250\n"
      "1/5/24,9:31:00,TRD,2,SOLD -100 XYZ @ 12.75,,,1275\n";
  EXPECT_EQ(run(text).imported, 1);
  // The columns are created even though this trade has no costs to put in them.
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name || ' ' || width, ', ') FROM template_columns "
                             "WHERE semantic_type IN ('COMMISSIONS', 'FEE') ORDER BY sort_order"),
            "Commissions 100, Fee 80");
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 1u);
  // Purchase (0, 0) and sale (both empty) add up to zero, and zero writes no cell. The other
  // values of the trade have no column in this template.
  EXPECT_EQ(trades[0].cells.size(), 1u);  // the ticker alone
  run(text);
  // Ticker, Commissions and Fee; the second run added none.
  EXPECT_EQ(liveColumns("s1"), 3);
}

}  // namespace
}  // namespace vp::import_tests
