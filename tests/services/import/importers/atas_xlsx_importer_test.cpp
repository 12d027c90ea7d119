/*
 * Workbook fixtures are imported into a test database and the stored trades, cells, columns and
 * fills are read back. The path under test pairs executions first in, first out, looks each trade
 * up in the journal by symbol and times, and takes net P&L and ticks from there. Other tests call
 * the importer's static steps directly, with cells built in memory or a decoded workbook. Imports
 * are often run twice, because the second run must recognise what the first one stored and add no
 * columns.
 */
#include "services/import/importers/atas_xlsx_importer.h"

#include "../xlsx/xlsx_fixtures.h"
#include "domain/models/bad_state_error.h"
#include "services/import/xlsx/xlsx_error.h"
#include "services/import/xlsx/xlsx_reader.h"
#include "importer_own_cells.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

using xlsx_tests::readXlsxFixture;

class AtasXlsxImporterTest : public StatementImportTest {
 protected:
  // A new importer is built for each call, so a repeated import can know the earlier one only
  // through the database.
  ImportResult run(const std::string& bytes, const std::string& sheet = "s1") {
    return AtasXlsxImporter(*db).run(bytes, {}, sheet, "u1");
  }
  // The importer's own cells: the back-fill computes a net P&L for trades without one.
  std::optional<std::string> own(const StoredTrade& t, const std::string& type, const std::string& sheet = "s1") {
    return importerCell(conn(), t.id, sheet, type);
  }
  // The ticks column has no semantic type, so its cell can be found only by the column's name.
  std::optional<std::string> ticks(const StoredTrade& t, const std::string& sheet = "s1") {
    return importerCell(conn(), t.id, sheet, "Profit (ticks)", /*byName=*/true);
  }
};

// The nine executions make five trades of two fills each. That is ten fills, because X5 closes
// both X3 and X4 and is split between them.
TEST_F(AtasXlsxImporterTest, FifoPiecesTakeTheJournalOnce) {
  const ImportResult r = run(readXlsxFixture("atas_statistics.xlsx"));
  EXPECT_EQ(r.total, 5);
  EXPECT_EQ(r.imported, 5);
  EXPECT_EQ(r.failed, 0);
  // Ten columns with a semantic type, from ticker to net P&L, and the one for ticks.
  EXPECT_EQ(liveColumns("s1"), 11);

  struct Expected {
    const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *exitPrice, *commissions, *holding;
    std::optional<std::string> pnl, ticks, externalId;
  };
  // A missing value means that the importer wrote no cell or id. Whole numbers are stored with two
  // decimals (18000.00), others with only the digits they need (18000.5). The last trade lasts 400
  // ms, which gives a holding time of 0s, and it has no external id because one of its executions
  // has none.
  const Expected expected[] = {
      {"ES", "Long", "2.00", "2024-03-05T14:30:00.000Z", "2024-03-05T14:35:10.000Z", "5120.25", "5123.5", "2.48",
       "5m 10s", "322.5", "13.00", "atas:X1-X2"},
      // One journal trade cut by FIFO into two pieces of equal times: its P&L once.
      {"NQ", "Short", "1.00", "2024-03-05T15:00:00.000Z", "2024-03-05T15:10:00.000Z", "18000.00", "17990.00", "1.00",
       "10m", "210.00", "42.00", "atas:X3-X5"},
      {"NQ", "Short", "1.00", "2024-03-05T15:00:00.000Z", "2024-03-05T15:10:00.000Z", "18000.5", "17990.00", "1.00",
       "10m", std::nullopt, std::nullopt, "atas:X4-X5"},
      {"MES", "Long", "1.00", "2024-03-05T16:30:00.000Z", "2024-03-05T16:31:00.000Z", "0.00", "4512.25", "0.00", "1m",
       std::nullopt, std::nullopt, "atas:X6-X7"},
      {"6E", "Long", "1.00", "2024-03-06T09:00:00.000Z", "2024-03-06T09:00:00.400Z", "1.0855", "1.086", "0.00", "0s",
       std::nullopt, std::nullopt, std::nullopt},
  };
  const auto trades = stored();
  // Stops here if the sizes differ, since the loop indexes both lists with one counter.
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
    // Read through own, because storedCell would show the back-filled net where the importer left
    // the cell empty, as on the second NQ piece.
    EXPECT_EQ(own(t, "PNL_NET"), e.pnl);
    EXPECT_EQ(ticks(t), e.ticks);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "ATAS Executions");
    EXPECT_EQ(t.fills, 2);
  }
  // A fill's id is the execution's id followed by # and more text, so the pattern finds the fills
  // of X1 alone and not those of an id such as X10.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE external_id LIKE 'X1#%'"), 1);

  // Again: every trade is a duplicate, the one without ids found by its fingerprint.
  const ImportResult again = run(readXlsxFixture("atas_statistics.xlsx"));
  EXPECT_EQ(again.duplicates, 5);
  // Guards the access to index 4 below. Candidate keys count from 0 in trade order, so atas_4 is
  // the fifth trade, the one without ids.
  ASSERT_EQ(again.duplicateCandidates.size(), 5u);
  EXPECT_EQ(again.duplicateCandidates[4].key, "atas_4");
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "03/05 14:30 \u00B7 ES \u00B7 Long \u00B7 2.00 \u00B7 5120.25\u21925123.5");
  EXPECT_EQ(liveColumns("s1"), 11);
}

TEST_F(AtasXlsxImporterTest, SerialTimesAreTheComputersWallClock) {
  // On 5 March New York is still on winter time, five hours behind UTC, so noon there is 17:00Z.
  setLocalZoneForTesting(findZone("America/New_York").zone);
  const ImportResult r = run(readXlsxFixture("atas_serial_times.xlsx"));
  ASSERT_EQ(r.imported, 1);
  const auto trades = stored();
  // 45356.5 is 2024-03-05 12:00 in New York; the journal's serials match the trade.
  EXPECT_EQ(storedCell(trades[0], "ENTRY_DATETIME"), "2024-03-05T17:00:00.000Z");
  EXPECT_EQ(storedCell(trades[0], "EXIT_DATETIME"), "2024-03-05T17:01:30.000Z");
  EXPECT_EQ(storedCell(trades[0], "HOLDING_TIME"), "1m 30s");
  // The importer's own net comes only from a journal match, and the times are part of the key.
  // Serials on both sheets must therefore be read in the same zone, or this cell would be empty.
  EXPECT_EQ(own(trades[0], "PNL_NET"), "48.76");
  EXPECT_EQ(ticks(trades[0]), "4.00");
}

TEST_F(AtasXlsxImporterTest, RussianSheetNamesReadTheLastSheet) {
  const ImportResult r = run(readXlsxFixture("atas_russian.xlsx"));
  ASSERT_EQ(r.imported, 1);
  const auto trades = stored();
  EXPECT_EQ(storedCell(trades[0], "TICKER"), "NQ");
  // This value shows that the journal is found in this workbook too, not only the executions.
  EXPECT_EQ(own(trades[0], "PNL_NET"), "195.5");
  EXPECT_EQ(storedCell(trades[0], "COMMISSIONS"), "4.5");
}

// The check answers false, and does not throw, for bytes that are no readable workbook. For the
// same truncated file, run throws XlsxError. A workbook with only a journal and a summary is
// turned down as well, since trades are built from executions.
TEST_F(AtasXlsxImporterTest, Validate) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"statistics", readXlsxFixture("atas_statistics.xlsx"), true},
      {"executions only", readXlsxFixture("atas_serial_times.xlsx"), true},
      {"Russian", readXlsxFixture("atas_russian.xlsx"), true},
      {"journal and summary", readXlsxFixture("atas_journal_summary.xlsx"), false},
      {"another platform's workbook", readXlsxFixture("cqg_orders_filled.xlsx"), false},
      {"truncated", readXlsxFixture("cqg_truncated.xlsx"), false},
      {"a CSV", "Instrument,Time\nES,1\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AtasXlsxImporter::validate(c.bytes), c.valid) << c.name;
}

TEST_F(AtasXlsxImporterTest, ColumnsAreAddedOnceToATemplateWithColumns) {
  addColumn("c_ticker", "TICKER", 0);
  // The gap in the order is deliberate input: new columns must follow the highest sort order, 4,
  // and so start at 5, not at the column count of 2.
  addColumn("c_qty", "QUANTITY", 4);
  run(readXlsxFixture("atas_serial_times.xlsx"));
  std::vector<std::string> added;
  {
    // The block ends the statement and releases the lock before the helpers below use the
    // connection again.
    std::lock_guard lock(conn().mutex());
    // In SQLite, joining text with NULL gives NULL, so without COALESCE a column with no semantic
    // type would lose its whole line. The ticks column appears with nothing between its two
    // colons.
    auto st = conn().prepare(
        "SELECT display_name || ':' || COALESCE(semantic_type, '') || ':' || sort_order || ':' || width "
        "FROM template_columns WHERE template_id = 'tpl' AND id NOT IN ('c_ticker', 'c_qty') ORDER BY sort_order");
    while (st.step()) added.push_back(st.columnText(0));
  }
  // A template that already has columns gets just these three. Direction, times and prices are not
  // added, whereas an empty template is given all eleven columns.
  EXPECT_EQ(added, (std::vector<std::string>{"Commissions:COMMISSIONS:5:100", "PnL Net:PNL_NET:6:100",
                                             "Profit (ticks)::7:110"}));
  // One queue entry for each column the import added; the two that the test inserted itself are
  // not among them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns'"), 3);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].cells.size(), 5u);  // ticker, quantity, commissions, net and the ticks
  EXPECT_EQ(ticks(trades[0]), "4.00");

  run(readXlsxFixture("atas_serial_times.xlsx"));
  // Still the two given columns and the three added ones: the second run finds its own columns and
  // reuses them.
  EXPECT_EQ(liveColumns("s1"), 5);
}

TEST_F(AtasXlsxImporterTest, FailuresOfTheWholeFile) {
  const std::string kNoTrades =
      "Bad state: No closed trades found on the Executions sheet. Make sure you exported with English-language "
      "headers and the file's \"Executions\" tab has data.";
  // No executions sheet but the last (Summary), which has no header: nothing to import.
  makeSheet("a");
  try {
    run(readXlsxFixture("atas_journal_summary.xlsx"), "a");
    ADD_FAILURE() << "no error";
  } catch (const BadStateError& e) {
    EXPECT_EQ(e.what(), kNoTrades);
  }
  EXPECT_EQ(liveColumns("a"), 0);  // nothing is seeded for a file without trades

  // A workbook that cannot be decoded: the reader's error, before any column is written.
  makeSheet("b");
  EXPECT_THROW(run(readXlsxFixture("cqg_truncated.xlsx"), "b"), XlsxError);
  EXPECT_EQ(liveColumns("b"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);

  try {
    // The workbook itself is good here, so the error can come only from the unknown sheet.
    run(readXlsxFixture("atas_statistics.xlsx"), "nope");
    ADD_FAILURE() << "no error";
  } catch (const BadStateError& e) {
    EXPECT_STREQ(e.what(), "Bad state: Sheet not found: nope");
  }
}

// Which field counts depends on the kind: text for text and other, real for real, and integer for
// the rest. There it holds the number itself, 1 for true, or milliseconds for a date or date-time.
XlsxCell cell(XlsxCellKind kind, std::string text = "", int64_t integer = 0, double real = 0) {
  XlsxCell c;
  c.kind = kind;
  c.text = std::move(text);
  c.integer = integer;
  c.real = real;
  return c;
}

TEST_F(AtasXlsxImporterTest, CellRules) {
  setLocalZoneForTesting(findZone("Europe/Berlin").zone);
  // Date cells carry wall-clock fields without a zone. Berlin is one hour ahead of UTC on this
  // day, so these fields stand for the instant 13:30Z. Taking off 52'200'000 ms, which is 14.5
  // hours, gives midnight for the date case.
  const int64_t wall = 1'709'649'000'000;  // fields 2024-03-05 14:30 read as UTC
  struct Case {
    const char* name;
    std::optional<XlsxCell> cell;
    std::string text;
    std::optional<double> number;
    std::optional<std::string> time;  // UTC ISO of the instant
  };
  // The three readings are independent. A number cell also reads as a date serial: 45356 is
  // midnight on 5 March in Berlin, or 23:00Z the day before. Numeric text does not, so "4512.25"
  // has a number but no time. A comma makes "5,125" plain text. An offset in the text overrides
  // the local zone, and a fraction is cut, not rounded: .1239 becomes .123. The string form of a
  // date-time shows the wall-clock fields with a Z, not the instant.
  const Case cases[] = {
      {"missing", std::nullopt, "", std::nullopt, std::nullopt},
      {"text", cell(XlsxCellKind::text, "  4512.25 "), "4512.25", 4512.25, std::nullopt},
      {"thousands", cell(XlsxCellKind::text, "5,125"), "5,125", std::nullopt, std::nullopt},
      {"ISO without zone", cell(XlsxCellKind::text, "2024-03-05T14:30:00"), "2024-03-05T14:30:00", std::nullopt,
       "2024-03-05T13:30:00.000Z"},
      {"ISO with Z", cell(XlsxCellKind::text, "2024-03-05 14:30:00Z"), "2024-03-05 14:30:00Z", std::nullopt,
       "2024-03-05T14:30:00.000Z"},
      {"ISO compact with offset", cell(XlsxCellKind::text, "20240305T1430+0100"), "20240305T1430+0100",
       std::nullopt, "2024-03-05T13:30:00.000Z"},
      {"ISO hours only", cell(XlsxCellKind::text, "2024-03-05 14"), "2024-03-05 14", std::nullopt,
       "2024-03-05T13:00:00.000Z"},
      {"ISO fraction", cell(XlsxCellKind::text, "2024-03-05T14:30:00.1239-05:00"), "2024-03-05T14:30:00.1239-05:00",
       std::nullopt, "2024-03-05T19:30:00.123Z"},
      {"not ISO", cell(XlsxCellKind::text, "3/5/2024 14:30"), "3/5/2024 14:30", std::nullopt, std::nullopt},
      {"no such day", cell(XlsxCellKind::text, "2024-02-30"), "2024-02-30", std::nullopt, std::nullopt},
      {"whole", cell(XlsxCellKind::whole, "", 45356), "45356", 45356, "2024-03-04T23:00:00.000Z"},
      {"real", cell(XlsxCellKind::real, "", 0, 45356.5), "45356.5", 45356.5, "2024-03-05T11:00:00.000Z"},
      {"whole real", cell(XlsxCellKind::real, "", 0, 5), "5.0", 5, "1900-01-03T23:00:00.000Z"},
      {"boolean", cell(XlsxCellKind::boolean, "", 1), "true", std::nullopt, std::nullopt},
      {"date", cell(XlsxCellKind::date, "", wall - 52'200'000), "2024-03-05", std::nullopt,
       "2024-03-04T23:00:00.000Z"},
      {"date-time", cell(XlsxCellKind::dateTime, "", wall), "2024-03-05T14:30:00.000Z", std::nullopt,
       "2024-03-05T13:30:00.000Z"},
      {"error", cell(XlsxCellKind::other, "#N/A"), "#N/A", std::nullopt, std::nullopt},
      {"numeric other", cell(XlsxCellKind::other, " 12 "), "12", 12, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing cell is passed as a null pointer, which all three readers must take as empty.
    const XlsxCell* p = c.cell ? &*c.cell : nullptr;
    EXPECT_EQ(AtasXlsxImporter::cellAsString(p), c.text);
    EXPECT_EQ(AtasXlsxImporter::cellAsDouble(p), c.number);
    const auto t = AtasXlsxImporter::cellAsDateTime(p);
    EXPECT_EQ(t ? std::optional<std::string>(isoUtcMs(*t)) : std::nullopt, c.time);
  }
  // To the millisecond, nothing below it; no calendar for absurd serials.
  EXPECT_EQ(isoUtcMs(*AtasXlsxImporter::oaDateToDateTime(45356.5 + 0.0015 / 86400)), "2024-03-05T11:00:00.002Z");
  EXPECT_EQ(AtasXlsxImporter::oaDateToDateTime(1e300), std::nullopt);

  struct Symbol {
    const char *in, *out;
  };
  // The part after @ goes first, then the month letter and year digits: ESZ4@CME becomes ESZ4,
  // then ES. A suffix that is empty or holds a hyphen is not taken for an exchange, so ES@ and
  // ES@C-ME stay whole. 6E shows that a digit alone does not make a contract code.
  const Symbol symbols[] = {{"ESZ4@CME", "ES"}, {"NQM24@CME", "NQ"}, {"MNQH25", "MNQ"}, {"6E", "6E"},
                            {" ES ", "ES"},     {"ES@", "ES@"},      {"ES@C-ME", "ES@C-ME"}, {"CL@NYMEX@X", "CL"}};
  for (const Symbol& s : symbols) EXPECT_EQ(AtasXlsxImporter::cleanAtasSymbol(s.in), s.out) << s.in;
  // Times go in as milliseconds and stand in the key as microseconds, so 1'000 becomes 1000000.
  EXPECT_EQ(AtasXlsxImporter::journalKey("ES", 1'000, 2'500), "ES|1000000|2500000");
}

TEST_F(AtasXlsxImporterTest, ExecutionRows) {
  const auto ex = AtasXlsxImporter::extractExecutions(decodeXlsx(readXlsxFixture("atas_statistics.xlsx")));
  ASSERT_EQ(ex.size(), 9u);  // six of the fifteen rows are skipped
  EXPECT_EQ(ex[2].side, "SELL");
  EXPECT_EQ(ex[2].commission, 0.5);
  // This execution has no id and no commission. The missing id stays missing, while the missing
  // commission counts as 0.
  EXPECT_EQ(ex[7].externalId, std::nullopt);
  EXPECT_EQ(ex[7].commission, 0);
  const auto journal = AtasXlsxImporter::extractJournal(decodeXlsx(readXlsxFixture("atas_statistics.xlsx")));
  EXPECT_EQ(journal.size(), 3u);
  // The two times are 310 seconds apart, the 5m 10s of the stored ES trade. The lookup throws if
  // the key is absent, which fails the test.
  EXPECT_EQ(journal.at(AtasXlsxImporter::journalKey("ES", 1'709'649'000'000, 1'709'649'310'000)),
            (AtasXlsxImporter::JournalEntry{322.5, 13.0}));
}

}  // namespace
}  // namespace vp::import_tests
