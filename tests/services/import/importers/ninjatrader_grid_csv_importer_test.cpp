/*
 * Checks the import of a trade grid exported as CSV, where each row is a finished round trip.
 * Header recognition, amounts, clock forms and the display line are tried through the importer's
 * static calls; the rest goes through run() into a sheet of the fixture's database and is read
 * back from there. The grid's Profit is net, so gross is worked out by adding the fees, and that
 * sum recurs in most expected values. Failures come in two kinds: an exception when no trade can
 * be read, caught by errorOf(), and entries in errors beside the trades that were stored.
 */
#include "services/import/importers/ninjatrader_grid_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "domain/utils/log.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/reading/import_file_decoder.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// Twelve columns, in the order kTrade7 fills them. Tests append rows to it after a line break, so
// it has none of its own.
const std::string kNinjatraderGridCsvHeader =
    "Trade number,Instrument,Market pos.,Qty,Entry price,Exit price,Entry time,Exit time,Profit,Commission,"
    "Clearing Fee,Exchange Fee";
// The Part's trade 7 without IP and NFA fee columns.
const std::string kTrade7 =
    "7,MES 06-24,Long,2,5120.25,5124.5,3/7/2024 2:05:09 PM,3/7/2024 2:10:09 PM,$39.10,$1.70,$0.40,$1.30";
// The same text is expected for every file that yields no trade and has no unreadable time to
// name.
const std::string kNoRoundTrips =
    "Bad state: No round-trips found in the NinjaTrader Grid CSV. Export from NinjaTrader Desktop V8 \u2192 Control "
    "Center \u2192 Trade Performance \u2192 Trades \u2192 Generate \u2192 Right-click Export.";

class NtGridTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1",
                   const std::string& zone = "America/New_York") {
    return NinjaTraderGridCsvImporter(*db).run(content, {}, sheet, zone, "u1");
  }
  // An empty result means that nothing was thrown, so comparing with a message also fails when the
  // import goes through.
  std::string errorOf(const std::string& content, const std::string& sheet) {
    try {
      run(content, sheet);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  int64_t tradesIn(const std::string& sheet) {
    // The -1 stands for a query that returned no value, which keeps that case apart from a sheet
    // with 0 trades.
    return conn().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ?", sheet).value_or(-1);
  }
};

// New York is UTC-5 on 7 March 2024, so 2:05:09 PM is stored as 19:05:09 UTC. Commissions add up
// the fee columns, and gross is Profit plus that sum: 39.1 + 3.4 = 42.5, and for the loss -25 + 3
// = -22. The external id is the grid's trade number behind "ntgrid:".
TEST_F(NtGridTest, GridRowsBecomeRoundTripsWithFeesAndGross) {
  struct Expected {
    const char *ticker, *direction, *entry, *exit, *entryPrice, *exitPrice, *qty;
    // Optional, because a trade whose exit lies before its entry is still imported but has no
    // holding time cell at all.
    std::optional<std::string> holding;
    const char *commissions, *gross, *net, *externalId;
  };
  const Expected expected[] = {
      {"MES", "Long", "2024-03-07T19:05:09.000Z", "2024-03-07T19:10:09.000Z", "5120.25", "5124.5", "2.00", "5m 0s",
       "3.4", "42.5", "39.1", "ntgrid:7"},
      // 12:30 AM is half past midnight; a loss in parentheses.
      {"NQ", "Short", "2024-03-07T05:30:00.000Z", "2024-03-07T05:31:15.000Z", "18020.00", "18045.00", "1.00",
       "1m 15s", "3.00", "-22.00", "-25.00", "ntgrid:8"},
      // An empty IP fee counts as 0; "pm" in lower case.
      {"CL", "Long", "2024-03-07T17:30:00.000Z", "2024-03-07T18:00:00.000Z", "78.1", "78.5", "3.00", "30m 0s",
       "12.06", "1196.59", "1184.53", "ntgrid:9"},
      // A 24-hour entry beside a 12-hour exit.
      {"ES", "Long", "2024-03-07T20:00:00.000Z", "2024-03-07T20:05:00.000Z", "5130.00", "5131.00", "1.00", "5m 0s",
       "3.2", "53.2", "50.00", "ntgrid:11"},
      // The exit before the entry: no holding time.
      {"ES", "Long", "2024-03-07T20:10:00.000Z", "2024-03-07T20:05:00.000Z", "5130.00", "5131.00", "1.00",
       std::nullopt, "3.2", "0.2", "-3.00", "ntgrid:13"},
  };
  const ImportResult r = run(readStatementFixture("ninjatrader_grid.csv"));
  EXPECT_EQ(r.total, 5);  // Flat and an empty commission are left out
  EXPECT_EQ(r.imported, 5);
  EXPECT_EQ(liveColumns("s1"), 11);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 5u);
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
    EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
    EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "HOLDING_TIME"), e.holding);
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commissions);
    EXPECT_EQ(storedCell(t, "PNL_GROSS"), e.gross);
    EXPECT_EQ(storedCell(t, "PNL_NET"), e.net);
    EXPECT_EQ(t.externalId, e.externalId);
    // A grid row is already a whole trade, so no fills are stored; the check on trade_fills below
    // says the same for the table.
    EXPECT_EQ(t.fills, 0);
    EXPECT_EQ(t.sourceLabel, "NinjaTrader Grid");
  }
  // The two times are 19:05:09 and 19:10:09 UTC in milliseconds, 300,000 apart. The fingerprint
  // takes the gross 42.5, not the 39.1 of the Profit column, and the ticker without its contract
  // month.
  EXPECT_EQ(trades[0].fingerprint, FingerprintService::computeStrict("MES", "Long", 1'709'838'309'000, 5120.25,
                                                                     1'709'838'609'000, 5124.5, 42.5, 2.0));
  // One outbox entry per stored trade.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'create'"), 5);
  EXPECT_TRUE(namespacesOf("trade_fills").empty());

  // The trip holds an instant, and displayLine turns it back into the clock time of the zone it is
  // given: 14:05 here, where the stored cell says 19:05.
  const auto trips = NinjaTraderGridCsvImporter::extractRoundTrips(kNinjatraderGridCsvHeader + "\n" + kTrade7, "America/New_York");
  ASSERT_EQ(trips.size(), 1u);
  EXPECT_EQ(NinjaTraderGridCsvImporter::displayLine(trips[0], "America/New_York"),
            "03/07 14:05 \u00B7 MES \u00B7 Long \u00B7 2.00 \u00B7 5120.25\u21925124.5");
}

// The minus may stand on either side of the dollar sign, and parentheses mean a negative. Text
// without digits gives no value instead of 0, and so does $1e999, which is too large for a double.
TEST_F(NtGridTest, DollarAmounts) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"$1,234.50", 1234.5}, {"($12.50)", -12.5}, {"($25.00)", -25.0}, {"-$3.00", -3.0}, {"$-3.00", -3.0},
      {" $0.40 ", 0.4},      {"39.1", 39.1},      {"$", std::nullopt}, {"", std::nullopt}, {"()", std::nullopt},
      {"USD 5", std::nullopt}, {"$1e999", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(NinjaTraderGridCsvImporter::parseUsDollarNumber(text), value) << text;
  }
}

// The computer's clock format: 12- or 24-hour, with or without seconds.
TEST_F(NtGridTest, TwelveAndTwentyFourHourTimes) {
  // Read in UTC, so the expected instant shows the clock time unchanged. 12:30 AM is 00:30 and
  // 12:30 PM stays 12:30. A year-first date, a missing space before PM, a date alone and an hour
  // without minutes are refused.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"3/7/2024 12:30:00 AM", "2024-03-07T00:30:00.000Z"}, {"3/7/2024 12:30:00 PM", "2024-03-07T12:30:00.000Z"},
      {"3/7/2024 1:00:00 pm", "2024-03-07T13:00:00.000Z"},  {"03/07/2024 11:59:59 am", "2024-03-07T11:59:59.000Z"},
      {"3/7/2024 14:05:09", "2024-03-07T14:05:09.000Z"},    {"3/7/2024 2:05 PM", "2024-03-07T14:05:00.000Z"},
      {"7/2/2026 9:12", "2026-07-02T09:12:00.000Z"},        {"7/2/2026 0:05", "2026-07-02T00:05:00.000Z"},
      {"2024-03-07 2:05:09 PM", std::nullopt},              {"3/7/2024 2:05:09PM", std::nullopt},
      {"3/7/2024", std::nullopt},                           {"3/7/2024 9", std::nullopt},
  };
  for (const auto& [text, iso] : cases) {
    // Only the entry time varies. The exit is fixed on 7 March 2024, so the 2026 entries come
    // after it; the trip is read all the same.
    const std::string file = kNinjatraderGridCsvHeader + "\n1,ES,Long,1,1,2," + text + ",3/7/2024 11:59:59 PM,$1,$0,$0,$0\n";
    const auto trips = NinjaTraderGridCsvImporter::extractRoundTrips(file, "UTC");
    // A refused time leaves no trip, which is mapped to an empty optional to compare with the
    // table.
    EXPECT_EQ(trips.empty() ? std::nullopt : std::optional<std::string>(isoUtcMs(trips[0].entryTime)), iso) << text;
  }
}

// Column names match in any letter case and with spaces around them, and semicolons serve as well
// as commas. Trade number and the fee columns may be missing; without Profit or Market pos. the
// header is refused.
TEST_F(NtGridTest, RecognitionAndFilesWithoutRoundTrips) {
  const std::pair<std::string, bool> headers[] = {
      {kNinjatraderGridCsvHeader, true},
      {"TRADE NUMBER,instrument,Market pos., Qty ,Entry price,Exit price,Entry time,Exit time,Profit,Commission,"
       "Clearing Fee,Exchange Fee,IP Fee,NFA Fee",
       true},
      {"Trade number;Instrument;Market pos.;Qty;Entry price;Exit price;Entry time;Exit time;Profit;Commission;"
       "Clearing Fee;Exchange Fee",
       true},
      {"Trade number,Instrument,Market pos.,Qty,Entry price,Exit price,Entry time,Exit time,Profit,Commission,"
       "Clearing Fee",
       true},  // no Exchange Fee
      // A grid set to fewer columns: what carries the trade is there.
      {"Trade number,Instrument,Market pos.,Qty,Entry price,Exit price,Entry time,Exit time,Profit", true},
      {"Instrument,Market pos.,Qty,Entry price,Exit price,Entry time,Exit time,Profit", true},
      {"Trade number,Instrument,Market pos.,Qty,Entry price,Exit price,Entry time,Exit time,Commission", false},
      {"Trade number,Instrument,Qty,Entry price,Exit price,Entry time,Exit time,Profit,Commission", false},
      {"", false},
  };
  for (const auto& [text, accepted] : headers) EXPECT_EQ(NinjaTraderGridCsvImporter::validate(text), accepted) << text;

  makeSheet("shuffled");
  // The columns stand in reverse order, so a reader going by position instead of by name would get
  // 42.5 wrong.
  run("Exit time,Entry time,Exchange Fee,Clearing Fee,Commission,Profit,Exit price,Entry price,Qty,Market pos.,"
      "Instrument,Trade number\n3/7/2024 2:10:09 PM,3/7/2024 2:05:09 PM,$1.30,$0.40,$1.70,$39.10,5124.5,5120.25,2,"
      "Long,MES 06-24,7\n",
      "shuffled");
  ASSERT_EQ(stored("shuffled").size(), 1u);
  EXPECT_EQ(storedCell(stored("shuffled")[0], "PNL_GROSS"), "42.5");

  // 50 << 20 is 52,428,800 bytes. The literal has eight characters and its closing zero, so an
  // index below 9 stays inside it and picks the zero byte too. 7919 leaves 8 when divided by 9, so
  // the index runs 0, 8, 7, 6 and so on, through all nine bytes.
  std::string noise(50u << 20, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>("x,;\t\"\n\r\xFF"[(i * 7919) % 9]);
  // The literal is split after \xA0 because a hex escape takes in every hex digit that follows,
  // and would swallow the 06 of the contract month.
  const std::string latin1 = decodeImportFile(kNinjatraderGridCsvHeader + "\n7,MES\xA0" + "06-24,Long,0,1,2,3/7/2024 14:05:09,"
                                              "3/7/2024 2:10:09 PM,$1,$0,$0,$0\n");
  // Each file fails for a reason of its own and must still end in the same message. The binary
  // text is given with its length, since it begins with a zero byte and would otherwise be taken
  // as empty.
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"header alone", kNinjatraderGridCsvHeader + "\n"},
      {"binary", std::string("\x00\x01\x02\xFF\xFE binary \x00\n\x89PNG\r\n\x1A\n", 24)},
      {"no Profit column",
       "Trade number,Instrument,Market pos.,Qty,Entry price,Exit price,Entry time,Exit time,Commission,"
       "Clearing Fee\n7,MES 06-24,Long,2,5120.25,5124.5,3/7/2024 2:05:09 PM,3/7/2024 2:10:09 PM,$39.10,$0.40\n"},
      {"a lone $ profit", kNinjatraderGridCsvHeader + "\n7,MES,Long,2,1,2,3/7/2024 2:05:09 PM,3/7/2024 2:10:09 PM,$,$1,$0,$0\n"},
      {"zero and negative quantities",
       kNinjatraderGridCsvHeader + "\n7,MES,Long,0,1,2,3/7/2024 2:05:09 PM,3/7/2024 2:10:09 PM,$1,$1,$0,$0\n"
                 "8,MES,Long,-1,1,2,3/7/2024 2:05:09 PM,3/7/2024 2:10:09 PM,$1,$1,$0,$0\n"},
      {"another encoding, a zero quantity", latin1},
      {"50 MB of noise", noise},
  };
  int k = 0;
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    // A numbered sheet per file keeps the two zero counts below from being affected by another
    // case.
    const std::string sheet = "none" + std::to_string(k++);
    makeSheet(sheet);
    EXPECT_EQ(errorOf(text, sheet), kNoRoundTrips);
    EXPECT_EQ(tradesIn(sheet), 0);
    EXPECT_EQ(liveColumns(sheet), 0);  // a file without trades writes no column
  }
}

// The Trade Performance grid as the desktop writes it: no clearing or exchange fee
// columns, so the commission is every fee, and the last "Cum. net profit" is the sum.
TEST_F(NtGridTest, TradePerformanceExportWithoutFeeColumns) {
  const std::string file = readStatementFixture("ninjatrader_trade_performance.csv");
  ASSERT_TRUE(NinjaTraderGridCsvImporter::validate(file));
  // New York is UTC-5 in January (9:31:04 becomes 14:31:04) and UTC-4 in June (14:05:09 becomes
  // 18:05:09), so a fixed offset would fail one of the rows.
  const struct {
    const char* zone;
    const char* entries[3];
  } zones[] = {
      {"America/New_York", {"2024-01-29T14:31:04.000Z", "2024-01-29T15:02:10.000Z", "2024-06-03T18:05:09.000Z"}},
      {"UTC", {"2024-01-29T09:31:04.000Z", "2024-01-29T10:02:10.000Z", "2024-06-03T14:05:09.000Z"}},
  };
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    makeSheet(z.zone);
    EXPECT_EQ(run(file, z.zone, z.zone).imported, 3);
    // Gross is again net plus commission: 47.52 + 1.48 = 49.00, and -23.24 + 0.74 = -22.5.
    const double net = expectCells(stored(z.zone), {"ENTRY_DATETIME", "COMMISSIONS", "PNL_GROSS", "PNL_NET"},
                                   {{z.entries[0], "1.48", "49.00", "47.52"},
                                    {z.entries[1], "0.74", "-22.5", "-23.24"},
                                    {z.entries[2], "2.22", "63.75", "61.53"}});
    EXPECT_NEAR(net, 85.81, 0.001);  // the last row's "Cum. net profit"
  }

  // One of the two fee columns: it counts where it is read, and a cell it cannot read
  // still leaves its row out.
  const std::string half =
      "Trade number,Instrument,Market pos.,Qty,Entry price,Exit price,Entry time,Exit time,Profit,Commission,"
      "Clearing Fee\n7,MES 06-24,Long,2,5120.25,5124.5,3/7/2024 2:05:09 PM,3/7/2024 2:10:09 PM,$39.10,$1.70,$0.40\n"
      "8,MES 06-24,Long,2,5120.25,5124.5,3/7/2024 2:15:09 PM,3/7/2024 2:20:09 PM,$39.10,$1.70,\n";
  makeSheet("half");
  EXPECT_EQ(run(half, "half").imported, 1);
  const auto halfTrades = stored("half");
  ASSERT_EQ(halfTrades.size(), 1u);
  EXPECT_EQ(storedCell(halfTrades[0], "COMMISSIONS"), "2.1");
  EXPECT_EQ(storedCell(halfTrades[0], "PNL_GROSS"), "41.2");
  // The grid cut short inside its last row keeps the rows before it.
  makeSheet("cut");
  // The cut falls just before the last $61.53, the net of the third trade, so the two rows above
  // it are still whole.
  EXPECT_EQ(run(file.substr(0, file.rfind(",$61.53")), "cut").imported, 2);
}

TEST_F(NtGridTest, TradeNumbersNameNoStoredTradeAndWritesAreWhole) {
  const std::string first = kNinjatraderGridCsvHeader + "\n" + kTrade7 +
                            "\n8,NQ 06-24,Short,1,18020,18045,3/7/2024 3:00:00 PM,3/7/2024 3:01:00 PM,$10,$1,$0,$0\n";
  std::vector<std::string> progress;
  const ImportResult firstRun = NinjaTraderGridCsvImporter(*db).run(
      first, [&](int done, int total, const std::string& label) {
        progress.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + label);
      },
      "s1", "America/New_York", "u1");
  EXPECT_EQ(firstRun.imported, 2);
  // The total is 0 until the rows have been read, so a progress display has to cope with 0/0 in
  // the first two calls.
  EXPECT_EQ(progress, (std::vector<std::string>{"0/0 Parsing NinjaTrader Grid\u2026", "0/0 Reading round-trips\u2026",
                                                "1/2 Importing trade 1\u2026", "2/2 Importing trade 2\u2026",
                                                "2/2 Complete"}));
  // A later report numbers its trades from 1 again: its trade 7 is another trade.
  const std::string later =
      kNinjatraderGridCsvHeader + "\n7,ES 06-24,Long,1,5200,5201,3/8/2024 10:00:00 AM,3/8/2024 10:05:00 AM,$45.00,$2,$0.5,$0.5\n";
  const ImportResult second = run(later);
  EXPECT_EQ(second.imported, 1);
  // Both reports have a trade 7, so the external id is the same; were it used to find stored
  // trades, this one would be lost as a duplicate.
  EXPECT_EQ(second.duplicates, 0);
  EXPECT_EQ(tradesIn("s1"), 3);

  // Both again: every trade found by its fingerprint.
  const ImportResult again = run(first);
  EXPECT_EQ(again.imported, 0);
  ASSERT_EQ(again.duplicateCandidates.size(), 2u);
  // The key counts the trades of this file from 0 and is not the grid's number, which is 7 for
  // this trade.
  EXPECT_EQ(again.duplicateCandidates[0].key, "ntgrid_0");
  EXPECT_EQ(again.duplicateCandidates[1].key, "ntgrid_1");
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "03/07 14:05 \u00B7 MES \u00B7 Long \u00B7 2.00 \u00B7 5120.25\u21925124.5");
  EXPECT_EQ(run(later).duplicates, 1);

  // A failing outbox entry leaves no trade; a failing insert is its trade's error alone.
  makeSheet("fail");
  // Cell values only: the cells' keys are random column ids, which may hold "nq" or "5200".
  conn().execute("CREATE TRIGGER boom_outbox BEFORE INSERT ON sync_queue WHEN NEW.target_table = 'trades' AND "
                 "NEW.record_id IN (SELECT t.id FROM trades t, json_each(t.data) c WHERE c.value LIKE '%NQ%') "
                 "BEGIN SELECT RAISE(ABORT, 'outbox down'); END");
  conn().execute("CREATE TRIGGER boom_insert BEFORE INSERT ON trades WHEN NEW.sheet_id = 'fail' AND "
                 "EXISTS (SELECT 1 FROM json_each(NEW.data) c WHERE c.value LIKE '%5200%') "
                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // The later report is added without its header line: its size plus one skips the line break too.
  // The trades are then MES, NQ and ES, of which the triggers stop the last two.
  const ImportResult failed = run(first + later.substr(kNinjatraderGridCsvHeader.size() + 1), "fail");
  EXPECT_EQ(failed.imported, 1);
  ASSERT_EQ(failed.errors.size(), 2u);
  // For a failed write the row number counts trades from 1: NQ is 2 and ES is 3, with the header
  // not counted.
  EXPECT_EQ(failed.errors[0].rowNumber, 2);
  EXPECT_NE(failed.errors[0].message.find("outbox down"), std::string::npos);
  EXPECT_EQ(failed.errors[1].rowNumber, 3);
  EXPECT_EQ(failed.errors[1].context, (Json{{"symbol", "ES"}, {"qty", 1.0}}));
  ASSERT_EQ(stored("fail").size(), 1u);
  EXPECT_EQ(storedCell(stored("fail")[0], "TICKER"), "MES");
}

TEST_F(NtGridTest, AnUnknownZoneReadsTheComputersClockAndSaysSoForEveryTime) {
  std::vector<std::string> lines;
  // The sink refers to the local vector, so it has to be taken out again before the test ends; a
  // later log line would otherwise write to a vector that is gone.
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  const ImportResult r = run(kNinjatraderGridCsvHeader + "\n" + kTrade7 + "\n", "s1", "Nowhere/Atlantis");
  setDebugLogSinkForTesting({});
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(storedCell(stored()[0], "ENTRY_DATETIME"), "2024-03-07T14:05:09.000Z");  // the computer's zone is UTC
  // One line for the entry time and one for the exit time of the single trade.
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    // rfind with position 0 looks only at the start of the line, so the error text after the
    // prefix may vary.
    EXPECT_EQ(line.rfind("[ninjatrader-grid] Unknown timezoneId=\"Nowhere/Atlantis\" \u2014 falling back to system "
                         "local. Error: ",
                         0),
              0u)
        << line;
  }
}

// A reduced grid of a computer set to a 24-hour clock, a row with seconds and one in
// 12-hour times among them.
TEST_F(NtGridTest, AGridIn24HourTimesImports) {
  const ImportResult r = run(readStatementFixture("ninjatrader_grid_24_hour.csv"));
  EXPECT_EQ(r.imported, 6);
  EXPECT_TRUE(r.errors.empty());
  // July is UTC-4 in New York, the default zone of run(), so the first entry at 13:12 UTC is 9:12
  // on the grid. The rows must come back in this order, and their nets add up to 60.98.
  const double net = expectCells(stored(), {"TICKER", "DIRECTION", "ENTRY_DATETIME", "EXIT_DATETIME", "PNL_NET"},
                                 {{"MES", "Long", "2026-07-02T13:12:00.000Z", "2026-07-02T13:20:00.000Z", "19.39"},
                                  {"MES", "Short", "2026-07-02T14:05:00.000Z", "2026-07-02T14:41:00.000Z", "28.78"},
                                  {"MNQ", "Long", "2026-07-02T17:30:15.000Z", "2026-07-02T17:32:40.000Z", "-10.36"},
                                  {"MES", "Long", "2026-07-02T18:00:00.000Z", "2026-07-02T18:07:00.000Z", "21.89"},
                                  {"MNQ", "Short", "2026-07-02T19:44:00.000Z", "2026-07-02T19:58:00.000Z", "-16.86"},
                                  {"MES", "Long", "2026-07-02T19:58:00.000Z", "2026-07-02T19:59:00.000Z", "18.14"}});
  EXPECT_NEAR(net, 60.98, 1e-9);
}

// A time that reads in no clock form is named: as the file's failure when no trade
// reads, as an error of its row beside the trades that do.
TEST_F(NtGridTest, AnUnreadableTimeIsNamed) {
  // The first 60 characters end inside the exit time, after 3/7/20, so the profit and fee cells
  // are missing as well; the message still names the time. Row 2 is the line in the file, with the
  // header as row 1.
  EXPECT_EQ(errorOf(kNinjatraderGridCsvHeader + "\n" + kTrade7.substr(0, 60), "s1"),
            "Bad state: Row 2 of the NinjaTrader Grid CSV: the exit time \"3/7/20\" of MES is not a time this grid "
            "can be read with (like 3/7/2024 2:05:09 PM or 3/7/2024 14:05); nothing was imported.");
  EXPECT_EQ(liveColumns("s1"), 0);
  const ImportResult r =
      run(kNinjatraderGridCsvHeader + "\n" + kTrade7 + "\n8,MES 06-24,Long,1,1,2,2024-03-07 14:05,3/7/2024 2:10 PM,"
                                      "$1,$0,$0,$0\n");
  EXPECT_EQ(r.imported, 1);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].rowNumber, 3);
  EXPECT_EQ(r.errors[0].message,
            "The entry time \"2024-03-07 14:05\" of MES is not a time this grid can be read with (like 3/7/2024 "
            "2:05:09 PM or 3/7/2024 14:05); the trade was left out.");
}

// A grid exported with a reduced column set: no trade number (trades numbered in file
// order, alike ones all kept) and no fee columns (fees 0).
TEST_F(NtGridTest, AReducedGridImports) {
  const std::string file = readStatementFixture("ninjatrader_grid_reduced.csv");
  ASSERT_TRUE(NinjaTraderGridCsvImporter::validate(file));
  const ImportResult r = run(file);
  EXPECT_EQ(r.imported, 3);
  const auto trades = stored();
  // Without fee columns gross equals net. The first two rows are alike in every cell checked, and
  // both must be stored.
  const double net = expectCells(trades, {"TICKER", "DIRECTION", "QUANTITY", "ENTRY_DATETIME", "PNL_GROSS", "PNL_NET"},
                                 {{"MES", "Long", "1.00", "2024-03-07T19:05:09.000Z", "20.00", "20.00"},
                                  {"MES", "Long", "1.00", "2024-03-07T19:05:09.000Z", "20.00", "20.00"},
                                  {"MNQ", "Short", "2.00", "2024-03-07T20:00:00.000Z", "-40.00", "-40.00"}});
  EXPECT_NEAR(net, 0, 1e-9);
  ASSERT_EQ(trades.size(), 3u);
  // With no trade number to read, the place in the file stands in for it, counted from 1.
  EXPECT_EQ(trades[0].externalId, "ntgrid:1");
  EXPECT_EQ(trades[2].externalId, "ntgrid:3");
  // All three are found again, the alike pair included, so two equal trades in the file must not
  // share one match and let the other in.
  EXPECT_EQ(run(file).duplicates, 3);
}

}  // namespace
}  // namespace vp::import_tests
