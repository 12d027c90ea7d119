/*
 * Checks an importer that reads Flex exports, as XML or CSV, into single executions, pairs those
 * into round-trip trades and stores them with their fills. The tests follow that path: date-times
 * and single rows or elements first, then recognition and account id, then whole imports read back
 * from the database. Imports are compared by position, so the order of stored trades matters.
 * Several tests import twice or plant a row beforehand to see when a trade becomes a duplicate
 * candidate. Unusable input must end in an error that leaves no trade behind.
 */
#include "services/import/importers/ibkr_flex_csv_importer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "domain/broker/broker_list.h"
#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/reading/import_file_decoder.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// Only the beginning of the message. Tests look for it at position 0, because the text may go on
// to say which executions were left out.
const char* kNoTrades = "Bad state: No closed trades found. The IBKR Flex export needs at least one round-trip";

TEST(IbkrFlexCsvImporterTest, UnifiedColumnSet) {
  std::vector<ColumnSpec> specs = IbkrFlexCsvImporter::unifiedSpecs();
  // Must hold before the loop, which indexes the 25 expected rows by the size of the list under
  // test.
  ASSERT_EQ(specs.size(), 25u);
  const char* expected[][3] = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME"},  {"Ticker", "autocomplete", "TICKER"},
      {"Asset Class", "dropdown", "ASSET_CLASS"},          {"Direction", "dropdown", "DIRECTION"},
      {"Entry Price", "number", "ENTRY_PRICE"},            {"First Entry Price", "number", "FIRST_ENTRY_PRICE"},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME"},    {"Exit Price", "number", "EXIT_PRICE"},
      {"Holding Time", "text", "HOLDING_TIME"},            {"Quantity", "number", "QUANTITY"},
      {"Entry Position Size", "number", "ENTRY_POSITION_SIZE"}, {"Total Trade Value", "number", "TRADE_VALUE"},
      {"Strike Price", "number", "STRIKE_PRICE"},          {"Expiry", "date", "EXPIRY_DATE"},
      {"Put/Call", "dropdown", "PUT_CALL"},                {"Multiplier", "number", "MULTIPLIER"},
      {"PnL Gross", "number", "PNL_GROSS"},                {"PnL Net", "number", "PNL_NET"},
      {"Risk $", "number", "RISK_DOLLARS"},                {"Planned Risk $", "number", "PLANNED_RISK_DOLLARS"},
      {"R Net", "number", "NET_RISK_RESULT"},              {"Commissions", "number", "COMMISSIONS"},
      {"Swap", "number", "SWAP"},                          {"Funding Fee", "number", "FUNDING_FEE"},
      {"Total Fee", "number", "TOTAL_FEE"},
  };
  for (size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(specs[i].displayName, expected[i][0]);
    EXPECT_EQ(specs[i].dataType, expected[i][1]);
    EXPECT_EQ(specs[i].semanticType, expected[i][2]);
    EXPECT_EQ(specs[i].width, 100);
    // Positions 2, 3 and 14 are the dropdowns for asset class, direction and put/call; their
    // options are compared one by one below. The other columns must have no options at all, which
    // is not the same as an empty list.
    if (i != 2 && i != 3 && i != 14) { EXPECT_EQ(specs[i].options, std::nullopt); }
  }
  EXPECT_EQ(specs[2].options,
            (std::vector<std::string>{"Stocks", "Futures", "Options", "Forex", "Crypto Spot", "Crypto Futures"}));
  EXPECT_EQ(specs[3].options, (std::vector<std::string>{"Long", "Short"}));
  EXPECT_EQ(specs[14].options, (std::vector<std::string>{"Put", "Call"}));
  // Only the trader's own risk columns are left unlocked on broker sheets.
  const auto& defs = unifiedBrokerColumnDefs();
  // Positions 18 and 19 are "Risk $" and "Planned Risk $". Moving a column in the set shifts these
  // numbers and those of the dropdowns above.
  for (size_t i = 0; i < defs.size(); ++i) EXPECT_EQ(defs[i].isBrokerLocked, i != 18 && i != 19) << i;
  // Every call gives a list of its own.
  specs[0].displayName = "changed";
  EXPECT_EQ(IbkrFlexCsvImporter::unifiedSpecs()[0].displayName, "Entry Date, Time");
}

// The fixture CSV with its columns in another order, three columns more, and the
// columns the reader does not use first.
std::string shuffledCsv(const std::string& csv) {
  // The rows are split by the importers' own CSV reader, so quoted cells arrive here without their
  // quotes.
  const CsvTable rows = readCsvRows(csv);
  std::vector<size_t> order;
  for (size_t i = rows.row(0).size(); i-- > 0;) order.push_back(i);
  // The order is already reversed; this moves its first five entries to the end. Twelve columns
  // would come out as 6 down to 0, then 11 down to 7. The header must have at least five columns.
  std::rotate(order.begin(), order.begin() + 5, order.end());
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    out += r == 0 ? "Extra A,Extra B" : "x,y";
    // Cells are written back without quotes, so this works only for a file whose cells hold no
    // comma, quote or line break. Each row must also have as many cells as the header.
    for (size_t c : order) out += "," + std::string(rows.row(r)[c]);
    out += r == 0 ? ",Extra C\n" : ",z\n";
  }
  return out;
}

class IbkrFlexImportTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return IbkrFlexCsvImporter(*db).run(content, {}, sheet, "u1");
  }
  // Turns the importer's own error into text and a successful run into "no error". Other
  // exceptions pass through and fail the test, so an unexpected database error can't look like a
  // refused file.
  std::string runError(const std::string& content, const std::string& sheet = "s1") {
    try {
      run(content, sheet);
    } catch (const BadStateError& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(IbkrFlexImportTest, FlexExportsBecomePositionCycles) {
  struct Expected {
    const char *ticker, *direction, *qty, *entry, *exit, *commissions, *gross, *net, *assetClass, *size;
    std::optional<std::string> multiplier, strike, expiry, putCall;  // from XML; CSV has no option details
    const char* externalId;
  };
  // Listed by entry time, the order in which the trades are stored. The money follows from price,
  // quantity and multiplier: the option bought at 3.5 and sold at 4.25 gives 0.75 * 2 * 100 = 150
  // gross, less 2.6 commission is 147.40, and its size is 3.5 * 2 * 100 = 700. The short MSFT
  // trade loses 50 before costs and 52 after them. The external id joins the trade ids of the
  // opening and the closing execution.
  const Expected expected[] = {
      {"AAPL", "Long", "2", "2024-01-10T15:00:00.000Z", "2024-01-11T15:30:00.000Z", "2.6", "150.00", "147.40",
       "Options", "700.00", "100", "190", "2024-01-19", "Call", "ibkr:2001-2002"},
      {"912828XX", "Long", "10", "2024-03-01T16:00:00.000Z", "2024-03-01T17:00:00.000Z", "1", "5.00", "4.00",
       "Stocks", "995.00", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ibkr:3001-3002"},
      {"ES", "Long", "1", "2024-03-15T14:30:00.000Z", "2024-03-15T14:45:00.000Z", "4.5", "500.00", "495.50",
       "Futures", "225000.00", "50", std::nullopt, std::nullopt, std::nullopt, "ibkr:1001-1002"},
      {"MSFT", "Short", "10", "2024-03-20T13:30:00.000Z", "2024-03-20T14:00:00.000Z", "2", "-50.00", "-52.00",
       "Stocks", "4050.00", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ibkr:4001-4002"},
      {"BTC", "Long", "0.5", "2024-03-20T15:00:00.000Z", "2024-03-20T16:00:00.000Z", "0", "500.00", "500.00",
       "Crypto Spot", "30000.00", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ibkr:4101-4102"},
  };
  const std::string xml = readStatementFixture("ibkr_flex_trade_confirms.xml");
  const std::string csv = readStatementFixture("ibkr_flex_executions.csv");
  // The same five trades in three forms. Each goes into a sheet of its own, so none is taken for a
  // duplicate of the form before it.
  const struct {
    const char* name;
    std::string content;
    bool optionDetails;
    const char* account;
  } files[] = {{"xml", xml, true, "U7654321"},
               {"csv", csv, false, "U7654321"},
               {"csv shuffled", shuffledCsv(csv), false, "U7654321"}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string sheet = std::string("sheet ") + file.name;
    makeSheet(sheet);
    EXPECT_TRUE(IbkrFlexCsvImporter::validate(file.content));
    std::vector<std::string> labels;
    // The progress callback is used to record the labels. Only the first two and the last are
    // fixed; further steps may report in between.
    const ImportResult r = IbkrFlexCsvImporter(*db).run(
        file.content, [&](int, int, const std::string& label) { labels.push_back(label); }, sheet, "u1");
    EXPECT_EQ(r.imported, 5);
    EXPECT_EQ(r.accountId, file.account);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0], "Parsing IBKR Flex executions\u2026");
    EXPECT_EQ(labels[1], "Pairing fills FIFO\u2026");
    EXPECT_EQ(labels.back(), "Complete");
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const Expected& e = expected[i];
      const auto& t = trades[i];
      EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
      EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
      EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
      EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
      EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commissions);
      EXPECT_EQ(storedCell(t, "PNL_GROSS"), e.gross);
      EXPECT_EQ(storedCell(t, "PNL_NET"), e.net);
      EXPECT_EQ(storedCell(t, "ASSET_CLASS"), e.assetClass);
      EXPECT_EQ(storedCell(t, "ENTRY_POSITION_SIZE"), e.size);
      EXPECT_EQ(storedCell(t, "TRADE_VALUE"), e.size);
      EXPECT_EQ(storedCell(t, "MULTIPLIER"), e.multiplier);
      // Strike, expiry and put/call must be absent for the CSV, not blank or guessed from the
      // contract's name. The multiplier is expected from both formats.
      EXPECT_EQ(storedCell(t, "STRIKE_PRICE"), file.optionDetails ? e.strike : std::nullopt);
      EXPECT_EQ(storedCell(t, "EXPIRY_DATE"), file.optionDetails ? e.expiry : std::nullopt);
      EXPECT_EQ(storedCell(t, "PUT_CALL"), file.optionDetails ? e.putCall : std::nullopt);
      EXPECT_EQ(t.externalId, e.externalId);
      EXPECT_EQ(t.sourceLabel, "IBKR Flex Query");
      EXPECT_EQ(t.fills, 2);
    }
    // The option's position is its own contract's; the gross goes into the fingerprint.
    EXPECT_EQ(trades[0].fingerprint,
              FingerprintService::computeStrict("AAPL  240119C00190000", "Long", 1'704'898'800'000, 3.5,
                                                1'704'987'000'000, 4.25, 150.0, 2.0));
  }
  // Both CSV orders read the same executions.
  EXPECT_EQ(IbkrFlexCsvImporter::read(shuffledCsv(csv)).executions, IbkrFlexCsvImporter::read(csv).executions);
}

TEST_F(IbkrFlexImportTest, EndToEndSeedsTheUnifiedColumnsAndReimportsAsCandidates) {
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
             "VALUES ('sys', 'u1', 'Stocks', 1, 0, 0)");
  // Puts the sheet on a system template. The import has to give the sheet a different template, as
  // the check against "sys" shows, before the 25 columns are compared.
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  const std::string xml = readStatementFixture("ibkr_flex_trade_confirms.xml");
  const ImportResult first = run(xml);
  EXPECT_EQ(first.imported, 5);
  EXPECT_EQ(first.accountId, "U7654321");
  // Five trades with one opening and one closing fill each.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE sheet_id = 's1'"), 10);
  const std::string tpl = templateOf("s1");
  EXPECT_NE(tpl, "sys");
  std::vector<ColumnSpec> seeded;
  {
    // The lock is held for as long as the statement is stepped. The enclosing braces release both
    // before the next import uses the connection.
    std::lock_guard lock(conn().mutex());
    auto st = conn().prepare(
        "SELECT display_name, data_type, semantic_type, dropdown_options, width FROM template_columns "
        "WHERE template_id = ? AND deleted_at IS NULL ORDER BY sort_order");
    st.bindAll(tpl);
    while (st.step()) {
      ColumnSpec c{st.columnText(0), st.columnText(1), st.columnOptText(2), std::nullopt, st.columnInt(4)};
      // No value, an empty text and the JSON word null all mean a column without options. They
      // must become nullopt here, or the comparison with the specs would fail for the plain
      // columns.
      if (auto opts = st.columnOptText(3); opts && !opts->empty() && *opts != "null")
        c.options = Json::parse(*opts).get<std::vector<std::string>>();
      seeded.push_back(std::move(c));
    }
  }
  EXPECT_EQ(seeded, IbkrFlexCsvImporter::unifiedSpecs());

  const ImportResult again = run(xml);
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 5);
  EXPECT_EQ(again.accountId, "U7654321");
  ASSERT_EQ(again.duplicateCandidates.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(again.duplicateCandidates[i].key, "ibkr_" + std::to_string(i));
  const std::string& es = again.duplicateCandidates[2].displayLine;
  // A price without decimals is shown bare, and the net carries a dollar sign. The sign of a loss
  // comes after it, as the seven characters "$-52.00" of the next check show.
  EXPECT_EQ(es, "03/15 14:30 \u00B7 ES \u00B7 Long \u00B7 1 \u00B7 4500\u21924510 \u00B7 $495.50");
  const std::string& msft = again.duplicateCandidates[3].displayLine;
  EXPECT_EQ(msft.substr(msft.size() - 7), "$-52.00");
  EXPECT_EQ(stored().size(), 5u);

  // A template that has columns gains only the unified columns it lacks, after its own.
  makeSheet("s2");
  // The column shares only its semantic type with the unified set, not its name. That is enough
  // for it to count as the ticker column: 24 are added to make 25, and it keeps its own name and
  // first place.
  conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
             "created_at, updated_at) VALUES ('mine', 'tpl_s2', 'My Ticker', 'TICKER', 'text', 0, 0, 0)");
  EXPECT_EQ(run(xml, "s2").imported, 5);
  EXPECT_EQ(liveColumns("s2"), 25);
  EXPECT_EQ(conn().queryText("SELECT display_name FROM template_columns WHERE template_id = 'tpl_s2' "
                             "AND semantic_type = 'TICKER'"),
            "My Ticker");
  EXPECT_EQ(conn().queryText("SELECT display_name FROM template_columns WHERE template_id = 'tpl_s2' "
                             "ORDER BY sort_order LIMIT 1 OFFSET 1"),
            "Entry Date, Time");
}

TEST_F(IbkrFlexImportTest, ABrokerSyncedTwinMakesACandidate) {
  // The CSV serves here because one of its five trades, ES, has the same entry as the row planted
  // below.
  const std::string csv = readStatementFixture("ibkr_flex_executions.csv");
  // The ES trade as broker sync stored it: another exit, no fingerprint of ours.
  const std::string loose = FingerprintService::compute("Long", 4500.0, 1.0, "ES", 1'710'513'000'000);
  const struct {
    const char* source;
    bool candidate;
  } cases[] = {{"api_sync", true}, {"csv_import", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string sheet = std::string("sheet ") + c.source;
    makeSheet(sheet);
    // Only the source differs between the two cases. A loose match counts against a row from
    // broker sync but not against one from another CSV import, where the trade is stored as new.
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, fingerprint, source) "
               "VALUES (?, 'u1', ?, '{}', 0, 0, ?, ?)",
               std::string("twin ") + c.source, sheet, loose, c.source);
    const ImportResult r = run(csv, sheet);
    EXPECT_EQ(r.duplicates, c.candidate ? 1 : 0);
    EXPECT_EQ(r.imported, c.candidate ? 4 : 5);
    if (c.candidate) {
      ASSERT_EQ(r.duplicateCandidates.size(), 1u);
      // The number in the key is the trade's position in the file's list, counted from 0, not its
      // position among the candidates. ES is the third trade, hence 2.
      EXPECT_EQ(r.duplicateCandidates[0].key, "ibkr_2");
      // The candidate keeps the strict fingerprint.
      EXPECT_EQ(r.duplicateCandidates[0].fingerprint,
                FingerprintService::computeStrict("ES", "Long", 1'710'513'000'000, 4500.0, 1'710'513'900'000,
                                                  4510.0, 500.0, 1.0));
    }
  }
}

TEST(IbkrFlexTimeTest, FlexTimes) {
  // A named offset is taken literally: EST on 15 March stays five hours behind UTC and gives
  // 14:30, although New York already has summer time by then. "ET", "CT" and a time without a zone
  // follow the season, so 09:30 CT in July is 14:30 UTC. Dates and hours must be readable for a
  // result, while unreadable seconds count as 0. A missing semicolon or a third part makes the
  // whole text unreadable.
  const struct {
    const char* text;
    std::optional<std::string> utc;
  } cases[] = {
      {"20240315;093000 EST", "2024-03-15T14:30:00.000Z"},
      {"20240315;093000 EDT", "2024-03-15T13:30:00.000Z"},
      {"20240315;0930", "2024-03-15T13:30:00.000Z"},        // summer in New York
      {"20240115;0930", "2024-01-15T14:30:00.000Z"},        // winter
      {"20240315;09:30:15", "2024-03-15T13:30:15.000Z"},
      {"20240715;093000 XYZ", "2024-07-15T13:30:00.000Z"},  // unknown: like no zone
      {"20240715;093000 ET", "2024-07-15T13:30:00.000Z"},
      {"20240715;093000 CT", "2024-07-15T14:30:00.000Z"},
      {"20240715;093000 UTC", "2024-07-15T09:30:00.000Z"},
      {"20240715;093000 JST", "2024-07-15T00:30:00.000Z"},
      {" 20240115;093000  CET ", "2024-01-15T08:30:00.000Z"},
      {"20240115;0930xx", "2024-01-15T14:30:00.000Z"},       // unreadable seconds are 0
      {"20240315 093000", std::nullopt},
      {"2024-03-15;09:30:00", "2024-03-15T13:30:00.000Z"},  // a query set to dashed dates
      {"15/03/2024;09:30:00", std::nullopt},
      {"20240315;093000;1", std::nullopt},
      {"2024031;093000", std::nullopt},
      {"20240315;093", std::nullopt},
      {"20240315;ab3000", std::nullopt},
      {"20240315;", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto at = IbkrFlexCsvImporter::parseFlexDateTime(c.text);
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, c.utc);
  }
}

// One XML element or CSV row and what it reads as.
TEST(IbkrFlexReadTest, ElementsAndRows) {
  // The last two names are optional, as the case without a code column shows. Rows appended to
  // this header must keep its order of thirteen cells.
  const std::string csvHeader =
      "Symbol,TradeID,Date/Time,Buy/Sell,Price,Commission,Quantity,AssetClass,UnderlyingSymbol,Multiplier,"
      "LevelOfDetail,Notes/Codes,Open/CloseIndicator\n";
  // The cases put their elements between these two parts. Reading needs the document to be
  // complete, so a case that breaks off must yield nothing even for the good element before the
  // break.
  const std::string xmlHead = "<FlexQueryResponse><FlexStatements><FlexStatement><TradeConfirms>";
  const std::string xmlTail = "</TradeConfirms></FlexStatement></FlexStatements></FlexQueryResponse>";
  // Quantity and commission lose their sign: -100 sold with a commission of -1 reads as 100 and 1.
  // The side is read in any letter case, "Bot" counts as Buy, and an element without one reads as
  // Sell. The note "C;P" wins over the indicator "O" and gives Close. An unreadable commission
  // becomes 0, but an unusable price, quantity or time drops the execution. A future shows its
  // root, NQM4 becoming NQ, and an option without a symbol takes its underlying's.
  const struct {
    const char* name;
    std::string content;
    std::optional<std::string> symbol;  // nullopt: nothing read
    double qty = 0, price = 0, commission = 0;
    const char* side = "";
    std::optional<std::string> openClose{};
  } cases[] = {
      {"csv", csvHeader + "AAPL,7,20240115;093000,sell,190.5,-1,-100,STK,,1,EXECUTION,C;P,O\n", "AAPL", 100, 190.5,
       1, "Sell", "Close"},
      {"csv without code column", "Symbol,TradeID,Date/Time,Buy/Sell,Price,Commission,Quantity,AssetClass,"
                                  "UnderlyingSymbol,Multiplier,LevelOfDetail\nAAPL,7,20240115;093000,Bot,1,x,5,"
                                  "STK,,1,EXECUTION\n",
       "AAPL", 5, 1, 0, "Buy", std::nullopt},
      {"csv duplicate names: the first counts",
       "Symbol,Symbol,TradeID,Date/Time,Buy/Sell,Price,Commission,Quantity,AssetClass,UnderlyingSymbol,"
       "Multiplier,LevelOfDetail\nAAPL,MSFT,7,20240115;093000,BUY,1,0,5,STK,,1,EXECUTION\n",
       "AAPL", 5, 1, 0, "Buy", std::nullopt},
      {"csv level", csvHeader + "AAPL,7,20240115;093000,BUY,1,0,5,STK,,1,ORDER,,\n", std::nullopt},
      {"csv no level", csvHeader + "AAPL,7,20240115;093000,BUY,1,0,5,STK,,1,,,\n", std::nullopt},
      {"csv quantity 0", csvHeader + "AAPL,7,20240115;093000,BUY,1,0,0,STK,,1,EXECUTION,,\n", std::nullopt},
      {"csv quantity inf", csvHeader + "AAPL,7,20240115;093000,BUY,1,0,inf,STK,,1,EXECUTION,,\n", std::nullopt},
      {"csv price missing", csvHeader + "AAPL,7,20240115;093000,BUY,,0,5,STK,,1,EXECUTION,,\n", std::nullopt},
      {"csv price 1,000", csvHeader + "AAPL,7,20240115;093000,BUY,\"1,000\",0,5,STK,,1,EXECUTION,,\n",
       std::nullopt},
      {"csv bad time", csvHeader + "AAPL,7,15/01/2024;09:30,BUY,1,0,5,STK,,1,EXECUTION,,\n", std::nullopt},
      {"csv no symbol", csvHeader + "\"\",7,20240115;093000,BUY,1,0,5,STK,,1,EXECUTION,,\n", std::nullopt},
      {"csv option without symbol", csvHeader + ",7,20240115;093000,BUY,1,0,5,OPT,AAPL,100,EXECUTION,,\n", "AAPL",
       5, 1, 0, "Buy", std::nullopt},
      {"csv missing one name", "Symbol,TradeID,Date/Time,Buy/Sell,Price,Commission,Quantity,AssetClass,"
                               "UnderlyingSymbol,LevelOfDetail\nAAPL,7,20240115;093000,BUY,1,0,5,STK,,EXECUTION\n",
       std::nullopt},
      {"xml", xmlHead + R"(<TradeConfirm symbol="NQM4" assetCategory="fut" dateTime="20240115;093000" )"
                        R"(buySell="BOT" quantity="2" price="17000.25" commission="-4.1" code="O"/>)" + xmlTail,
       "NQ", 2, 17000.25, 4.1, "Buy", "Open"},
      {"xml asset class spelt as class", xmlHead + R"(<Trade symbol="ESM4" assetClass="FUT" dateTime="20240115;)"
                                                   R"(093000" quantity="1" price="1"/>)" + xmlTail,
       "ES", 1, 1, 0, "Sell", std::nullopt},
      {"xml other level", xmlHead + R"(<Trade symbol="A" levelOfDetail="SUMMARY" dateTime="20240115;093000" )"
                                    R"(quantity="1" price="1"/>)" + xmlTail,
       std::nullopt},
      {"xml no time", xmlHead + R"(<Trade symbol="A" quantity="1" price="1"/>)" + xmlTail, std::nullopt},
      {"xml activity statement", xmlHead + R"(<Trade symbol="AMD" assetCategory="STK" dateTime="20240115;093000" )"
                                           R"(buySell="SELL" quantity="-5" tradePrice="160.4" ibCommission="-0.5" )"
                                           R"(ibCommissionCurrency="USD" levelOfDetail="EXECUTION"/>)" + xmlTail,
       "AMD", 5, 160.4, 0.5, "Sell", std::nullopt},
      {"xml both prices: the execution's own wins",
       xmlHead + R"(<Trade symbol="AMD" dateTime="20240115;093000" buySell="BUY" quantity="5" price="99" )"
                 R"(tradePrice="100.5" commission="-9" ibCommission="-1" levelOfDetail="EXECUTION"/>)" + xmlTail,
       "AMD", 5, 100.5, 1, "Buy", std::nullopt},
      {"xml activity price left empty", xmlHead + R"(<Trade symbol="AMD" dateTime="20240115;093000" quantity="5" )"
                                                  R"(tradePrice="" price="101"/>)" + xmlTail,
       "AMD", 5, 101, 0, "Sell", std::nullopt},
      {"csv activity names", "Symbol,TradeID,DateTime,Buy/Sell,TradePrice,IBCommission,Quantity,AssetClass,"
                             "UnderlyingSymbol,Multiplier,LevelOfDetail\nAMD,7,20240115;093000,BUY,158.9,-0.5,5,STK,,"
                             "1,EXECUTION\n",
       "AMD", 5, 158.9, 0.5, "Buy", std::nullopt},
      {"csv both prices: the execution's own wins",
       "Symbol,TradeID,Date/Time,Buy/Sell,Price,TradePrice,Commission,IBCommission,Quantity,AssetClass,"
       "UnderlyingSymbol,Multiplier,LevelOfDetail\nAMD,7,20240115;093000,BUY,99,100.5,-9,-1,5,STK,,1,EXECUTION\n",
       "AMD", 5, 100.5, 1, "Buy", std::nullopt},
      {"xml broken after a good element",
       xmlHead + R"(<Trade symbol="A" dateTime="20240115;093000" quantity="1" price="1"/><Trade )", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = IbkrFlexCsvImporter::read(c.content);
    // Stops the test at the first wrong count, since the checks below read element 0. A case
    // without a symbol expects an empty list and needs nothing further.
    ASSERT_EQ(read.executions.size(), c.symbol ? 1u : 0u);
    if (!c.symbol) continue;
    const Execution& e = read.executions[0];
    EXPECT_EQ(e.symbol, *c.symbol);
    EXPECT_EQ(e.quantity, c.qty);
    EXPECT_EQ(e.price, c.price);
    EXPECT_EQ(e.commission, c.commission);
    EXPECT_EQ(e.side, c.side);
    EXPECT_EQ(e.openClose, c.openClose);
    EXPECT_FALSE(e.positionalId);
  }
}

TEST(IbkrFlexReadTest, AccountIdAndRecognition) {
  // For the account, a FlexStatement comes before a TradeConfirm and that before a Trade, wherever
  // they stand; blank ids are passed over and the found one is trimmed. In a CSV the first row
  // with an id counts, so " U9 " wins over U8. Recognition is a separate question: a statement
  // without executions still yields its account but is not valid. Documents that break off or
  // declare entities give neither.
  const struct {
    const char* name;
    std::string content;
    bool valid;
    std::optional<std::string> account;
  } cases[] = {
      {"statement first",
       R"(<R><FlexStatement accountId=" U1 "><Trade accountId="U2" symbol="A"/></FlexStatement></R>)", true, "U1"},
      {"confirm before trade",
       R"(<R><FlexStatement accountId=""><Trade accountId="U2"/><TradeConfirm accountId="U3"/></FlexStatement></R>)",
       true, "U3"},
      {"trade", R"(<R><Trade accountId="U2"/></R>)", true, "U2"},
      {"no executions", R"(<R><FlexStatement accountId="U1"/></R>)", false, "U1"},
      {"truncated", R"(<R><FlexStatement accountId="U1"><Trade accountId="U2"/>)", false, std::nullopt},
      {"entity expansion",
       R"(<?xml version="1.0"?><!DOCTYPE R [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">)"
       R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
       R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]><R><Trade accountId="&d;"/></R>)",
       false, std::nullopt},
      {"external entity", R"(<?xml version="1.0"?><!DOCTYPE R [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
                          R"(<R><Trade accountId="&x;" symbol="A"/></R>)",
       false, std::nullopt},
      {"csv client account", "Symbol,ClientAccountID,TradeID,Date/Time,Buy/Sell,Price,Quantity,Commission,"
                             "AssetClass,UnderlyingSymbol,Multiplier,LevelOfDetail\nA,,1\nA, U9 ,2\nA,U8,3\n",
       true, "U9"},
      {"csv account id", "AccountID,Symbol\nU5,A\n", false, "U5"},
      // Flex's own columns or records: a Flex export, even one the run will refuse.
      {"csv flex column, others missing", "ClientAccountID,Symbol\nU6,A\n", true, "U6"},
      {"csv records", "\"BOF\",\"U7\"\n\"HEADER\",\"TRNT\",\"ClientAccountID\",\"Symbol\"\n\"DATA\",\"TRNT\",\"U7\",\"A\"\n",
       true, "U7"},
      {"csv without account", "Symbol,TradeID\nA,1\n", false, std::nullopt},
      {"empty", "", false, std::nullopt},
      {"binary", std::string("\x00\x01\xff\xfe<", 5), false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IbkrFlexCsvImporter::validate(c.content), c.valid);
    EXPECT_EQ(IbkrFlexCsvImporter::extractAccountId(c.content), c.account);
  }
  // A file in another encoding, after decoding.
  const std::string latin1 = "Symbol,TradeID,Date/Time,Buy/Sell,Price,Quantity,Commission,AssetClass,"
                             "UnderlyingSymbol,Multiplier,LevelOfDetail,Description\n"
                             "AAPL,1,20240115;093000,BUY,1,1,0,STK,,1,EXECUTION,caf\xE9\n";
  const std::string decoded = decodeImportFile(latin1);
  EXPECT_TRUE(IbkrFlexCsvImporter::validate(decoded));
  EXPECT_EQ(IbkrFlexCsvImporter::read(decoded).executions.size(), 1u);
  // The declaration names Latin-1, but the bytes are already UTF-8, as they are once a file has
  // been decoded. If the reader obeyed the declaration, the two bytes C3 A9 would turn into two
  // characters and the symbol would come out wrong.
  const std::string declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R><Trade symbol=\"caf\xC3\xA9\" "
                               "dateTime=\"20240115;093000\" quantity=\"1\" price=\"1\"/></R>";
  const auto read = IbkrFlexCsvImporter::read(declared);
  ASSERT_EQ(read.executions.size(), 1u);
  EXPECT_EQ(read.executions[0].symbol, "caf\xC3\xA9");
}

// Activity statements as Flex writes them: XML Trade elements with tradePrice and
// ibCommission, and the same trades as a CSV of quoted HEADER and DATA records.
TEST_F(IbkrFlexImportTest, ActivityStatementsInBothForms) {
  const std::vector<std::string> types = {"TICKER",      "DIRECTION", "ENTRY_DATETIME", "EXIT_DATETIME",
                                          "COMMISSIONS", "PNL_GROSS", "PNL_NET"};
  // Each net is the gross less the commission, such as 108.50 - 2.02 = 106.48. The three nets add
  // up to the 345.54 checked below.
  const std::vector<std::vector<std::optional<std::string>>> expected = {
      {"NVDA", "Long", "2024-03-05T15:15:00.000Z", "2024-03-05T19:30:10.000Z", "2.02", "108.50", "106.48"},
      {"ES", "Long", "2024-06-12T13:30:00.000Z", "2024-06-12T14:15:00.000Z", "4.94", "237.50", "232.56"},
      {"AMD", "Short", "2024-06-14T14:00:00.000Z", "2024-06-14T15:00:00.000Z", "1", "7.50", "6.50"},
  };
  for (const char* name : {"ibkr_flex_activity.xml", "ibkr_flex_activity_records.csv"}) {
    SCOPED_TRACE(name);
    const std::string file = readStatementFixture(name);
    ASSERT_TRUE(IbkrFlexCsvImporter::validate(file));
    makeSheet(name);
    const ImportResult r = run(file, name);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.accountId, "U1112223");
    EXPECT_NEAR(expectCells(stored(name), types, expected), 345.54, 0.001);
  }

  // Cut short: the records end inside a DATA row (that row is left out); the XML ends
  // inside an element (the document is refused as a whole).
  const std::string records = readStatementFixture("ibkr_flex_activity_records.csv");
  makeSheet("cut csv");
  // The cut falls inside the row of trade 702. The rows before it are complete and still give two
  // round trips.
  EXPECT_EQ(run(records.substr(0, records.find("\"702\"")), "cut csv").imported, 2);
  const std::string xml = readStatementFixture("ibkr_flex_activity.xml");
  EXPECT_FALSE(IbkrFlexCsvImporter::validate(xml.substr(0, xml.find("tradeID=\"702\""))));

  // A records file whose trades section lacks columns is refused by name, before any trade.
  std::string lacking = records;
  // Removes only the first occurrence of each name, together with its quotes and comma. The DATA
  // rows keep all their cells; it is the missing names that must be noticed.
  for (std::string_view column : {"\"Multiplier\",", "\"TradePrice\","})
    lacking.erase(lacking.find(column), column.size());
  // The file still counts as a Flex export, so the user reaches the import's precise message.
  // Recognition alone must not reject it.
  ASSERT_TRUE(IbkrFlexCsvImporter::validate(lacking));
  makeSheet("lacking");
  const std::string error = runError(lacking, "lacking");
  // The message names each missing column, with both accepted spellings where there are two. The
  // check after it makes sure this is not passed off as a file without trades.
  EXPECT_NE(error.find("TradePrice or Price, Multiplier"), std::string::npos) << error;
  EXPECT_EQ(error.find("No closed trades"), std::string::npos) << error;
  EXPECT_EQ(stored("lacking").size(), 0u);
}

TEST_F(IbkrFlexImportTest, APositionFlipSharesTheCommission) {
  // T2 sells 150 against a position of 100, so it closes the long trade and opens a short one of
  // 50. Its commission of 1.5 is split by quantity into 1 and 0.5. The long trade then costs 1 + 1
  // = 2 and earns (11 - 10) * 100 = 100; the short one costs 0.5 + 0.5 = 1 and earns (11 - 10.5) *
  // 50 = 25.
  const std::string csv =
      "Symbol,TradeID,Date/Time,Buy/Sell,Price,Commission,Quantity,AssetClass,UnderlyingSymbol,Multiplier,"
      "LevelOfDetail\n"
      "AAPL,T1,20240115;093000,BUY,10,-1,100,STK,,1,EXECUTION\n"
      "AAPL,T2,20240115;094000,SELL,11,-1.5,-150,STK,,1,EXECUTION\n"
      "AAPL,T3,20240115;095000,BUY,10.5,-0.5,50,STK,,1,EXECUTION\n";
  EXPECT_EQ(run(csv).imported, 2);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 2u);
  EXPECT_EQ(storedCell(trades[0], "DIRECTION"), "Long");
  EXPECT_EQ(storedCell(trades[0], "QUANTITY"), "100");
  EXPECT_EQ(storedCell(trades[0], "COMMISSIONS"), "2");
  EXPECT_EQ(storedCell(trades[0], "PNL_GROSS"), "100.00");
  EXPECT_EQ(trades[0].externalId, "ibkr:T1-T2");
  // The second half of T2 carries the suffix "_flip", which keeps the ids of the two trades and of
  // their fills apart although one execution feeds both.
  EXPECT_EQ(storedCell(trades[1], "DIRECTION"), "Short");
  EXPECT_EQ(storedCell(trades[1], "QUANTITY"), "50");
  EXPECT_EQ(storedCell(trades[1], "COMMISSIONS"), "1");
  EXPECT_EQ(storedCell(trades[1], "PNL_GROSS"), "25.00");
  EXPECT_EQ(trades[1].externalId, "ibkr:T2_flip-T3");
  // The "#" directly after T2 keeps the flipped half out of this count. In the second pattern the
  // underscore is a LIKE wildcard, which also matches the underscore itself.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE external_id LIKE 'T2#%' AND quantity = 100 AND "
                  "commission = 1"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE external_id LIKE 'T2_flip#%' AND quantity = 50 AND "
                  "commission = 0.5"),
            1);
}

TEST_F(IbkrFlexImportTest, FilesWithoutRoundTripsWriteNoColumn) {
  const std::string openingOnly =
      "Symbol,TradeID,Date/Time,Buy/Sell,Price,Commission,Quantity,AssetClass,UnderlyingSymbol,Multiplier,"
      "LevelOfDetail\nAAPL,T1,20240115;093000,BUY,10,-1,100,STK,,1,EXECUTION\n";
  // An opening without an exit, an empty file, binary bytes and an XML document that is never
  // closed. The last holds both a buy and a sell, yet gives no trade because the document is
  // refused as a whole.
  const std::string cases[] = {
      openingOnly,
      "",
      std::string("\x00\x01\x02garbage\xff", 12),
      "<FlexQueryResponse><Trade symbol=\"A\" dateTime=\"20240115;093000\" quantity=\"1\" price=\"1\"/>"
      "<Trade symbol=\"A\" dateTime=\"20240115;093100\" quantity=\"-1\" price=\"2\"/>",  // truncated
  };
  // All cases use the same sheet, so anything one of them wrote would also show up in the checks
  // of the next.
  for (const std::string& content : cases) {
    SCOPED_TRACE(content.substr(0, 40));
    EXPECT_EQ(runError(content).rfind(kNoTrades, 0), 0u);
    EXPECT_EQ(liveColumns("s1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
    // The sync queue must stay empty as well, or a refused file would still leave changes waiting
    // to be synced.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
  }
}

// A Flex CSV's DateTime as the query's date format writes it: compact or dashed, with
// or without colons in the time. Executions whose date-time reads in neither are left
// out, and the result says so.
TEST_F(IbkrFlexImportTest, BothDateFormsImportAndUnreadableDatesAreReported) {
  const std::string dashed = readStatementFixture("ibkr_flex_dashed_dates.csv");
  // The third case adds one QQQ row with slashes in its date to a file that is otherwise good. The
  // two trades must import as before, and the extra row must appear as one error instead of
  // vanishing or stopping the import.
  const struct {
    const char* name;
    std::string content;
    int imported;
    bool reported;  // the left-out executions named among the errors
  } cases[] = {
      {"yyyyMMdd;HHmmss", readStatementFixture("ibkr_flex_compact_dates.csv"), 2, false},
      {"yyyy-MM-dd;HH:mm:ss", dashed, 2, false},
      {"one execution of another form", dashed + "QQQ,5005,07/03/2024;09:30:00,U0000001,BUY,400,-1,10,USD,STK,,1,EXECUTION\n",
       2, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sheet = "dates" + std::to_string(n++);
    makeSheet(sheet);
    const ImportResult r = run(c.content, sheet);
    EXPECT_EQ(r.imported, c.imported);
    // Has to stop the test on a mismatch, because the message of the first error is read next.
    ASSERT_EQ(r.errors.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_NE(r.errors[0].message.find("1 execution was left out: the date-time \"07/03/2024;09:30:00\""),
                std::string::npos)
          << r.errors[0].message;
    }
    // Both forms must give the same instants. 7 and 8 March 2024 lie before New York's change to
    // summer time, so a 09:30 there is 14:30 UTC.
    expectCells(stored(sheet), {"TICKER", "ENTRY_DATETIME", "EXIT_DATETIME", "PNL_GROSS", "PNL_NET"},
                {{"XYZ", "2024-03-07T14:30:00.000Z", "2024-03-07T15:00:00.000Z", "50.00", "48.00"},
                 {"ABC", "2024-03-08T14:30:00.000Z", "2024-03-08T16:15:30.000Z", "50.00", "48.00"}});
  }
  makeSheet("unreadable");
  // When no date can be read, nothing is left to pair and the import fails. The error still begins
  // like that of a file without trades, but goes on to give the number of executions left out, one
  // of the unreadable values and the accepted forms.
  const std::string error = runError(readStatementFixture("ibkr_flex_unreadable_dates.csv"), "unreadable");
  EXPECT_EQ(error.rfind(kNoTrades, 0), 0u) << error;
  EXPECT_NE(error.find("4 executions were left out: the date-time \"07/03/2024;09:30:00\" is not in the form "
                       "yyyyMMdd;HHmmss or yyyy-MM-dd;HH:mm:ss"),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace vp::import_tests
