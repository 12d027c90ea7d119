/*
 * A CSV report of separate opening and closing legs is turned into whole positions, and these are
 * stored as trades. Legs are joined by trade id, and a position counts only when it has a usable
 * opening and a usable closing leg. The plain tests call the static steps, validate and
 * extractTrades, without a database. The fixture tests run the full import and check cells,
 * columns, repeated imports and what is left behind when nothing can be imported.
 */
#include "services/import/importers/capital_com_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "forex_bad_inputs.h"
#include "forex_import_fixture.h"

namespace vp::import_tests {
namespace {

// The leg lines in the tests below follow this order: rpl, swap and fee stand just before the
// timestamp.
const std::string kHeader = "Trade Id,Instrument Symbol,Quantity,Price,Status,rpl,Swap,Fee,Timestamp\n";

class CapitalComTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return CapitalComCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST(CapitalComCsvImporterTest, Validate) {
  struct Case {
    const char* name;
    std::string content;
    bool valid;
  };
  // Header names match in any case, with spaces around them and with semicolons between them, and
  // that header also lacks Swap and Fee, so these two are optional. The zip case passes its length
  // of 8 because a plain literal would end at the first zero byte.
  const Case cases[] = {
      {"fixture", readForexFixture("capital_com_trades.csv"), true},
      {"header only", kHeader, true},
      {"any case, padded", " TRADE ID ;instrument symbol;QUANTITY;Price;status; RPL ;timestamp\n", true},
      {"no rpl", "Trade Id,Instrument Symbol,Quantity,Price,Status,Swap,Fee,Timestamp\n", false},
      {"empty", "", false},
      {"zip renamed", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(200, '\x9c'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CapitalComCsvImporter::validate(c.content), c.valid) << c.name;
  EXPECT_FALSE(CapitalComCsvImporter::validate(utf16AsLatin1(readForexFixture("capital_com_trades.csv"))));
  EXPECT_FALSE(CapitalComCsvImporter::validate(zipBytes()));
}

TEST(CapitalComCsvImporterTest, BuildsPositionsFromTheirLegs) {
  const auto trades = CapitalComCsvImporter::extractTrades(readForexFixture("capital_com_trades.csv"));
  // T3 is still open, T6's closing leg has a "T" timestamp, T7 a status of its own.
  std::vector<std::string> ids;
  for (const auto& t : trades) ids.push_back(t.tradeId);
  EXPECT_EQ(ids, (std::vector<std::string>{"T2", "T1", "T4", "T5"}));  // by entry time
  // Stops before the indexed access below if a position is missing.
  ASSERT_EQ(trades.size(), 4u);
  const CapitalComTrade& partial = trades[0];
  EXPECT_EQ(partial.direction, "Long");
  EXPECT_EQ(partial.quantity, 1000.0);  // "1,000"
  EXPECT_EQ(partial.exitPrice, 1.276);  // the later closing leg
  EXPECT_EQ(isoUtcMs(partial.exitTime), "2024-05-01T11:00:00.000Z");
  EXPECT_EQ(partial.rpl, 10.0);
  // Net is rpl plus swap minus fee. This position has 10, -1.2 and 0.8, which gives 8.
  EXPECT_EQ(CapitalComCsvImporter::netPnl(partial), 8.0);
  const CapitalComTrade& shortTrade = trades[1];
  EXPECT_EQ(shortTrade.direction, "Short");
  EXPECT_EQ(shortTrade.quantity, 2.5);
  EXPECT_EQ(shortTrade.entryPrice, 1.1);
  EXPECT_EQ(shortTrade.exitPrice, 1.095);
  EXPECT_EQ(shortTrade.rpl, 12.5);  // the repeated leg counts once
  EXPECT_EQ(isoUtcMs(shortTrade.entryTime), "2024-05-02T13:45:10.000Z");
  EXPECT_EQ(trades[2].rpl, std::nullopt);  // "n/a" is no number, and not 0
  EXPECT_EQ(trades[3].rpl, 1234.5);
}

TEST(CapitalComCsvImporterTest, LegRules) {
  struct Case {
    const char* name;
    std::string legs;
    size_t trades;
  };
  // Most cases add one closing leg to this opening one. If that leg cannot be used it is dropped
  // alone, and the opening leg left over makes no trade, so the count of 0 shows the rejection.
  const std::string open = "A,EURUSD,1,1.1,OPENED,0,0,0,2024-05-02 10:00:00\n";
  const Case cases[] = {
      {"open and close", open + "A,EURUSD,-1,1.2,CLOSED,1,0,0,2024-05-02 11:00:00\n", 1},
      {"close only", "A,EURUSD,-1,1.2,CLOSED,1,0,0,2024-05-02 11:00:00\n", 0},
      {"open only", open, 0},
      {"zero quantity close", open + "A,EURUSD,0,1.2,CLOSED,1,0,0,2024-05-02 11:00:00\n", 0},
      {"no price", open + "A,EURUSD,-1,,CLOSED,1,0,0,2024-05-02 11:00:00\n", 0},
      {"no symbol", open + "A,,-1,1.2,CLOSED,1,0,0,2024-05-02 11:00:00\n", 0},
      {"fraction of a second", open + "A,EURUSD,-1,1.2,CLOSED,1,0,0,2024-05-02 11:00:00.5\n", 0},
      {"zone suffix", open + "A,EURUSD,-1,1.2,CLOSED,1,0,0,2024-05-02 11:00:00 UTC\n", 0},
      {"30 February", open + "A,EURUSD,-1,1.2,CLOSED,1,0,0,2024-02-30 11:00:00\n", 1},
      {"other id", open + "B,EURUSD,-1,1.2,CLOSED,1,0,0,2024-05-02 11:00:00\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CapitalComCsvImporter::extractTrades(kHeader + c.legs).size(), c.trades) << c.name;
  }
  // The day rolls over instead of being refused: February 2024 has 29 days, so the 30th becomes 1
  // March. The ATAS importer's cellAsDateTime returns nothing for the same date.
  EXPECT_EQ(isoUtcMs(CapitalComCsvImporter::parseDateTime("2024-02-30 11:00:00").value()), "2024-03-01T11:00:00.000Z");

  // Equal times keep file order, for legs and trades alike.
  const auto same = CapitalComCsvImporter::extractTrades(
      kHeader + "B,GBPUSD,1,1.3,OPENED,0,0,0,2024-05-02 10:00:00\n" +
      "A,EURUSD,1,1.1,OPENED,0,0,0,2024-05-02 10:00:00\n" + "A,EURUSD,-1,1.2,CLOSED,1,0,0,2024-05-02 11:00:00\n" +
      "A,EURUSD,-1,1.3,CLOSED,2,0,0,2024-05-02 11:00:00\n" + "B,GBPUSD,-1,1.4,CLOSED,1,0,0,2024-05-02 11:00:00\n");
  ASSERT_EQ(same.size(), 2u);
  // Both positions open at 10:00:00, so B stays first because its opening leg is first in the
  // file. Likewise A takes its exit price from the second of two closing legs at 11:00:00.
  EXPECT_EQ(same[0].tradeId, "B");
  EXPECT_EQ(same[1].exitPrice, 1.3);

  // A report without rpl column counts 0.
  const auto noRpl = CapitalComCsvImporter::extractTrades(
      "Trade Id,Instrument Symbol,Quantity,Price,Status,Timestamp\nA,X,1,1,OPENED,2024-05-02 10:00:00\n"
      "A,X,-1,2,CLOSED,2024-05-02 11:00:00\n");
  // Without the column rpl is 0, but a value that cannot be read, such as "n/a", leaves it unset.
  // The validate check turns such a report away; extractTrades alone accepts it.
  ASSERT_EQ(noRpl.size(), 1u);
  EXPECT_EQ(noRpl[0].rpl, 0.0);
}

TEST_F(CapitalComTest, ImportsAndRecognisesTheReportAgain) {
  // Timestamps are read as UTC whatever the computer's zone, so both zones must give the same
  // entry time. Each zone has its own sheet, and all four trades are imported into each, so
  // duplicates are looked for within one sheet.
  for (const char* zone : {"Asia/Tokyo", "America/New_York"}) {
    setLocalZoneForTesting(findZone(zone).zone);
    const std::string sheet = std::string("zone ") + zone;
    makeSheet(sheet);
    EXPECT_EQ(run(readForexFixture("capital_com_trades.csv"), sheet).imported, 4);
    EXPECT_EQ(storedCell(stored(sheet)[1], "ENTRY_DATETIME"), "2024-05-02T13:45:10.000Z") << zone;
  }
  // The zone stays set until it is changed, so it is put back to UTC before the rest of the test.
  setLocalZoneForTesting(utcZone());

  const ImportResult r = run(readForexFixture("capital_com_trades.csv"));
  EXPECT_EQ(r.imported, 4);
  EXPECT_EQ(liveColumns("s1"), 13);
  // Orders count from 0, so 12 is the last of the 13 columns.
  EXPECT_EQ(conn().queryInt("SELECT sort_order FROM template_columns WHERE semantic_type = 'FEE'"), 12);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 4u);
  // From 13:45:10 to 15:00:00 is 1h 14m 50s; the seconds are left out once there are hours. Gross
  // and net are equal because swap and fee are 0.
  const std::map<std::string, std::string> expected = {
      {"TICKER", "EURUSD"},
      {"ENTRY_DATETIME", "2024-05-02T13:45:10.000Z"},
      {"EXIT_DATETIME", "2024-05-02T15:00:00.000Z"},
      {"ENTRY_PRICE", "1.1"},
      {"EXIT_PRICE", "1.095"},
      {"QUANTITY", "2.5"},
      {"DIRECTION", "Short"},
      {"SWAP", "0"},
      {"FEE", "0"},
      {"PNL_GROSS", "12.5"},
      {"PNL_NET", "12.5"},
      {"HOLDING_TIME", "1h 14m"},
  };
  // The whole map is compared, so an unexpected cell fails as well. The Commissions column exists
  // but gets no cell, since the report's charge goes to FEE.
  EXPECT_EQ(trades[1].cells, expected);
  EXPECT_EQ(trades[1].externalId, "capital_com:T1");
  EXPECT_EQ(trades[1].sourceLabel, "Capital.com Trades");
  EXPECT_EQ(storedCell(trades[0], "PNL_NET"), "8");
  EXPECT_EQ(storedCell(trades[0], "SWAP"), "-1.2");
  EXPECT_EQ(storedCell(trades[0], "FEE"), "0.8");
  EXPECT_EQ(storedCell(trades[0], "COMMISSIONS"), std::nullopt);
  EXPECT_EQ(storedCell(trades[3], "PNL_GROSS"), "1234.5");

  const ImportResult again = run(readForexFixture("capital_com_trades.csv"));
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 4);
  ASSERT_EQ(again.duplicateCandidates.size(), 4u);
  // The number in the key is the position's place by entry time, counted from 0, not its row in
  // the file.
  EXPECT_EQ(again.duplicateCandidates[1].key, "capital_1");
  EXPECT_EQ(again.duplicateCandidates[1].externalId, "capital_com:T1");
  EXPECT_EQ(again.duplicateCandidates[1].displayLine,
            "05/02 13:45 \u00B7 EURUSD \u00B7 Short \u00B7 2.5 \u00B7 1.1\u21921.095 \u00B7 +12.50");
  // With no net P&L the line ends in a dash, where the one above shows a signed amount with two
  // decimals.
  EXPECT_EQ(again.duplicateCandidates[2].displayLine,
            "05/03 10:00 \u00B7 XAUUSD \u00B7 Long \u00B7 1 \u00B7 2300\u21922310 \u00B7 \u2014");
  EXPECT_EQ(liveColumns("s1"), 13);
}

TEST_F(CapitalComTest, AnUnreadableRplLeavesBothPnlCellsEmpty) {
  run(readForexFixture("capital_com_trades.csv"));
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 4u);
  EXPECT_EQ(trades[2].externalId, "capital_com:T4");
  // What the import writes (a duplicate candidate's data): no P&L from "n/a". The stored
  // row's P&L cells are the back-fill's, from the prices.
  const ImportResult again = run(readForexFixture("capital_com_trades.csv"));
  // The data is keyed by column id, so each semantic type has to be looked up first.
  const Json& data = again.duplicateCandidates.at(2).data;
  // SWAP is the control: it must be there, which shows that the two P&L cells are missing because
  // of the rpl and not because the data is empty.
  for (const char* type : {"PNL_GROSS", "PNL_NET", "SWAP"}) {
    const std::string id =
        conn().queryText("SELECT id FROM template_columns WHERE semantic_type = ?", std::string(type)).value_or("");
    EXPECT_EQ(data.contains(id), std::string(type) == "SWAP") << type << " " << data.dump();
  }
  // One unit bought at 2300 and sold at 2310 gives 10.
  EXPECT_EQ(storedCell(trades[2], "PNL_GROSS"), "10.0");
}

TEST_F(CapitalComTest, ColumnsOfATemplateThatHasSomeAndBadInput) {
  addColumn("c_ticker", "TICKER", 0);
  run(readForexFixture("capital_com_trades.csv"));
  // The inner query puts the columns in order before they are joined. Only money columns are added
  // to a template that already has one; times, prices, quantity and direction are not.
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name || ':' || width, ',') FROM (SELECT * FROM "
                             "template_columns WHERE template_id = 'tpl' ORDER BY sort_order)"),
            "c_ticker:120,Swap:80,Commissions:100,PnL Gross:110,PnL Net:110,Fee:80");

  const std::string full = readForexFixture("capital_com_trades.csv");
  struct Case {
    const char* name;
    std::string content;
  };
  const Case noTrades[] = {
      {"empty", ""},
      {"header only", kHeader},
      {"open only", kHeader + "A,EURUSD,1,1.1,OPENED,0,0,0,2024-05-02 10:00:00\n"},
  };
  makeSheet("cut");
  // The text ends in an open quote within a row. The position whose legs are complete before that
  // point is still imported, and the broken row does not stop the file.
  EXPECT_EQ(run(full.substr(0, full.find("\"1,000")) + "\"1,0", "cut").imported, 1);  // cut inside a quote
  for (const Case& c : noTrades) {
    const std::string sheet = std::string("sheet ") + c.name;
    makeSheet(sheet);
    try {
      run(c.content, sheet);
      ADD_FAILURE() << c.name;
    } catch (const BadStateError& e) {
      // An empty file, a bare header and a position still open all end in the same help text.
      EXPECT_EQ(std::string(e.what()), std::string("Bad state: ") + CapitalComCsvImporter::kHelpText) << c.name;
    }
    EXPECT_EQ(liveColumns(sheet), 0) << c.name;  // a file without trades writes no column
  }
}

}  // namespace
}  // namespace vp::import_tests
