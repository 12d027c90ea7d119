/*
 * Feeds Tradovate position-history CSV text to the importer and compares what it reads, stores and
 * refuses. A full run goes through the run helper into a sheet of a test database, and the stored
 * cells are read back by semantic type; parsing rules are checked on the static extractRoundTrips,
 * which needs no database. A row already holds both sides of a trade, so direction, entry and exit
 * follow from its two timestamps, and commissions come from the chosen plan or from the file.
 */
#include "services/import/importers/tradovate_position_history_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "domain/utils/log.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

const std::string kTradovatePositionHistoryCsvHeader =
    "Position ID,Buy Fill ID,Sell Fill ID,Avg. Buy,Avg. Sell,Product,Paired Qty,Buy Price,Sell Price,P/L,"
    "Bought Timestamp,Sold Timestamp";

class PositionHistoryTest : public StatementImportTest {
 protected:
  // Builds a new importer for each call, so the database is what carries over between runs. The
  // empty second argument leaves out the progress callback.
  ImportResult run(const std::string& content, TradovatePlan plan, const std::string& zone = "America/New_York",
                   const std::string& sheet = "s1") {
    return TradovatePositionHistoryCsvImporter(*db).run(content, {}, plan, sheet, zone, "u1");
  }
};

// Both fixture files must give the same four trades, so quoting every cell may not change the
// result. A 9:30 winter time in New York is stored as 14:30 UTC.
TEST_F(PositionHistoryTest, RoundTripsWithPlanCommissionsInTheChosenZone) {
  // A null commission means that the cell must be absent, while a null gross or net only skips the
  // check. The 10.32 for two ES contracts is 5.16 each, and 100.00 - 10.32 gives the net of 89.68.
  struct Expected {
    const char *ticker, *direction, *entry, *exit, *entryPrice, *exitPrice, *qty, *holding;
    std::optional<std::string> gross, commission, net;
    const char* externalId;
  };
  const Expected expected[] = {
      {"ES", "Long", "2024-01-05T14:30:00.000Z", "2024-01-05T14:45:30.000Z", "4750.25", "4751.25", "2.00",
       "15m 30s", "100.00", "10.32", "89.68", "tvposhist:5001-5002"},
      {"MNQ", "Short", "2024-01-05T15:00:00.000Z", "2024-01-05T15:10:00.000Z", "16800.00", "16790.00", "1.00",
       "10m 0s", "20.00", "1.7", "18.3", "tvposhist:5003-5004"},
      {"SPK", "Long", "2024-01-05T16:00:00.000Z", "2024-01-05T16:00:05.000Z", "5000.00", "5010.00", "3.00", "5s",
       "1234.5", "2.22", "1232.28", "tvposhist:5005-5006"},
      {"ESZ4", "Long", "2024-01-05T16:55:00.000Z", "2024-01-05T17:00:00.000Z", "4760.00", "4761.00", "1.00",
       "5m 0s", std::nullopt, std::nullopt, std::nullopt, "tvposhist:5007-5008"},
  };
  const char* files[] = {"tradovate_position_history.csv", "tradovate_position_history_quote_all.csv"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    // A sheet of its own per file keeps the second import from meeting the first one's trades.
    const std::string sheet = std::string("sheet_") + file;
    makeSheet(sheet);
    const ImportResult r = run(readStatementFixture(file), TradovatePlan::monthly, "America/New_York", sheet);
    EXPECT_EQ(r.total, 4);  // the zero-quantity and the 12-hour rows are dropped
    EXPECT_EQ(r.imported, 4);
    EXPECT_EQ(liveColumns(sheet), 13);
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), 4u);
    // Trades are matched to the expected rows by index, so the order of the stored trades matters
    // here.
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const Expected& e = expected[i];
      // Returns null for a cell that was not stored, which keeps a missing value apart from an
      // empty or zero one.
      auto cell = [&](const char* type) -> std::optional<std::string> {
        auto it = trades[i].cells.find(type);
        return it == trades[i].cells.end() ? std::nullopt : std::optional<std::string>(it->second);
      };
      EXPECT_EQ(cell("TICKER"), e.ticker);
      EXPECT_EQ(cell("DIRECTION"), e.direction);
      EXPECT_EQ(cell("ENTRY_DATETIME"), e.entry);
      EXPECT_EQ(cell("EXIT_DATETIME"), e.exit);
      EXPECT_EQ(cell("ENTRY_PRICE"), e.entryPrice);
      EXPECT_EQ(cell("EXIT_PRICE"), e.exitPrice);
      EXPECT_EQ(cell("QUANTITY"), e.qty);
      EXPECT_EQ(cell("HOLDING_TIME"), e.holding);
      // An unreadable P/L is left to the back-fill, which computes one from the prices.
      if (e.gross) { EXPECT_EQ(cell("PNL_GROSS"), e.gross); }
      // Whole amounts carry two decimals and others no padding: 20 is stored as "20.00" but 1.7 as
      // "1.7". ESZ4 gets no commission cell, though ES has a rate in this plan.
      EXPECT_EQ(cell("COMMISSIONS"), e.commission);
      if (e.net) { EXPECT_EQ(cell("PNL_NET"), e.net); }
      EXPECT_EQ(cell("ENTRY_PRICE_AVG"), std::nullopt);
      EXPECT_EQ(trades[i].externalId, e.externalId);
      // The file delivers finished round trips, so no separate fills are stored with them, unlike
      // importers that pair executions.
      EXPECT_EQ(trades[i].fills, 0);
      EXPECT_EQ(trades[i].sourceLabel, "Tradovate Position History");
    }
    // The fingerprint takes times in UTC milliseconds and the gross P/L, not the net.
    // 1'704'466'800'000 is 15:00 UTC on the trade's day, and the exit lies 600'000 ms, or ten
    // minutes, later.
    EXPECT_EQ(trades[1].fingerprint,
              FingerprintService::computeStrict("MNQ", "Short", 1'704'466'800'000, 16800.0, 1'704'467'400'000, 16790.0,
                                                20.0, 1.0));
  }
}

// The same two-contract ES row costs 10.32, 8.72 or 11.52 depending on the plan, and skip stores
// no commission. Product roots are matched by case, so "es" finds no rate.
TEST_F(PositionHistoryTest, PlansAndFileCommissions) {
  const std::string esRow = "1,b1,s1,4750,4751,ES,2,4750,4751,100,1/5/2024 9:30:00,1/5/2024 9:45:00";
  const std::string esRow2 = "2,b2,s2,4750,4751,ES,2,4750,4751,100,1/5/2024 9:50:00,1/5/2024 9:55:00";
  // Both vectors hold one entry per stored trade, in file order. In the mixed files the row with
  // an empty commission cell expects null, not the plan's fee: one filled cell switches the plan
  // off for the whole file. For the other row, 100 - 4.5 gives 95.5.
  struct Case {
    const char* name;
    std::string file;
    TradovatePlan plan;
    std::vector<std::optional<std::string>> commissions, nets;
  };
  const Case cases[] = {
      {"monthly", kTradovatePositionHistoryCsvHeader + "\n" + esRow, TradovatePlan::monthly, {"10.32"}, {"89.68"}},
      {"lifetime", kTradovatePositionHistoryCsvHeader + "\n" + esRow, TradovatePlan::lifetime, {"8.72"}, {"91.28"}},
      {"free", kTradovatePositionHistoryCsvHeader + "\n" + esRow, TradovatePlan::free, {"11.52"}, {"88.48"}},
      {"skip", kTradovatePositionHistoryCsvHeader + "\n" + esRow, TradovatePlan::skip, {std::nullopt}, {std::nullopt}},
      {"lower-case root", kTradovatePositionHistoryCsvHeader + "\n1,b,s,1,2,es,1,1,2,1,1/5/2024 9:30:00,1/5/2024 9:45:00", TradovatePlan::free,
       {std::nullopt}, {std::nullopt}},
      // The file's commissions win when any row has one, even after an empty first cell.
      {"file, empty first cell", kTradovatePositionHistoryCsvHeader + ",Commission\n" + esRow + ",\n" + esRow2 + ",4.5\n",
       TradovatePlan::monthly, {std::nullopt, "4.5"}, {std::nullopt, "95.5"}},
      {"file, first row set", kTradovatePositionHistoryCsvHeader + ",Commissions\n" + esRow + ",1\n" + esRow2 + ",\n", TradovatePlan::monthly,
       {"1.00", std::nullopt}, {"99.00", std::nullopt}},
      {"no commission in the file", kTradovatePositionHistoryCsvHeader + ",Commissions\n" + esRow + ",\n", TradovatePlan::free, {"11.52"},
       {"88.48"}},
  };
  // Numbers the sheets so that reading one back returns just that case's trades.
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sheet = "plan" + std::to_string(k++);
    makeSheet(sheet);
    run(c.file, c.plan, "America/New_York", sheet);
    const auto trades = stored(sheet);
    // Stops the test on a wrong count, because the loop below indexes the expected vectors by
    // trade.
    ASSERT_EQ(trades.size(), c.commissions.size());
    for (size_t i = 0; i < trades.size(); ++i) {
      auto cell = [&](const char* type) -> std::optional<std::string> {
        auto it = trades[i].cells.find(type);
        return it == trades[i].cells.end() ? std::nullopt : std::optional<std::string>(it->second);
      };
      EXPECT_EQ(cell("COMMISSIONS"), c.commissions[i]) << i;
      // Without a commission the back-fill computes the net P&L from what it has.
      if (c.nets[i]) { EXPECT_EQ(cell("PNL_NET"), c.nets[i]) << i; }
    }
  }
}

// Follows the two timestamps from text to UTC, with a known and an unknown zone, then shows which
// malformed rows are dropped and which are kept with a value missing.
TEST_F(PositionHistoryTest, TimesDirectionsAndAnUnknownZone) {
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  const auto berlin = findZone("Europe/Berlin");
  ASSERT_TRUE(berlin);
  // Pins the computer's zone so that the fallback below has a known result. Berlin differs from
  // New York, so the two readings cannot be confused.
  setLocalZoneForTesting(berlin.zone);
  const std::string file = kTradovatePositionHistoryCsvHeader +
                           "\n1,b,s,1,2,ES,1,1,2,1,1/5/2024 9:30:00,1/5/2024 9:30:00"
                           "\n2,b,s,1,2,ES,1,1,2,1,7/5/2024 9:30:00,7/5/2024 9:00:00\n";
  // The first row has equal times and the second was sold at 9:00, before it was bought at 9:30.
  // The earlier side is the entry, and a tie counts as long.
  const auto inZone = TradovatePositionHistoryCsvImporter::extractRoundTrips(file, "America/New_York");
  ASSERT_EQ(inZone.size(), 2u);
  EXPECT_EQ(inZone[0].direction, "Long");  // equal times
  EXPECT_EQ(isoUtcMs(inZone[0].entryTime), "2024-01-05T14:30:00.000Z");
  EXPECT_EQ(inZone[1].direction, "Short");
  EXPECT_EQ(isoUtcMs(inZone[1].entryTime), "2024-07-05T13:00:00.000Z");  // daylight time
  EXPECT_EQ(inZone[1].entryPrice, 2.0);  // the sell side opens a short
  // The line shows the entry time in the chosen zone, not in UTC: 13:00 UTC appears as 09:00.
  // Quantity and prices are shown with two decimals.
  EXPECT_EQ(TradovatePositionHistoryCsvImporter::displayLine(inZone[1], "America/New_York"),
            "07/05 09:00 \u00B7 ES \u00B7 Short \u00B7 1.00 \u00B7 2.00\u21921.00");
  EXPECT_TRUE(lines.empty());

  const auto unknown = TradovatePositionHistoryCsvImporter::extractRoundTrips(file, "Mars/Olympus");
  ASSERT_EQ(unknown.size(), 2u);
  // 9:30 in Berlin in January is 8:30 UTC, where New York would have given 14:30.
  EXPECT_EQ(isoUtcMs(unknown[0].entryTime), "2024-01-05T08:30:00.000Z");  // the computer's zone
  ASSERT_EQ(lines.size(), 4u);  // one per date-time read
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // error text after the prefix is left open.
  EXPECT_EQ(lines[0].rfind("[tradovate-poshist] Unknown timezoneId=\"Mars/Olympus\" \u2014 falling back to system "
                           "local. Error: ",
                           0),
            0u)
      << lines[0];
  // The sink holds a reference to the local vector, so it is removed before that vector goes out
  // of scope.
  setDebugLogSinkForTesting({});

  // Rows the reader drops; the P/L reader takes thousands commas only.
  const auto kept = TradovatePositionHistoryCsvImporter::extractRoundTrips(
      kTradovatePositionHistoryCsvHeader +
          "\n1,b,s,x,y,ES,1,1,2,\"1,234.50\",1/5/2024 9:30:00,1/5/2024 9:31:00"
          "\n2,b,s,1,2,,1,1,2,1,1/5/2024 9:30:00,1/5/2024 9:31:00"
          "\n3,b,s,1,2,ES,0,1,2,1,1/5/2024 9:30:00,1/5/2024 9:31:00"
          "\n4,b,s,1,2,ES,1,abc,2,1,1/5/2024 9:30:00,1/5/2024 9:31:00"
          "\n5,b,s,1,2,ES,1,1,2,(5),1/5/2024 9:30:00,1/5/2024 9:31:00"
          "\n6,b,s,1,2,ES,1,1,2,1,1/5/2024 9:30:00,2024-01-05 09:31:00"
          "\n7,b,s,1,2,ES,1,1,2,1,1/5/2024 9:30:00\n",
      "UTC");
  // Rows 1 and 5 remain. The others fail on an empty product, a zero quantity, an unreadable buy
  // price, a sold time in another format and a missing last column.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].pnl, 1234.5);
  // The averages "x" and "y" are optional, so they become null without costing the row, whereas
  // the fill price "abc" in row 4 does.
  EXPECT_EQ(kept[0].avgEntryPrice, std::nullopt);
  // "(5)" is not read as minus five; the P/L stays null and the trade is kept.
  EXPECT_EQ(kept[1].pnl, std::nullopt);
}

TEST_F(PositionHistoryTest, ValidateAndEmptyFiles) {
  EXPECT_TRUE(TradovatePositionHistoryCsvImporter::validate(readStatementFixture("tradovate_position_history.csv")));
  EXPECT_FALSE(TradovatePositionHistoryCsvImporter::validate(readStatementFixture("tradovate_orders.csv")));
  EXPECT_FALSE(TradovatePositionHistoryCsvImporter::validate(""));
  const std::string message =
      "Bad state: No round-trips found in the Tradovate Position History CSV. Export from web platform \u2192 "
      "Position History \u2192 Download Report.";
  // Empty text, a header without rows and text without the header must all end in the same error.
  for (const std::string& content : {std::string(), kTradovatePositionHistoryCsvHeader + "\n", std::string("garbage\n1,2,3\n")}) {
    try {
      run(content, TradovatePlan::free);
      // Reached only if the run returned normally, which would otherwise let the test pass without
      // checking the message.
      ADD_FAILURE() << "no error for " << content;
    } catch (const BadStateError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

// A position filled in parts: every row carries the position's averages beside its own
// fill prices, and each row's prices agree with its own P/L.
TEST_F(PositionHistoryTest, EachRowKeepsItsOwnFillPrices) {
  makeSheet("parts");
  const ImportResult r = run(readStatementFixture("tradovate_position_history_partial_fills.csv"), TradovatePlan::skip,
                             "America/New_York", "parts");
  EXPECT_EQ(r.imported, 2);
  // The P/L confirms the choice of prices: 4752.00 - 4750.25 is 1.75 points, which at 50 a point
  // gives 87.5, and 1.25 points give 62.5. A shared average entry price would fit neither row.
  expectCells(stored("parts"), {"ENTRY_PRICE", "EXIT_PRICE", "QUANTITY", "PNL_GROSS"},
              {{"4750.25", "4752.00", "1.00", "87.5"}, {"4750.75", "4752.00", "1.00", "62.5"}});
}

}  // namespace
}  // namespace vp::import_tests
