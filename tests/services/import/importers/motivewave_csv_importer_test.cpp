/*
 * Imports MotiveWave fill exports into the fixture's database and compares the stored trades cell
 * by cell, then tests header checks, row reading and time parsing on inline text. BOT and SLD rows
 * become fills, fills of a symbol are gathered into position cycles, and each closed cycle is
 * stored as one trade. Row reading also fills two containers of the caller: the asset class per
 * symbol and the numbers of rows with an empty quantity. Those rows return as import errors beside
 * the stored trades, but go unmentioned when no cycle closes.
 */
#include "services/import/importers/motivewave_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/importers/ibkr_flex_csv_importer.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

const std::string kMotivewaveCsvHeader = "Ticket,Symbol,Underlying,Exchange,Time,Action,Quantity,Price,Commission\n";

class MotiveWaveCsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return MotiveWaveCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(MotiveWaveCsvImporterTest, FillsBecomePositionCyclesWithTheirAssetClass) {
  // firstEntryPrice is the price of the cycle's first fill, entryPrice the average weighted by
  // quantity: (2 x 10 + 1 x 13) / 3 = 11 for ES, against 10. The flipping sale counts in both
  // cycles it touches, so each AAPL trade has 2 fills.
  struct Expected {
    const char *ticker, *direction, *qty, *entry, *exit, *entryPrice, *firstEntryPrice, *exitPrice, *commission;
    std::optional<std::string> assetClass;
    const char* externalId;
    int64_t fills;
  };
  // Cycles by entry time. 2@10 and 1@13, sold 3@12: one Long of 3 at 11. The AAPL sale of
  // 3 closes a Long of 1 and opens a Short of 2 whose first fill is "5004_flip", with
  // two thirds of that fill's commission. PAXOS BTC.USD is BTC; the unlisted exchange
  // gives no class; 25K is 25000; the empty quantity and "1,000" rows are left out.
  const Expected expected[] = {
      {"EUR.USD", "Long", "25000", "2024-03-15T11:00:00.000Z", "2024-03-15T11:30:00.000Z", "1.0825", "1.0825", "1.083",
       "4", "Forex", "mw:5008-5009", 2},
      {"BTC", "Long", "1", "2024-03-15T12:00:00.000Z", "2024-03-15T12:30:00.000Z", "65000", "65000", "65500", "2.75",
       "Crypto Spot", "mw:5010-5012", 2},
      {"ES", "Long", "3", "2024-03-15T13:30:05.123Z", "2024-03-15T13:35:00.000Z", "11", "10", "12", "3", "Futures",
       "mw:5001-5003", 3},
      {"AAPL", "Long", "1", "2024-03-15T14:00:00.000Z", "2024-03-15T14:05:00.000Z", "190", "190", "191", "0.85",
       "Stocks", "mw:mw:row5-5004", 2},
      {"AAPL", "Short", "2", "2024-03-15T14:05:00.000Z", "2024-03-15T14:10:00.000Z", "191", "191", "189", "1.7",
       "Stocks", "mw:5004_flip-5007", 2},
      {"CL", "Long", "1", "2024-03-15T17:00:00.000Z", "2024-03-15T17:30:00.000Z", "70.05", "70.05", "71.25", "4.2",
       std::nullopt, "mw:5013-5015", 2},
  };
  for (const char* file : {"motivewave_trades.csv", "motivewave_trades_quote_all.csv"}) {
    SCOPED_TRACE(file);
    const std::string sheet = std::string("sheet_") + file;
    makeSheet(sheet);
    const std::string content = readStatementFixture(file);
    EXPECT_TRUE(MotiveWaveCsvImporter::validate(content));
    const ImportResult r = run(content, sheet);
    EXPECT_EQ(r.total, 6);
    EXPECT_EQ(r.imported, 6);
    // The omitted quantity comes first among the errors and counts as skipped too.
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.failed, 1);
    ASSERT_EQ(r.errors.size(), 1u);
    // Row 12 counts the header as row 1. The "1,000" row is dropped without an entry here, hence
    // one error and not two.
    EXPECT_EQ(r.errors[0], (ImportError{12, MotiveWaveCsvImporter::kOmittedQuantityMessage, Json::object()}));
    EXPECT_EQ(liveColumns(sheet), 25);
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const Expected& e = expected[i];
      const auto& t = trades[i];
      EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
      EXPECT_EQ(storedCell(t, "ASSET_CLASS"), e.assetClass);
      EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
      EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
      EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
      EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
      EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
      EXPECT_EQ(storedCell(t, "FIRST_ENTRY_PRICE"), e.firstEntryPrice);
      EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commission);
      EXPECT_EQ(t.externalId, e.externalId);
      EXPECT_EQ(t.sourceLabel, "MotiveWave Trades");
      EXPECT_EQ(t.fills, e.fills);
    }
  }
}

TEST_F(MotiveWaveCsvImporterTest, ALiveTemplateGainsTheMissingUnifiedColumns) {
  // Two of the unified columns are there, one under another name; a third column is not
  // of the set.
  conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
             "created_at, updated_at) VALUES ('c1', 'tpl', 'Symbol', 'TICKER', 'text', 0, 0, 0), "
             "('c2', 'tpl', 'Setup', 'SETUP', 'text', 1, 0, 0), ('c3', 'tpl', 'Net', 'PNL_NET', 'number', 2, 0, 0)");
  run(readStatementFixture("motivewave_trades.csv"));
  std::vector<std::string> names;
  {
    // The statement is stepped under the connection's mutex. At the end of the block st is
    // destroyed before the lock, being declared after it, and the mutex is free again.
    std::lock_guard lock(conn().mutex());
    auto st = conn().prepare(
        "SELECT display_name FROM template_columns WHERE template_id = 'tpl' AND deleted_at IS NULL ORDER BY sort_order");
    while (st.step()) names.push_back(st.columnText(0));
  }
  std::vector<std::string> expected = {"Symbol", "Setup", "Net"};
  // A column counts as present by its semantic type, not its name, so Symbol and Net stand in for
  // TICKER and PNL_NET. The missing ones are appended in the order of the shared specs, after the
  // existing columns, which keep name and place. A change to unifiedSpecs therefore shows up in
  // this importer too.
  for (const ColumnSpec& spec : IbkrFlexCsvImporter::unifiedSpecs())
    if (spec.semanticType != "TICKER" && spec.semanticType != "PNL_NET") expected.push_back(spec.displayName);
  EXPECT_EQ(names, expected);
}

TEST_F(MotiveWaveCsvImporterTest, ValidateAndRowReading) {
  EXPECT_FALSE(MotiveWaveCsvImporter::validate(kMotivewaveCsvHeader));  // no data row
  // This header lacks Ticket and Exchange, which the accepted header below has. Underlying and
  // Commission can be absent.
  EXPECT_FALSE(MotiveWaveCsvImporter::validate("Symbol,Time,Action,Quantity,Price\nES,3/15/2024 9:30:05,BOT,1,1\n"));
  const std::string cancelled = "ES,CME,3/15/2024 9:30:05,CANCELLED,1,1,0\n";
  const std::string header = "Ticket,Symbol,Exchange,Time,Action,Quantity,Price\n";
  std::string fourOthers = header;
  for (int i = 0; i < 4; ++i) fourOthers += std::to_string(i) + "," + cancelled;
  // The last row is a valid fill but stands behind four cancelled ones, too late for validation.
  // In the next check a fill behind one short and one cancelled row is still found, and lower-case
  // sld counts.
  EXPECT_FALSE(MotiveWaveCsvImporter::validate(fourOthers + "9,ES,CME,3/15/2024 9:30:05,BOT,1,1\n"));
  EXPECT_TRUE(MotiveWaveCsvImporter::validate(header + "1,ES\n" + "2," + cancelled + "3,ES,CME,3/15/2024 9:30:05,sld,1,1\n"));

  // extractExecutions writes to both, and the calls below share them, so the classes found for ETH
  // and NQ are still there after later rows. omitted must be empty before the last call, which
  // expects exactly one number in it.
  std::map<std::string, std::string> classes;
  std::vector<int64_t> omitted;
  struct Case {
    const char* name;
    std::string row;
    std::optional<std::string> symbol;  // none: dropped
    double qty = 1;
  };
  // Futures symbols are cut to their root: /NQH5 loses the slash, month letter and year digit and
  // becomes NQ. The underlying is used for futures and crypto but not for stocks, where AAPL stays
  // AAPL beside XYZ. A quantity may end in k (1.5k is 1500), while a thousands comma or a zero
  // drops the row.
  const Case cases[] = {
      {"futures underlying", "1,ESZ4,ES,cme,3/15/2024 9:30:05,BOT,1,1,0\n", "ES"},
      {"futures slash", "1,/NQH5,,CME_MINI,3/15/2024 9:30:05,BOT,1,1,0\n", "NQ"},
      {"crypto USDT", "1,ETH.USDT,,ZEROHASH,3/15/2024 9:30:05,BOT,1,1,0\n", "ETH"},
      {"crypto underlying", "1,XBT,BTC,PAXOS,3/15/2024 9:30:05,BOT,1,1,0\n", "BTC"},
      {"stock underlying ignored", "1,AAPL,XYZ,NASDAQ,3/15/2024 9:30:05,BOT,1,1,0\n", "AAPL"},
      {"no exchange", "1,/ESZ4,,,3/15/2024 9:30:05,SLD,1,1,0\n", "ES"},
      {"1.5k", "1,EUR.USD,,IDEALPRO,3/15/2024 9:30:05,BOT,1.5k,1,0\n", "EUR.USD", 1500},
      {"thousands comma", "1,ES,,CME,3/15/2024 9:30:05,BOT,\"1,000\",1,0\n", std::nullopt},
      {"zero", "1,ES,,CME,3/15/2024 9:30:05,BOT,0,1,0\n", std::nullopt},
      {"other action", "1,ES,,CME,3/15/2024 9:30:05,BUY,1,1,0\n", std::nullopt},
      {"24h with offset colon", "1,ES,,CME,3/15/2024 9:30:05 -04:00,BOT,1,1,0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ex = MotiveWaveCsvImporter::extractExecutions(kMotivewaveCsvHeader + c.row, classes, omitted);
    ASSERT_EQ(ex.size(), c.symbol ? 1u : 0u);
    if (!c.symbol) continue;
    EXPECT_EQ(ex[0].symbol, *c.symbol);
    EXPECT_EQ(ex[0].quantity, c.qty);
  }
  // Rows dropped for a comma, a zero, another action or an unreadable time are not reported; that
  // is kept for an empty quantity.
  EXPECT_TRUE(omitted.empty());
  EXPECT_EQ(classes.at("ETH"), "Crypto Spot");
  EXPECT_EQ(classes.at("NQ"), "Futures");
  EXPECT_EQ(classes.count("AAPL"), 1u);
  EXPECT_EQ(MotiveWaveCsvImporter::detectAssetClassFromExchange(" opra "), "Options");
  EXPECT_EQ(MotiveWaveCsvImporter::detectAssetClassFromExchange("XNYM"), std::nullopt);
  EXPECT_EQ(MotiveWaveCsvImporter::detectAssetClassFromExchange(""), std::nullopt);

  // An empty quantity is reported; a missing ticket gives a row id.
  const auto ex = MotiveWaveCsvImporter::extractExecutions(
      kMotivewaveCsvHeader + "1,ES,,CME,3/15/2024 9:30:05,BOT,,1,0\n,ES,,CME,3/15/2024 9:30:05,BOT,2,1,0\n", classes, omitted);
  // The header is row 1, so the empty quantity is in row 2. The next fill is mw:row3 because its
  // id follows its place in the file, not the count of accepted fills.
  EXPECT_EQ(omitted, (std::vector<int64_t>{2}));
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].externalId, "mw:row3");
  EXPECT_TRUE(ex[0].positionalId);

  struct Time {
    const char* text;
    std::optional<std::string> iso;
  };
  // The offset is subtracted to reach UTC: 9:30:05 -0400 is 13:30:05, and +0530 gives 04:00:05.
  // Without an offset the time is taken as UTC. The fraction is a decimal part, so .5 is 500 ms
  // and .05 is 50 ms; four digits are refused.
  const Time times[] = {
      {"3/15/2024 9:30:05.123 -0400", "2024-03-15T13:30:05.123Z"},
      {"3/15/2024 9:30:05 +0530", "2024-03-15T04:00:05.000Z"},
      {"3/15/2024 9:30:05+0000", "2024-03-15T09:30:05.000Z"},
      {"3/15/2024 9:30:05", "2024-03-15T09:30:05.000Z"},
      {"3/15/2024 9:30:05.5", "2024-03-15T09:30:05.500Z"},
      {"3/15/2024 9:30:05.05", "2024-03-15T09:30:05.050Z"},
      {"3/15/2024 9:30:05.1234", std::nullopt},
      {"3/15/2024 9:30:05 -04:00", std::nullopt},
      {"3/15/2024 9:30:05 AM", std::nullopt},
  };
  for (const Time& t : times) {
    const auto ms = MotiveWaveCsvImporter::parseDateTime(t.text);
    EXPECT_EQ(ms ? std::optional<std::string>(isoUtcMs(*ms)) : std::nullopt, t.iso) << t.text;
  }
}

TEST_F(MotiveWaveCsvImporterTest, NoClosedCycleReportsNoOmittedRows) {
  try {
    run(kMotivewaveCsvHeader + "1,ES,,CME,3/15/2024 9:30:05,BOT,1,1,0\n2,ES,,CME,3/15/2024 9:31:05,BOT,,1,0\n");
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    // The whole text is compared, so any mention of the row with the empty quantity would fail
    // here.
    EXPECT_EQ(std::string(e.what()),
              "Bad state: No closed trades found in the MotiveWave CSV. MotiveWave exports individual fills \u2014 make "
              "sure your file contains matching BOT + SLD rows for at least one symbol.");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(liveColumns("s1"), 0);  // a file without trades writes no column
}

}  // namespace
}  // namespace vp::import_tests
