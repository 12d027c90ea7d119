/*
 * Turns OANDA transaction exports into trades and checks the path step by step: recognising the
 * header, reading dates, picking usable fills, pairing them first in first out, merging, and
 * sharing costs. Commission, financing, spread and P/L are kept beside the executions under the
 * fill's id and are dealt out to the trades after pairing. costsOf() repeats these steps without
 * storing anything, while run() goes through the whole import. Fills without a ticket are named
 * after their row, so their ids alone don't prove a duplicate.
 */
#include "services/import/importers/oanda_csv_importer.h"

#include <cmath>

#include "domain/models/bad_state_error.h"
#include "forex_bad_inputs.h"
#include "forex_import_fixture.h"
#include "services/import/pairing/execution_pairer.h"

namespace vp::import_tests {
namespace {

// Ends with a line break, so rows from fill() can be added directly.
const std::string kOandaCsvHeader =
    "TICKET,TRANSACTION DATE,TRANSACTION TYPE,INSTRUMENT,UNITS,PRICE,DIRECTION,COMMISSION,FINANCING,"
    "ESTIMATED SPREAD COST,PL\n";

// Builds one ORDER_FILL row on a fixed day, with financing and spread at 0. Values go in unquoted,
// so none may contain a comma.
std::string fill(const std::string& ticket, const std::string& time, const std::string& units, const std::string& price,
                 const std::string& side, const std::string& commission = "0", const std::string& pl = "0",
                 const std::string& instrument = "EUR_USD") {
  return ticket + ",2024-03-01 " + time + " UTC,ORDER_FILL," + instrument + "," + units + "," + price + "," + side +
         "," + commission + ",0,0," + pl + "\n";
}

class OandaTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1", const std::string& zone = "auto") {
    return OandaCsvImporter(*db).run(content, {}, sheet, zone, "u1");
  }
  // The trades' costs of a file, in pairing order.
  static std::vector<OandaCsvImporter::TradeCosts> costsOf(const std::string& content) {
    const auto fills = OandaCsvImporter::extractExecutions(content, "UTC");
    const auto trips = pairExecutionsFifo(fills.executions);
    // Counted over all trips before merging, because a fill's P/L is shared over the units it
    // closed in total, not just those in one trade.
    const auto closed = OandaCsvImporter::closedUnitsByFill(trips);
    const auto merged = OandaCsvImporter::mergeByEntryFill(trips);
    std::vector<OandaCsvImporter::TradeCosts> out;
    for (const auto& members : merged.members) {
      std::vector<const PairedTrade*> m;
      // The pointers lead into trips, which must not change until shareCosts has run.
      for (size_t i : members) m.push_back(&trips[i]);
      out.push_back(OandaCsvImporter::shareCosts(m, closed, fills.costs));
    }
    return out;
  }
};

TEST(OandaCsvImporterTest, Validate) {
  struct Case {
    const char* name;
    std::string content;
    bool valid;
  };
  // The columns up to DIRECTION are required, while the cost columns after it may be absent.
  const Case cases[] = {
      {"fixture", readForexFixture("oanda_transactions.csv"), true},
      {"header only", kOandaCsvHeader, true},
      {"semicolons, any case", " ticket ;Transaction Date;transaction type;Instrument;Units;Price;Direction\n", true},
      {"no direction", "TICKET,TRANSACTION DATE,TRANSACTION TYPE,INSTRUMENT,UNITS,PRICE\n", false},
      {"empty", "", false},
      {"zip renamed", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(200, '\x9c'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(OandaCsvImporter::validate(c.content), c.valid) << c.name;
  EXPECT_FALSE(OandaCsvImporter::validate(utf16AsLatin1(readForexFixture("oanda_transactions.csv"))));
  EXPECT_FALSE(OandaCsvImporter::validate(zipBytes()));
}

TEST(OandaCsvImporterTest, TransactionDates) {
  struct Case {
    const char* text;
    const char* zone;
    const char* local;
    const char* instant;  // "" when it does not read
  };
  // A known zone setting wins over the zone in the text: 09:30 EST with Europe/Berlin is 08:30
  // UTC. With "auto", an empty or an unknown setting the text decides, so EST gives 14:30. If the
  // text names no known zone, the computer's clock is used, and 09:30 in Tokyo is 00:30 UTC.
  // Overflowing days and hours carry on, so February 30 at 24:00 becomes March 2, but offsets of
  // 24 hours or more, fractions of a second and one-digit hours are refused.
  const Case cases[] = {
      {"2024-03-01 09:30:00 EST", "auto", "Asia/Tokyo", "2024-03-01T14:30:00.000Z"},
      {"2024-03-01 09:30:00 EST", "Europe/Berlin", "UTC", "2024-03-01T08:30:00.000Z"},
      {"2024-03-01 09:30:00 +02:00", "auto", "Asia/Tokyo", "2024-03-01T07:30:00.000Z"},
      {"2024-07-01 09:30:00 ET", "", "UTC", "2024-07-01T13:30:00.000Z"},
      {"2024-03-01 09:30:00 est", "Mars/Base", "UTC", "2024-03-01T14:30:00.000Z"},
      {"2024-03-01 09:30:00", "auto", "Asia/Tokyo", "2024-03-01T00:30:00.000Z"},
      {"2024-03-01 09:30:00 Somewhere", "auto", "Asia/Tokyo", "2024-03-01T00:30:00.000Z"},
      {"2024-03-01 09:30:00 +2", "auto", "UTC", "2024-03-01T07:30:00.000Z"},
      {"2024-03-01 09:30:00 -05", "auto", "UTC", "2024-03-01T14:30:00.000Z"},
      {"2024-03-01 09:30:00 +0530", "auto", "UTC", "2024-03-01T04:00:00.000Z"},
      {"2024-03-01 09:30:00 -04:00", "auto", "UTC", "2024-03-01T13:30:00.000Z"},
      {"2024-02-30 24:00:00 UTC", "auto", "UTC", "2024-03-02T00:00:00.000Z"},
      {"2024-03-01 09:30:00 +25:00", "auto", "UTC", ""},
      {"2024-03-01 09:30:00 -24", "auto", "UTC", ""},
      {"2024-03-01T09:30:00", "auto", "UTC", ""},
      {"2024-03-01 09:30:00.250", "auto", "UTC", ""},
      {"2024-03-01 9:30:00", "auto", "UTC", ""},
      {"", "auto", "UTC", ""},
  };
  for (const Case& c : cases) {
    // Set before each parse, since texts without a zone of their own fall back on it.
    setLocalZoneForTesting(findZone(c.local).zone);
    const auto t = OandaCsvImporter::parseOandaDate(c.text, c.zone);
    EXPECT_EQ(t ? isoUtcMs(*t) : "", c.instant) << c.text << " with " << c.zone;
  }
  // Takes the override off again, so that later tests don't run in the last case's zone.
  setLocalZoneForTesting(nullptr);
}

TEST(OandaCsvImporterTest, ReadsOnlyUsableFills) {
  const auto fills = OandaCsvImporter::extractExecutions(readForexFixture("oanda_transactions.csv"), "auto");
  std::vector<std::string> ids;
  for (const auto& e : fills.executions) ids.push_back(e.externalId.value_or(""));
  // Transfers, financing, cancels, negative units and a "T" date are left out.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"oanda:row3", "oanda:101", "oanda:105", "oanda:109", "oanda:201", "oanda:202",
                                      "oanda:203", "oanda:row14", "oanda:301", "oanda:302", "oanda:401"}));
  // Marks an id made from the row number rather than from a ticket.
  EXPECT_TRUE(fills.executions[0].positionalId);
  EXPECT_FALSE(fills.executions[1].positionalId);
  EXPECT_EQ(fills.executions[0].side, "Sell");
  EXPECT_EQ(fills.executions[7].side, "Buy");  // "BUY"
  EXPECT_EQ(fills.executions[8].price, 1234.5);
  // Costs are found under the same external id as the execution.
  EXPECT_EQ(fills.costs.at("oanda:203").financing, -0.2);
  EXPECT_EQ(fills.costs.at("oanda:203").pl, 19.0);
  EXPECT_EQ(fills.costs.at("oanda:101").spread, 0.5);
  for (const auto& e : fills.executions) EXPECT_EQ(e.commission, 0.0);  // the costs live beside the fills
}

TEST_F(OandaTest, AFillsAmountsAreSharedAmongItsTrades) {
  struct Case {
    const char* name;
    std::string fills;
    std::vector<double> commission, pl;
  };
  // Commission is shared over all units of a fill, P/L only over the units it closed. In the
  // partial close, 400 of 1000 units carry -4 of the opening -10, and the sell's -1 makes it -5.
  // In the last case the sell of 1000 closes 400 units and opens 600: its commission splits into
  // -4 and -6, but its P/L of 40 goes whole to the first trade.
  const Case cases[] = {
      {"two buys closed by one sell",
       fill("1", "09:00:00", "500", "1.1", "buy", "-0.5") + fill("2", "09:10:00", "500", "1.1", "buy", "-0.5") +
           fill("3", "10:00:00", "1000", "1.2", "sell", "-1", "19"),
       {-1, -1},
       {9.5, 9.5}},
      {"one buy closed by two sells (merged)",
       fill("1", "09:00:00", "1000", "1.1", "buy", "-1") + fill("2", "10:00:00", "400", "1.2", "sell", "-0.4", "4") +
           fill("3", "11:00:00", "600", "1.2", "sell", "-0.6", "12"),
       {-2},
       {16}},
      {"a partial close",
       fill("1", "09:00:00", "1000", "1.1", "buy", "-10") + fill("2", "10:00:00", "400", "1.2", "sell", "-1", "4"),
       {-5},
       {4}},
      {"a sell that closes and opens",
       fill("1", "09:00:00", "400", "1.1", "buy", "-4") + fill("2", "10:00:00", "1000", "1.2", "sell", "-10", "40") +
           fill("3", "11:00:00", "600", "1.1", "buy", "-6", "60"),
       {-8, -12},
       {40, 60}},
  };
  for (const Case& c : cases) {
    const auto costs = costsOf(kOandaCsvHeader + c.fills);
    ASSERT_EQ(costs.size(), c.commission.size()) << c.name;
    for (size_t i = 0; i < costs.size(); ++i) {
      EXPECT_NEAR(costs[i].commission, c.commission[i], 1e-9) << c.name << " " << i;
      EXPECT_NEAR(costs[i].pl, c.pl[i], 1e-9) << c.name << " " << i;
    }
  }
  // Over a fully paired file the trades add up to the file (the open AUD_USD buy aside).
  double commission = 0, pl = 0, financing = 0;
  for (const auto& t : costsOf(readForexFixture("oanda_transactions.csv"))) {
    commission += t.commission;
    pl += t.pl;
    financing += t.financing;
  }
  // The merged trade brings -2 and the two 500-unit trades -1 each. The P/L is 16 + 0.33 + 9.5 +
  // 9.5.
  EXPECT_NEAR(commission, -4.0, 1e-9);
  EXPECT_NEAR(pl, 35.33, 1e-9);
  EXPECT_NEAR(financing, -0.2, 1e-9);
}

TEST_F(OandaTest, ImportsPairedTradesWithTheirFills) {
  std::vector<std::string> labels;
  const ImportResult r = OandaCsvImporter(*db).run(
      readForexFixture("oanda_transactions.csv"), [&](int, int, const std::string& l) { labels.push_back(l); }, "s1",
      "auto", "u1");
  EXPECT_EQ(r.total, 5);
  EXPECT_EQ(r.imported, 5);
  EXPECT_EQ(labels[0], "Parsing OANDA transactions\u2026");
  EXPECT_EQ(labels[1], "Pairing fills FIFO\u2026");
  EXPECT_EQ(liveColumns("s1"), 17);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 5u);

  const auto& merged = trades[0];
  // The entry fill's id comes first, then the exits joined by "+". A merged trade stores no fill
  // rows, unlike the two-fill trades below.
  EXPECT_EQ(merged.externalId, "oanda:oanda:101-oanda:105+oanda:109");
  EXPECT_EQ(merged.fills, 0);
  EXPECT_EQ(merged.sourceLabel, "OANDA Transactions");
  const std::map<std::string, std::string> expected = {
      {"TICKER", "EUR_USD"},
      {"ENTRY_DATETIME", "2024-03-01T09:30:00.000Z"},
      {"EXIT_DATETIME", "2024-03-01T11:00:00.000Z"},
      {"ENTRY_PRICE", "1.1"},
      {"EXIT_PRICE", "1.1016"},
      {"FIRST_ENTRY_PRICE", "1.1"},
      {"QUANTITY", "1000"},
      {"DIRECTION", "Long"},
      {"COMMISSIONS", "-2"},
      {"SPREAD", "0.5"},
      {"PNL_NET", "16"},
      {"PNL_GROSS", "16.5"},
      {"HOLDING_TIME", "1h 30m"},
  };
  // Comparing the whole map makes an extra cell fail too, such as a SWAP cell, which must be
  // absent here. Gross is net plus spread: 16 + 0.5 = 16.5.
  EXPECT_EQ(merged.cells, expected);

  EXPECT_EQ(trades[1].externalId, "oanda:oanda:row3-oanda:row14");
  EXPECT_EQ(storedCell(trades[1], "DIRECTION"), "Short");
  EXPECT_EQ(storedCell(trades[1], "PNL_NET"), "0.33");
  EXPECT_EQ(trades[1].fills, 2);
  // Fill 203 closes both trades, so its financing of -0.2 and its P/L of 19 are split in half.
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(storedCell(trades[i], "QUANTITY"), "500");
    EXPECT_EQ(storedCell(trades[i], "COMMISSIONS"), "-1");
    EXPECT_EQ(storedCell(trades[i], "SWAP"), "-0.1");
    EXPECT_EQ(storedCell(trades[i], "SPREAD"), "0.2");
    EXPECT_EQ(storedCell(trades[i], "PNL_NET"), "9.5");
    EXPECT_EQ(storedCell(trades[i], "PNL_GROSS"), "9.7");
    EXPECT_EQ(trades[i].fills, 2);
  }
  EXPECT_EQ(storedCell(trades[4], "ENTRY_PRICE"), "1234.5");
  // Four trades have two fills each, and the merged one adds none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 8);

  const ImportResult again = run(readForexFixture("oanda_transactions.csv"));
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 5);
  ASSERT_EQ(again.duplicateCandidates.size(), 5u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "oanda_0");
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "03/01 09:30 \u00B7 EUR_USD \u00B7 Long \u00B7 1000 \u00B7 1.1\u21921.1016");
  // All amounts 0: none of the five cells is written.
  const Json& zero = again.duplicateCandidates[4].data;
  // ENTRY_PRICE is the control: it must be present, which shows that the lookup by column id
  // works.
  for (const char* type : {"COMMISSIONS", "SWAP", "SPREAD", "PNL_NET", "PNL_GROSS", "ENTRY_PRICE"}) {
    const std::string id =
        conn().queryText("SELECT id FROM template_columns WHERE semantic_type = ?", std::string(type)).value_or("");
    EXPECT_EQ(zero.contains(id), std::string(type) == "ENTRY_PRICE") << type;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 8);
}

TEST_F(OandaTest, PositionalIdsNeedAMatchingFingerprint) {
  // Both files give the ids row2 and row3 and differ only in the exit price, 1.2 against 1.3. Row
  // numbers repeat from file to file, so equal ids are not enough and the fingerprint must agree
  // too.
  const std::string a =
      kOandaCsvHeader + fill("", "09:00:00", "100", "1.1", "buy") + fill("", "10:00:00", "100", "1.2", "sell");
  const std::string b =
      kOandaCsvHeader + fill("", "09:00:00", "100", "1.1", "buy") + fill("", "10:00:00", "100", "1.3", "sell");
  EXPECT_EQ(run(a).imported, 1);
  EXPECT_EQ(stored()[0].externalId, "oanda:oanda:row2-oanda:row3");
  EXPECT_EQ(run(b).imported, 1);  // the same row numbers, another trade
  EXPECT_EQ(run(b).duplicates, 1);
}

TEST_F(OandaTest, AFailingInsertIsThatTradesErrorAndTheRunGoesOn) {
  // The insert of the trade row itself fails here, for both GBP_USD trades.
  conn().execute(
      "CREATE TRIGGER boom BEFORE INSERT ON trades WHEN NEW.data LIKE '%GBP_USD%' "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  const ImportResult r = run(readForexFixture("oanda_transactions.csv"));
  EXPECT_EQ(r.imported, 3);
  ASSERT_EQ(r.errors.size(), 2u);
  // This is the trade's place in pairing order, counted from 1, not a line of the file.
  EXPECT_EQ(r.errors[0].rowNumber, 3);
  EXPECT_NE(r.errors[0].message.find("injected failure"), std::string::npos);
  EXPECT_EQ(r.errors[0].context, (Json{{"symbol", "GBP_USD"}, {"qty", 500.0}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 4);  // nothing of the failed trades
}

TEST_F(OandaTest, BadInput) {
  const std::string full = readForexFixture("oanda_transactions.csv");
  struct Case {
    const char* name;
    std::string content;
  };
  // No case contains a closed trade. Two buys in different instruments, for example, leave two
  // open positions, which are not imported.
  const Case noTrades[] = {
      {"empty", ""},
      {"header only", kOandaCsvHeader},
      {"opening fills only", kOandaCsvHeader + fill("1", "09:00:00", "100", "1.1", "buy") +
                                 fill("2", "09:00:00", "100", "1.1", "buy", "0", "0", "GBP_USD")},
      {"other transaction types", kOandaCsvHeader + "1,2024-03-01 09:00:00,DAILY_FINANCING,EUR_USD,1,1,buy,0,-3,0,0\n"},
      {"all-empty rows", kOandaCsvHeader + ",,,,,,,,,,\n,,,\n"},
  };
  for (const Case& c : noTrades) {
    const std::string sheet = std::string("sheet ") + c.name;
    makeSheet(sheet);
    try {
      run(c.content, sheet);
      // Reached only if the run returned. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << c.name;
    } catch (const BadStateError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Bad state: ") + OandaCsvImporter::kHelpText) << c.name;
    }
    EXPECT_EQ(liveColumns(sheet), 0) << c.name;  // a file without trades writes no column
  }
  // Cut inside a quoted price: the complete round trips before it import.
  makeSheet("cut");
  // The text stops just before the quoted price and gets an unclosed quote instead, so the fifth
  // trade loses its entry and four remain.
  EXPECT_EQ(run(full.substr(0, full.find("\"1,234")) + "\"1,2", "cut").imported, 4);
  // A byte-order mark and CR line ends read the same.
  makeSheet("cr");
  std::string cr = "\xEF\xBB\xBF" + full;
  for (char& ch : cr) {
    if (ch == '\n') ch = '\r';
  }
  // All five go in although sheet "cut" already holds four of them, because duplicates are looked
  // for within one sheet.
  EXPECT_EQ(run(cr, "cr").imported, 5);
}

}  // namespace
}  // namespace vp::import_tests
