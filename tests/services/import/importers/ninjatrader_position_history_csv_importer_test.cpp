/*
 * Imports NinjaTrader Position History reports, where a row is already a whole round trip, and
 * checks what reaches the trades, the columns and the outbox. The fixture class sets a default
 * plan, sheet and New York clock, so a test names only what it varies. Timestamps are read as wall
 * clocks of the given zone and stored in UTC. Commission comes from the file if its commission
 * column holds a value, otherwise from the plan's rate for the product. A trade and its outbox
 * entry are stored together, and one failure leaves the other trades in place.
 */
#include "services/import/importers/ninjatrader_position_history_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "domain/utils/log.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/reading/import_file_decoder.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

const std::string kNinjatraderPositionHistoryCsvHeader =
    "Position ID,Buy Fill ID,Sell Fill ID,Avg. Buy,Avg. Sell,Product,Paired Qty,Buy Price,Sell Price,P/L,"
    "Bought Timestamp,Sold Timestamp";
const std::string kNoPositionRoundTrips =
    "Bad state: No round-trips found in the NinjaTrader Position History CSV. Export from web platform \u2192 "
    "Positions \u2192 Position History \u2192 Download Report.";

class NtPositionHistoryTest : public StatementImportTest {
 protected:
  // The zone decides which instant a timestamp in the file means, and the plan which rate applies
  // when the file has no commissions.
  ImportResult run(const std::string& content, NinjaTraderPlan plan = NinjaTraderPlan::monthly,
                   const std::string& sheet = "s1", const std::string& zone = "America/New_York") {
    return NinjaTraderPositionHistoryCsvImporter(*db).run(content, {}, plan, sheet, zone, "u1");
  }
  // The run's error text, "" when it returned.
  std::string errorOf(const std::string& content, const std::string& sheet) {
    try {
      run(content, NinjaTraderPlan::monthly, sheet);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Gives -1 when the query returns no value, so a failed lookup can't pass for an empty sheet.
  int64_t tradesIn(const std::string& sheet) {
    return conn().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ?", sheet).value_or(-1);
  }
};

TEST_F(NtPositionHistoryTest, ReportRowsBecomeRoundTripsWithPlanCommissions) {
  struct Expected {
    const char *ticker, *direction, *entry, *exit, *entryPrice, *exitPrice, *qty, *holding;
    std::optional<std::string> gross, commission, net;
    const char* externalId;
  };
  // New York is five hours behind UTC on these dates, so the first entry is 14:05:09 on the
  // report's clock. Commission is the monthly rate times quantity times two sides: MES 0.85 x 2 x
  // 2 = 3.4, and net is 42.5 - 3.4 = 39.1. MESH4 is not a bare root, so it has no rate and gets
  // neither commission nor net from the import.
  const Expected expected[] = {
      {"MES", "Long", "2024-03-07T19:05:09.000Z", "2024-03-07T19:10:09.000Z", "5120.25", "5124.5", "2.00", "5m 0s",
       "42.5", "3.4", "39.1", "ntposhist:6101-6102"},
      // Bought after sold: the sell side opens; the id still starts with the buy fill.
      {"MNQ", "Short", "2024-03-07T20:00:00.000Z", "2024-03-07T20:10:00.000Z", "18020.00", "18010.00", "1.00",
       "10m 0s", "20.00", "1.7", "18.3", "ntposhist:6103-6104"},
      {"ES", "Long", "2024-03-07T20:30:00.000Z", "2024-03-07T20:30:00.000Z", "5130.00", "5130.25", "1.00", "0s",
       "12.5", "5.16", "7.34", "ntposhist:6105-6106"},
      {"MESH4", "Long", "2024-03-07T20:40:00.000Z", "2024-03-07T20:45:00.000Z", "5131.00", "5132.00", "1.00",
       "5m 0s", "5.00", std::nullopt, std::nullopt, "ntposhist:6107-6108"},
      {"CL", "Long", "2024-03-08T14:30:00.000Z", "2024-03-08T14:35:00.000Z", "78.1", "78.51", "3.00", "5m 0s",
       "1234.5", "16.2", "1218.3", "ntposhist:6109-6110"},
      // A "$" P/L is unreadable: the plan's commission, no net from the file.
      {"ES", "Long", "2024-03-08T14:45:00.000Z", "2024-03-08T14:50:00.000Z", "5140.00", "5141.00", "1.00", "5m 0s",
       std::nullopt, "5.16", std::nullopt, "ntposhist:6111-6112"},
  };
  const ImportResult r = run(readStatementFixture("ninjatrader_position_history.csv"));
  EXPECT_EQ(r.total, 6);  // zero and negative quantities and the 12-hour row are left out
  EXPECT_EQ(r.imported, 6);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(liveColumns("s1"), 11);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 6u);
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
    // Compared even when nullopt: the cell for MESH4 must stay empty, also after the back-fill.
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commission);
    // Without a P/L or a commission from the import the back-fill computes what it can.
    if (e.gross) {
      EXPECT_EQ(storedCell(t, "PNL_GROSS"), e.gross);
    }
    if (e.net) {
      EXPECT_EQ(storedCell(t, "PNL_NET"), e.net);
    }
    EXPECT_EQ(t.externalId, e.externalId);
    // A report row is a finished round trip, so no executions are stored with it.
    EXPECT_EQ(t.fills, 0);
    EXPECT_EQ(t.sourceLabel, "NinjaTrader Position History");
  }
  // Unlike a fingerprint without P/L, this one includes the gross of 42.5. The exit is 300,000 ms,
  // or five minutes, after the entry.
  EXPECT_EQ(trades[0].fingerprint, FingerprintService::computeStrict("MES", "Long", 1'709'838'309'000, 5120.25,
                                                                     1'709'838'609'000, 5124.5, 42.5, 2.0));
  // One outbox entry per trade, none for fills.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'create'"), 6);
  EXPECT_TRUE(namespacesOf("trade_fills").empty());
}

TEST_F(NtPositionHistoryTest, PlansAndFileCommissions) {
  // Two ES contracts with a P/L of 100 in the file, so the expected net is 100 minus the
  // commission.
  const std::string row1 = "1,b1,s1,,,ES,2,4750,4751,100,1/5/2024 9:30:00,1/5/2024 9:45:00";
  const std::string row2 = "2,b2,s2,,,ES,2,4750,4751,100,1/5/2024 9:50:00,1/5/2024 9:55:00";
  // Both lists run parallel to the stored trades. A nullopt commission must be an empty cell,
  // while a nullopt net is left unchecked.
  struct Case {
    const char* name;
    std::string file;
    NinjaTraderPlan plan;
    std::vector<std::optional<std::string>> commissions, nets;
  };
  // ES costs 2.88, 2.58 or 2.18 a side, so two contracts in and out on the free plan make 2.88 x 4
  // = 11.52 and a net of 88.48. One value anywhere in the commission column puts the whole file on
  // its own commissions, and rows with an empty cell then get none rather than the plan's. A
  // column with no value at all leaves the plan in charge. Both "Commission" and "Commissions" are
  // recognised.
  const Case cases[] = {
      {"free", kNinjatraderPositionHistoryCsvHeader + "\n" + row1, NinjaTraderPlan::free, {"11.52"}, {"88.48"}},
      {"monthly", kNinjatraderPositionHistoryCsvHeader + "\n" + row1, NinjaTraderPlan::monthly, {"10.32"}, {"89.68"}},
      {"lifetime", kNinjatraderPositionHistoryCsvHeader + "\n" + row1, NinjaTraderPlan::lifetime, {"8.72"}, {"91.28"}},
      {"skip", kNinjatraderPositionHistoryCsvHeader + "\n" + row1, NinjaTraderPlan::skip, {std::nullopt}, {std::nullopt}},
      {"first row set, second empty", kNinjatraderPositionHistoryCsvHeader + ",Commission\n" + row1 + ",1.24\n" + row2 + ",\n",
       NinjaTraderPlan::monthly, {"1.24", std::nullopt}, {"98.76", std::nullopt}},
      // One empty first cell must not hand the file's commissions to the plan.
      {"first row empty, second set", kNinjatraderPositionHistoryCsvHeader + ",Commissions\n" + row1 + ",\n" + row2 + ",1.24\n",
       NinjaTraderPlan::monthly, {std::nullopt, "1.24"}, {std::nullopt, "98.76"}},
      {"column without values", kNinjatraderPositionHistoryCsvHeader + ",Commissions\n" + row1 + ",\n", NinjaTraderPlan::free, {"11.52"},
       {"88.48"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sheet = "plan" + std::to_string(k++);
    makeSheet(sheet);
    run(c.file, c.plan, sheet);
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), c.commissions.size());
    for (size_t i = 0; i < trades.size(); ++i) {
      EXPECT_EQ(storedCell(trades[i], "COMMISSIONS"), c.commissions[i]) << i;
      if (c.nets[i]) {
        EXPECT_EQ(storedCell(trades[i], "PNL_NET"), c.nets[i]) << i;
      }
      EXPECT_EQ(storedCell(trades[i], "PNL_GROSS"), "100.00") << i;
    }
  }
}

TEST_F(NtPositionHistoryTest, AnUnknownZoneReadsTheComputersClockAndSaysSoForEveryTime) {
  std::vector<std::string> lines;
  // The sink refers to the local vector, so it is taken off again below before the vector goes
  // away.
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  const auto berlin = findZone("Europe/Berlin");
  ASSERT_TRUE(berlin);
  setLocalZoneForTesting(berlin.zone);
  const std::string file = kNinjatraderPositionHistoryCsvHeader +
                           "\n1,b1,s1,,,ES,1,1,2,1,3/7/2024 14:05:09,3/7/2024 14:10:09"
                           "\n2,b2,s2,,,ES,1,1,2,1,3/7/2024 15:05:09,3/7/2024 15:10:09\n";
  const ImportResult r = run(file, NinjaTraderPlan::skip, "s1", "Mars/Olympus");
  EXPECT_EQ(r.imported, 2);
  // Two rows with two timestamps each: the warning comes for every time read, not once per run.
  ASSERT_EQ(lines.size(), 4u);
  for (const std::string& line : lines) {
    // Searching at position 0 only tests how the line starts. What follows "Error: " is left open.
    EXPECT_EQ(line.rfind("[ninjatrader-poshist] Unknown timezoneId=\"Mars/Olympus\" \u2014 falling back to system "
                         "local. Error: ",
                         0),
              0u)
        << line;
  }
  setDebugLogSinkForTesting({});
  // This is 14:05:09 read on Berlin's winter clock, one hour ahead of UTC.
  EXPECT_EQ(storedCell(stored()[0], "ENTRY_DATETIME"), "2024-03-07T13:05:09.000Z");
  // The display line shows the wall clock the report was written in.
  const auto trips = NinjaTraderPositionHistoryCsvImporter::extractRoundTrips(file, "America/New_York");
  ASSERT_EQ(trips.size(), 2u);
  EXPECT_EQ(NinjaTraderPositionHistoryCsvImporter::displayLine(trips[0], "America/New_York"),
            "03/07 14:05 \u00B7 ES \u00B7 Long \u00B7 1.00 \u00B7 1.00\u21922.00");
}

TEST_F(NtPositionHistoryTest, RecognitionAndFilesWithoutRoundTrips) {
  // Case, outer spaces, column order and a leading UTF-8 byte-order mark make no difference to
  // recognition.
  const std::pair<std::string, bool> headers[] = {
      {kNinjatraderPositionHistoryCsvHeader, true},
      {" PRODUCT ,position id,Buy Fill ID,Sell Fill ID,Avg. Buy,Avg. Sell,Paired Qty,Buy Price,Sell Price, P/L ,"
       "Bought Timestamp,Sold Timestamp",
       true},
      {"\xEF\xBB\xBF" + kNinjatraderPositionHistoryCsvHeader, true},
      {"Buy Fill ID,Sell Fill ID,Avg. Buy,Avg. Sell,Product,Paired Qty,Buy Price,Sell Price,P/L,Bought Timestamp,"
       "Sold Timestamp",
       false},  // no Position ID, though it is never read
      {"", false},
  };
  for (const auto& [text, accepted] : headers) {
    EXPECT_EQ(NinjaTraderPositionHistoryCsvImporter::validate(text), accepted) << text;
  }

  // The header in another order gives the same trades.
  const std::string shuffled =
      "Sold Timestamp,Bought Timestamp,P/L,Sell Price,Buy Price,Paired Qty,Product,Avg. Sell,Avg. Buy,Sell Fill ID,"
      "Buy Fill ID,Position ID\n3/7/2024 14:10:09,3/7/2024 14:05:09,42.5,5124.5,5120.25,2,MES,,,s,b,1\n";
  makeSheet("shuffled");
  run(shuffled, NinjaTraderPlan::monthly, "shuffled");
  const auto trades = stored("shuffled");
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(storedCell(trades[0], "COMMISSIONS"), "3.4");
  EXPECT_EQ(trades[0].externalId, "ntposhist:b-s");

  // Nothing to import: the no-round-trips error, before any column is written.
  std::string noise(50u << 20, '\0');
  // The literal has eight characters and its closing NUL is the ninth, hence the modulus. 7919
  // leaves 8 when divided by 9, so the index steps back by one each time: 0, 8, 7 and so on. That
  // mixes separators, quotes and line ends without randomness, and each run sees the same bytes.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>("x,;\t\"\n\r\xFF"[(i * 7919) % 9]);
  // The mark FF FE, then each ASCII character followed by a zero byte, is UTF-16 little endian.
  // The bought time ends in "PM", so even the correctly decoded file gives no round trip.
  const std::string utf16 = std::string("\xFF\xFE", 2) + [] {
    std::string out;
    for (char ch : kNinjatraderPositionHistoryCsvHeader + "\n1,b,s,,,ES,1,1,2,1,3/7/2024 9:30:00 PM,3/7/2024 9:31:00\n") out += {ch, '\0'};
    return out;
  }();
  // The binary case passes its length because a plain C string would end at its leading NUL.
  // "truncated" breaks off inside the sold timestamp, so its only row can't be read.
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"header alone", kNinjatraderPositionHistoryCsvHeader + "\n"},
      {"binary", std::string("\x00\x01\x02\xFF\xFE binary \x00\n\x89PNG\r\n\x1A\n", 24)},
      {"truncated", kNinjatraderPositionHistoryCsvHeader + "\n1,b,s,,,ES,1,1,2,1,3/7/2024 14:05:09,3/7/20"},
      {"no Product column", "Position ID,Buy Fill ID,Sell Fill ID\n1,b,s\n"},
      {"another encoding, only a 12-hour row", decodeImportFile(utf16)},
      {"50 MB of noise", noise},
  };
  int k = 0;
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const std::string sheet = "none" + std::to_string(k++);
    makeSheet(sheet);
    EXPECT_EQ(errorOf(text, sheet), kNoPositionRoundTrips);
    EXPECT_EQ(tradesIn(sheet), 0);
    // Columns are added only once there is something to store, so a refused file leaves the
    // template as it was.
    EXPECT_EQ(liveColumns(sheet), 0);
  }
}

TEST_F(NtPositionHistoryTest, WritesAreWholeAndAgainFindsEveryTrade) {
  // The third row has no fill ids and so gets no external id. Only its fingerprint can identify it
  // on the second run.
  const std::string file = kNinjatraderPositionHistoryCsvHeader +
                           "\n1,b1,s1,,,ES,1,5000,5001,50,3/7/2024 9:30:00,3/7/2024 9:31:00"
                           "\n2,b2,s2,,,MNQ,1,18000,18001,2,3/7/2024 9:32:00,3/7/2024 9:33:00"
                           "\n3,,,,,MES,1,5000,5002,10,3/7/2024 9:34:00,3/7/2024 9:35:00\n";
  // The outbox entry of the second trade fails: that trade is not stored either.
  conn().execute("CREATE TRIGGER boom BEFORE INSERT ON sync_queue WHEN NEW.target_table = 'trades' AND "
                 "NEW.record_id IN (SELECT t.id FROM trades t, json_each(t.data) c WHERE c.value LIKE '%MNQ%') "
                 "BEGIN SELECT RAISE(ABORT, 'injected'); END");
  std::vector<std::string> progress;
  const ImportResult first = NinjaTraderPositionHistoryCsvImporter(*db).run(
      file, [&](int done, int total, const std::string& label) {
        progress.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + label);
      },
      NinjaTraderPlan::monthly, "s1", "America/New_York", "u1");
  // The total is 0 until the round trips are counted. The failing second trade still advances the
  // count, so it ends at 3/3 though two are stored.
  EXPECT_EQ(progress, (std::vector<std::string>{
                          "0/0 Parsing NinjaTrader Position History\u2026", "0/0 Reading round-trips\u2026",
                          "1/3 Importing trade 1\u2026", "2/3 Importing trade 2\u2026", "3/3 Importing trade 3\u2026",
                          "3/3 Complete"}));
  EXPECT_EQ(first.imported, 2);
  ASSERT_EQ(first.errors.size(), 1u);
  // Counted from 1 over the round trips, so the header line is not included.
  EXPECT_EQ(first.errors[0].rowNumber, 2);
  EXPECT_NE(first.errors[0].message.find("injected"), std::string::npos);
  EXPECT_EQ(first.errors[0].context, (Json{{"symbol", "MNQ"}, {"qty", 1.0}}));
  EXPECT_EQ(tradesIn("s1"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'create'"), 2);
  EXPECT_EQ(stored()[1].externalId, std::nullopt);  // both fill ids empty
  // The trigger must go before the second run, or the MNQ trade would fail again.
  conn().execute("DROP TRIGGER boom");

  // Again: the two stored trades by id and by fingerprint, the third now goes in.
  const ImportResult again = run(file);
  EXPECT_EQ(again.imported, 1);
  EXPECT_EQ(again.duplicates, 2);
  ASSERT_EQ(again.duplicateCandidates.size(), 2u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "ntposhist_0");
  // The number is the trade's place among all round trips of the file, counted from 0. The MNQ
  // trade, not a duplicate, takes 1, hence the gap.
  EXPECT_EQ(again.duplicateCandidates[1].key, "ntposhist_2");
  EXPECT_EQ(again.duplicateCandidates[1].displayLine,
            "03/07 09:34 \u00B7 MES \u00B7 Long \u00B7 1.00 \u00B7 5000.00\u21925002.00");

  // A template with columns gains the missing ones at its end and keeps its own.
  makeSheet("own");
  // This column already has the TICKER type, so the run must use it for the symbol and not add a
  // second one.
  conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
             "width, created_at, updated_at) VALUES ('mine', 'tpl_own', 'Symbol', 'TICKER', 'text', 0, 77, 0, 0)");
  // The skip plan leaves the commission cells empty, yet the Commissions and PnL Net columns are
  // added all the same.
  run(file, NinjaTraderPlan::skip, "own");
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name, '|') FROM (SELECT display_name FROM template_columns "
                             "WHERE template_id = 'tpl_own' ORDER BY sort_order)"),
            "Symbol|Entry Date, Time|Direction|Quantity|Entry Price|Exit Date, Time|Exit Price|Holding Time|"
            "Commissions|PnL Gross|PnL Net");
  EXPECT_EQ(conn().queryInt("SELECT width FROM template_columns WHERE id = 'mine'"), 77);
}

}  // namespace
}  // namespace vp::import_tests
