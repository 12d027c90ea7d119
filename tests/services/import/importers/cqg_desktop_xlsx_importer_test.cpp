/*
 * Runs small CQG order workbooks through the importer and checks what the stages yield. The bytes
 * are decoded into a workbook, the header row is located, the rows below it become executions, and
 * these are paired into position cycles that are stored as trades. The static stages are also
 * called directly with tables of inputs. Tests that store trades share the fixture's database,
 * where a second import into the same sheet meets the trades of the first, so a test that wants a
 * fresh result makes another sheet.
 */
#include "services/import/importers/cqg_desktop_xlsx_importer.h"

#include "../xlsx/xlsx_fixtures.h"
#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/xlsx/xlsx_error.h"
#include "services/import/xlsx/xlsx_reader.h"
#include "importer_own_cells.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

using xlsx_tests::readXlsxFixture;

class CqgDesktopXlsxImporterTest : public StatementImportTest {
 protected:
  // The zone comes before the sheet here, the reverse of the importer's own order. Both are
  // strings, so swapping them at a call compiles without complaint. The empty braces mean that no
  // progress callback is given.
  ImportResult run(const std::string& bytes, const std::string& zone = "America/Chicago",
                   const std::string& sheet = "s1") {
    return CqgDesktopXlsxImporter(*db).run(bytes, {}, sheet, zone, "u1");
  }
};

TEST_F(CqgDesktopXlsxImporterTest, PositionCyclesPricedByTheContract) {
  // Cells are compared as stored text. Gross P&L follows from price move, quantity and contract
  // multiplier: EPZ24 moves 10 points on 2 contracts and gives 1000, hence 50 a point; CLN4 moves
  // 0.75 on 2 and gives 1500, hence 1000 a point. Net is gross less commissions, 1000 - 5 = 995.
  // An empty gross or net expects no cell from the importer.
  struct Expected {
    const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *exitPrice, *commissions, *holding;
    std::optional<std::string> gross, net;
    const char* externalId;
  };
  // The external id joins the ids of the opening and closing executions, which carry a "cqg:" of
  // their own, so the prefix shows up twice. Sale 203 closes one position and opens the next; the
  // "_flip" suffix marks its second role.
  const Expected expected[] = {
      {"EPZ24", "Long", "2", "2024-03-05T15:30:00.000Z", "2024-03-05T15:45:00.000Z", "5100", "5110", "5", "15m", "1000",
       "995", "cqg:cqg:101-cqg:102"},
      // Two buys, then a sale of 3 closes the long 2 and opens a short 1.
      {"CLN4", "Long", "2", "2024-03-05T19:05:07.000Z", "2024-03-05T19:10:00.000Z", "80.25", "81", "3", "4m 53s",
       "1500", "1497", "cqg:cqg:201-cqg:203"},
      {"CLN4", "Short", "1", "2024-03-05T19:10:00.000Z", "2024-03-05T19:20:00.000Z", "81", "80", "1.5", "10m", "1000",
       "998.5", "cqg:cqg:203_flip-cqg:204"},
      {"F.US.EPZ24", "Long", "1", "2024-03-05T20:00:00.000Z", "2024-03-05T20:30:00.000Z", "5000", "5010", "0", "30m",
       std::nullopt, std::nullopt, "cqg:cqg:301-cqg:302"},
  };
  // The one-line custom formats are taken out before reading; spread over lines they
  // stay, and the report reads the same.
  for (const char* file : {"cqg_orders_filled.xlsx", "cqg_numfmts_multiline.xlsx"}) {
    SCOPED_TRACE(file);
    // Both files hold the same orders. With a sheet for each, the second import counts four new
    // trades instead of four duplicates.
    const std::string sheet = std::string("sheet_") + file;
    makeSheet(sheet);
    const ImportResult r = run(readXlsxFixture(file), "America/Chicago", sheet);
    EXPECT_EQ(r.total, 4);
    EXPECT_EQ(r.imported, 4);
    EXPECT_EQ(liveColumns(sheet), 11);
    const auto trades = stored(sheet);
    // This must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(trades.size(), std::size(expected));
    for (size_t i = 0; i < trades.size(); ++i) {
      SCOPED_TRACE(i);
      const Expected& e = expected[i];
      const StoredTrade& t = trades[i];
      EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
      EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
      EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
      EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
      EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
      EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
      EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commissions);
      EXPECT_EQ(storedCell(t, "HOLDING_TIME"), e.holding);
      // Without a known multiplier the importer writes no P&L (the back-fill may).
      EXPECT_EQ(importerCell(conn(), t.id, sheet, "PNL_GROSS"), e.gross);
      EXPECT_EQ(importerCell(conn(), t.id, sheet, "PNL_NET"), e.net);
      EXPECT_EQ(t.externalId, e.externalId);
      EXPECT_EQ(t.sourceLabel, "CQG Orders");
      EXPECT_EQ(t.fills, 0);
    }
    // The strict fingerprint is fed the gross 1000, not the net 995. The two long numbers are the
    // entry and exit instants in UTC milliseconds, 15:30 and 15:45 on 5 March 2024.
    EXPECT_EQ(trades[0].fingerprint,
              FingerprintService::computeStrict("EPZ24", "Long", 1'709'652'600'000, 5100, 1'709'653'500'000, 5110,
                                                1000.0, 2.0));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 0);
  // Four trades from each of the two files, with one queued create per trade.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'create'"), 8);
}

TEST_F(CqgDesktopXlsxImporterTest, Validate) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // A ticket column is optional, while a header in row 11 lies too deep to be found. The CSV has
  // fitting column names and still fails, because it is not a workbook. A truncated workbook gives
  // false here and does not throw, unlike in run.
  const Case cases[] = {
      {"orders filled", readXlsxFixture("cqg_orders_filled.xlsx"), true},
      {"styles over lines", readXlsxFixture("cqg_numfmts_multiline.xlsx"), true},
      {"header in row 4", readXlsxFixture("cqg_header_row4.xlsx"), true},
      {"header in row 11", readXlsxFixture("cqg_header_row11.xlsx"), false},
      {"five names", readXlsxFixture("cqg_five_names.xlsx"), false},
      {"no ticket column", readXlsxFixture("cqg_no_ticket.xlsx"), true},
      {"another platform's workbook", readXlsxFixture("atas_statistics.xlsx"), false},
      {"truncated", readXlsxFixture("cqg_truncated.xlsx"), false},
      {"a CSV", "Account,B/S,Qty,Symbol,Avg Fill P,Fill T,Trade Date\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CqgDesktopXlsxImporter::validate(c.bytes), c.valid) << c.name;
  const XlsxWorkbook book = decodeXlsx(readXlsxFixture("cqg_orders_filled.xlsx"));
  // The result is an index into the sheet's rows, with -1 for no header, so it has to be tested
  // before it is used.
  EXPECT_EQ(CqgDesktopXlsxImporter::findHeaderRowIndex(book.sheets[0]), 3);
  EXPECT_EQ(CqgDesktopXlsxImporter::findHeaderRowIndex(decodeXlsx(readXlsxFixture("cqg_header_row11.xlsx")).sheets[0]),
            -1);
}

TEST_F(CqgDesktopXlsxImporterTest, OrderRows) {
  const auto ex =
      CqgDesktopXlsxImporter::extractExecutions(decodeXlsx(readXlsxFixture("cqg_orders_filled.xlsx")), "UTC");
  // Working, Cancelled and "Buy to open" are left out; an empty status is kept.
  ASSERT_EQ(ex.size(), 8u);
  EXPECT_EQ(ex[0].side, "Buy");
  // The sign is dropped, so that a charge is a positive amount that can be subtracted from gross.
  EXPECT_EQ(ex[0].commission, 2.5);  // -2.5
  EXPECT_EQ(ex[0].externalId, "cqg:101");
  EXPECT_FALSE(ex[0].positionalId);
  EXPECT_EQ(ex[2].side, "Buy");  // b
  EXPECT_EQ(ex[2].externalId, "cqg:201");
  // This is the order that opens the CLN4 long in the first test. Read as UTC it is 13:05:07; read
  // as Chicago time, six hours behind in early March, it is 19:05:07.
  EXPECT_EQ(isoUtcMs(ex[2].time), "2024-03-05T13:05:07.000Z");  // with U+202F before PM
  EXPECT_EQ(isoUtcMs(ex[3].time), "2024-03-05T13:06:00.000Z");  // with U+00A0
  EXPECT_EQ(ex[4].side, "Sell");                                // s
  EXPECT_EQ(ex[4].quantity, 3);

  // Without a ticket column the sheet row stands in, and proves nothing across files.
  const auto rows = CqgDesktopXlsxImporter::extractExecutions(decodeXlsx(readXlsxFixture("cqg_no_ticket.xlsx")), "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].externalId, "cqg:row5");
  EXPECT_TRUE(rows[0].positionalId);
  const ImportResult r = run(readXlsxFixture("cqg_no_ticket.xlsx"));
  ASSERT_EQ(r.imported, 1);
  EXPECT_EQ(stored()[0].externalId, "cqg:cqg:row5-cqg:row6");
  // The execution ids repeat exactly, yet ids made from row numbers could belong to other orders
  // in another file. The match therefore rests on the trade's content.
  const ImportResult again = run(readXlsxFixture("cqg_no_ticket.xlsx"));
  EXPECT_EQ(again.duplicates, 1);  // by its fingerprint
  EXPECT_EQ(again.duplicateCandidates[0].key, "cqg_0");
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "03/05 15:30 \u00B7 EPZ24 \u00B7 Long \u00B7 1 \u00B7 5100\u21925101.25");
}

TEST_F(CqgDesktopXlsxImporterTest, DatesAndTimes) {
  // Tokyo is nine hours ahead of UTC, so a fall back to the local zone can't be mistaken for UTC
  // or Chicago: 9:30 becomes 00:30 UTC, against 15:30 for Chicago.
  setLocalZoneForTesting(findZone("Asia/Tokyo").zone);
  struct Case {
    const char *date, *time, *zone;
    std::optional<std::string> iso;
  };
  // Seconds are required, as is a blank before AM or PM. Without a marker the clock has 24 hours.
  // Values out of range carry over: 30 February 2024 is 1 March, and hour 25 moves it on to 01:00
  // on 2 March. An unknown zone name falls back to the computer's zone and does not reject the
  // row.
  const Case cases[] = {
      {"3/5/24", "1:05:07 PM", "UTC", "2024-03-05T13:05:07.000Z"},
      {"3/5/24", "1:05:07\u202FPM", "UTC", "2024-03-05T13:05:07.000Z"},
      {"3/5/2024", "12:00:00 AM", "UTC", "2024-03-05T00:00:00.000Z"},
      {"3/5/2024", "12:00:00 pm", "UTC", "2024-03-05T12:00:00.000Z"},
      {"03/05/2024", "13:05:07", "UTC", "2024-03-05T13:05:07.000Z"},
      {"3/5/2024", "9:30:00 AM", "America/Chicago", "2024-03-05T15:30:00.000Z"},
      {"3/5/2024", "9:30:00 AM", "auto", "2024-03-05T00:30:00.000Z"},   // the computer's zone
      {"3/5/2024", "9:30:00 AM", "", "2024-03-05T00:30:00.000Z"},
      {"3/5/2024", "9:30:00 AM", "Mars/Olympus", "2024-03-05T00:30:00.000Z"},
      {"2/30/24", "25:00:00", "UTC", "2024-03-02T01:00:00.000Z"},  // rolls over
      {"3/5/24", "1:05 PM", "UTC", std::nullopt},
      {"3/5/24", "1:05:07PM", "UTC", std::nullopt},
      {"2024-03-05", "13:05:07", "UTC", std::nullopt},
      {"3/5/124567", "13:05:07", "UTC", std::nullopt},
      {"", "13:05:07", "UTC", std::nullopt},
      {"3/5/24", " ", "UTC", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto ms = CqgDesktopXlsxImporter::parseDateTime(c.date, c.time, c.zone);
    EXPECT_EQ(ms ? std::optional<std::string>(isoUtcMs(*ms)) : std::nullopt, c.iso) << c.date << " " << c.time;
  }
}

TEST_F(CqgDesktopXlsxImporterTest, Symbols) {
  using T = CqgDesktopXlsxImporter::SymbolTriple;
  struct Case {
    const char* in;
    T out;
  };
  // The triple holds the cleaned symbol, the asset class and the root. Known CQG roots are
  // translated, such as EP to ES and ENQ to NQ. A symbol that fits no pattern stays whole as its
  // own root: F.US.EPZ24 does so, and the first test finds no importer P&L for it.
  const Case cases[] = {
      {"EPZ24", {"EPZ24", "Futures", "ES"}},
      {" epz24 ", {"EPZ24", "Futures", "ES"}},
      {"ENQH25C18000", {"ENQH25C18000", "Options", "NQ"}},
      {"EPZ4P5000", {"EPZ4P5000", "Options", "ES"}},
      {"ERTYM24", {"ERTYM24", "Futures", "RTY"}},
      {"CLN4", {"CLN4", "Futures", "CL"}},
      {"F.US.EPZ24", {"F.US.EPZ24", "Futures", "F.US.EPZ24"}},
      {"EPZ24C12", {"EPZ24C12", "Futures", "EPZ24C12"}},  // a strike needs three digits
      {"", {"", "Futures", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(CqgDesktopXlsxImporter::cleanCqgSymbol(c.in), c.out) << c.in;
}

TEST_F(CqgDesktopXlsxImporterTest, TemplatesAndWholeFileFailures) {
  // With two columns already in the template, the import adds two more, where an empty sheet got
  // eleven. The new gross column comes last, at sort order 3 counted from zero.
  addColumn("c_ticker", "TICKER", 0);
  addColumn("c_net", "PNL_NET", 1);
  run(readXlsxFixture("cqg_header_row4.xlsx"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'tpl' AND deleted_at IS NULL"), 4);
  EXPECT_EQ(count("SELECT sort_order FROM template_columns WHERE semantic_type = 'PNL_GROSS'"), 3);
  EXPECT_EQ(count("SELECT width FROM template_columns WHERE semantic_type = 'PNL_GROSS'"), 110);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(storedCell(trades[0], "PNL_NET"), "50");

  // A header that can't be found ends in the same message as a report without a closed round trip.
  const std::string kNoTrades =
      "Bad state: No closed trades found in the CQG Orders report. Make sure the date range covers complete "
      "round-trips \u2014 at least one BUY and one matching SELL on the same symbol.";
  for (const char* file : {"cqg_header_row11.xlsx", "cqg_five_names.xlsx"}) {
    const std::string sheet = std::string("x_") + file;
    makeSheet(sheet);
    try {
      run(readXlsxFixture(file), "UTC", sheet);
      ADD_FAILURE() << file;
    } catch (const BadStateError& e) {
      EXPECT_EQ(e.what(), kNoTrades) << file;
    }
    EXPECT_EQ(liveColumns(sheet), 0) << file;  // a file without trades writes no column
  }
  makeSheet("broken");
  // Damage to the workbook itself surfaces as XlsxError, not as the message about missing trades.
  // The decoding fails before a column or trade is written.
  EXPECT_THROW(run(readXlsxFixture("cqg_truncated.xlsx"), "UTC", "broken"), XlsxError);
  EXPECT_EQ(liveColumns("broken"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE sheet_id = 'broken'"), 0);
}

}  // namespace
}  // namespace vp::import_tests
