// A statement import that imports nothing, whatever stops it, leaves the database as it
// found it: no copied template, no seeded or added column, no outbox entry, no trade.
// One table over every importer the broker file import runs.
#include <functional>

#include "../importers/statement_import_fixture.h"
#include "services/import/handlers/broker_import_members.h"
#include "services/import/toolkit/import_failure_text.h"

namespace vp::import_tests {
namespace {

using K = BrokerImporterKind;

// The name does more than label a failure: the test builds its sheet ids from it, such as "empty
// oanda" and "system oanda", so two rows with the same name would share their sheets.
struct ImporterCase {
  K kind;
  const char* name;
  const char* fixture;  // under tests/fixtures/import
};

// A fixture has to pass its importer's validate and hold at least one trade that can be stored,
// since the test ends each row with an import that must succeed. An importer missing here is not
// covered.
const ImporterCase kImporters[] = {
    {K::silexx, "silexx", "statement/silexx_trades.csv"},
    {K::sierraChart, "sierra chart", "statement/sierra_trade_activity.txt"},
    {K::sterlingTrader, "sterling", "statement/sterling_fills.txt"},
    {K::oanda, "oanda", "forex/oanda_transactions.csv"},
    {K::tc2000, "tc2000", "statement/tc2000_trade_history.csv"},
    {K::tastytrade, "tastytrade", "statement/tastytrade_transactions.csv"},
    {K::thinkorswim, "thinkorswim", "statement/thinkorswim_account_statement.csv"},
    {K::tdDirect, "td direct", "statement/td_direct_dashboard.csv"},
    {K::tradeZero, "tradezero", "statement/tradezero_trades.csv"},
    {K::rithmic, "rithmic", "statement/rithmic_order_history.csv"},
    {K::lightspeed, "lightspeed", "statement/lightspeed_blotter.csv"},
    {K::moomoo, "moomoo", "statement/moomoo_filled_history.csv"},
    {K::questrade, "questrade", "statement/questrade_orders.csv"},
    {K::etradePower, "etrade", "statement/etrade_power_orders.csv"},
    {K::tradingView, "tradingview", "statement/tradingview_order_history.csv"},
    {K::webull, "webull", "statement/webull_orders.csv"},
    {K::capitalCom, "capital.com", "forex/capital_com_trades.csv"},
    {K::quantower, "quantower", "statement/quantower_trades.csv"},
    {K::motiveWave, "motivewave", "statement/motivewave_trades.csv"},
    {K::tickblaze, "tickblaze", "statement/tickblaze_filled_orders.csv"},
    {K::tefsEvolution, "tefs", "statement/tefs_orders_history.csv"},
    {K::ibkrFlex, "ibkr", "statement/ibkr_flex_executions.csv"},
    {K::ftmo, "ftmo", "forex/ftmo_trading_journal.csv"},
    {K::matchTrader, "match-trader", "forex/match_trader_closed_positions.html"},
    {K::cqg, "cqg", "xlsx/cqg_orders_filled.xlsx"},
    {K::atas, "atas", "xlsx/atas_statistics.xlsx"},
    {K::tradovatePositionHistory, "tradovate position history", "statement/tradovate_position_history.csv"},
    {K::tradovateOrders, "tradovate orders", "statement/tradovate_orders.csv"},
    {K::ninjaTraderOrders, "ninjatrader orders", "statement/ninjatrader_orders.csv"},
    {K::ninjaTraderPositionHistory, "ninjatrader position history", "statement/ninjatrader_position_history.csv"},
    {K::ninjaTraderGrid, "ninjatrader grid", "statement/ninjatrader_grid.csv"},
    {K::ctraderCsv, "ctrader csv", "forex/ctrader_statement.csv"},
    {K::ctraderHtml, "ctrader html", "forex/ctrader_statement.html"},
    {K::topStepOrders, "topstep orders", "statement/topstep_orders.csv"},
    {K::topStepTrades, "topstep trades", "statement/topstep_trades.csv"},
    {K::mt5, "mt5", "forex/mt5_trade_history.html"},
    {K::mt4, "mt4", "forex/mt4_detailed_statement.htm"},
};

// Reads in binary mode so that the importer gets the file's own bytes: the xlsx fixtures are zip
// archives, and text mode may change line ends on some platforms. A file that can't be opened is
// reported with its path, and the function then returns an empty string.
std::string readImportFixture(const std::string& path) {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/import/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Not derived from std::exception, so a handler for std::exception inside the run cannot take it
// for an ordinary failure. It has to reach the test as this type.
struct Cancelled {};

// A callable that does nothing, not an empty std::function, which would throw
// std::bad_function_call when called.
const StatementProgress kQuiet = [](int, int, const std::string&) {};

// Adds to the shared fixture a sheet whose template has to be copied before it can be changed, and
// one way to run any importer kind.
class FailedImportTest : public StatementImportTest {
 protected:
  // A sheet on a system template with two live columns: the run copies the template and
  // adds the columns it lacks.
  void makeSystemSheet(const std::string& sheetId) {
    // The template id follows from the sheet id, so each sheet has a template of its own: "system
    // oanda" gets "sys_system oanda".
    const std::string tpl = "sys_" + sheetId;
    conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
               "VALUES (?, 'u1', 'Stocks', 1, 0, 0)",
               tpl);
    // Two columns are the least that let the copy alone reach the failure the test provokes at a
    // template's second column.
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
               "created_at, updated_at) VALUES (?, ?, 'Ticker', 'TICKER', 'text', 0, 0, 0), "
               "(?, ?, 'Setup', 'SETUP', 'text', 1, 0, 0)",
               "ticker_" + sheetId, tpl, "setup_" + sheetId, tpl);
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES (?, 'u1', ?, 'S', 0, 0)",
               sheetId, tpl);
  }

  // Makes a new importer for each call, so nothing a cancelled run left in its importer can reach
  // the next one. What does carry over is the database, and that is what the test compares.
  ImportResult run(K kind, const std::string& content, const std::string& sheetId, StatementProgress progress) {
    BrokerImporterRun r;
    r.content = content;
    r.onProgress = std::move(progress);
    r.sheetId = sheetId;
    r.userId = "u1";
    r.zone = "UTC";
    return statementImporterFactory()->make(kind, *db)->run(r);
  }
};

// Each importer goes through four failures on each of two sheets. All four are compared with one
// dump taken before the first, so anything a failed run leaves behind also shows in the checks
// after it. The order matters: the import that succeeds comes last, because it changes the
// database for good.
TEST_F(FailedImportTest, EveryImporterLeavesTheDatabaseAsItWasWhenItImportsNothing) {
  for (const ImporterCase& c : kImporters) {
    SCOPED_TRACE(c.name);
    const std::string content = readImportFixture(c.fixture);
    // ASSERT ends the whole test here. With a file its importer does not recognise, the failures
    // below would prove nothing about undoing work.
    ASSERT_TRUE(statementImporterFactory()->make(c.kind, *db)->validate(content));
    const std::string empty = std::string("empty ") + c.name, system = std::string("system ") + c.name;
    makeSheet(empty);
    makeSystemSheet(system);

    for (const std::string& sheet : {empty, system}) {
      SCOPED_TRACE(sheet);
      const std::string templateBefore = templateOf(sheet);
      // The template id and the column count are both kept because the two sheets change
      // differently: a copied template shows as a new id, while a seeded one keeps its id and
      // gains columns.
      const int64_t columnsBefore = liveColumns(sheet);
      // True once the run has written its template and columns (inside its transaction).
      auto columnStepDone = [&] { return templateOf(sheet) != templateBefore || liveColumns(sheet) != columnsBefore; };
      // Taken after both sheets exist and before any run, so the only differences it can show come
      // from the runs.
      const std::string before = databaseDump();

      // Cancelled at the first trade's report: after the column step, before any trade.
      bool cancelledAfterColumns = false;
      EXPECT_THROW(run(c.kind, content, sheet,
                       [&](int done, int total, const std::string&) {
                         // Reports of 0 of 0 announce the preparing steps. Throwing at one of them
                         // would stop the run before it has written a column.
                         if (done == 0 && total == 0) return;
                         // Has to be read before the throw. Once the exception has left the run,
                         // its columns are expected to be gone and the same question would give
                         // false.
                         cancelledAfterColumns = columnStepDone();
                         throw Cancelled{};
                       }),
                   Cancelled);
      // Without this check the dump comparison could pass merely because the run had written
      // nothing yet.
      EXPECT_TRUE(cancelledAfterColumns);
      EXPECT_EQ(databaseDump(), before) << "cancelled at the first trade";

      // Cancelled while the template is copied or seeded: its second column fails.
      conn().execute(
          "CREATE TEMP TRIGGER cancel_columns BEFORE INSERT ON main.template_columns "
          "WHEN (SELECT COUNT(*) FROM main.template_columns WHERE template_id = NEW.template_id) >= 1 "
          "BEGIN SELECT RAISE(ABORT, 'cancelled'); END");
      // The trigger lets a template's first column in, as the count is then 0, and aborts the
      // second, when it is 1. So there is already a write to take back when the failure comes.
      // Being a TEMP trigger, it stays out of the main schema.
      try {
        run(c.kind, content, sheet, kQuiet);
        // Reached only if the run returns normally. An exception of another type is not caught
        // here and fails the test through the framework.
        ADD_FAILURE() << "no failure";
      } catch (const ImportFailedError& e) {
        // The database's text stays in the log.
        EXPECT_STREQ(e.what(), "cancelled: nothing was imported.");
      }
      // Dropped before the next step, which needs the columns to be written so that only the
      // trades fail.
      conn().execute("DROP TRIGGER temp.cancel_columns");
      EXPECT_EQ(databaseDump(), before) << "cancelled while the columns are written";

      // Every trade fails: the run ends with its errors and nothing else.
      conn().execute(
          "CREATE TEMP TRIGGER fail_trades BEFORE INSERT ON main.trades BEGIN SELECT RAISE(ABORT, 'disk full'); END");
      // A trade that can't be inserted does not throw out of the run, unlike a failing column: it
      // is counted in the result. The run therefore returns normally and still has to take back
      // the columns it wrote for these trades.
      const ImportResult failed = run(c.kind, content, sheet, kQuiet);
      conn().execute("DROP TRIGGER temp.fail_trades");
      EXPECT_EQ(failed.imported, 0);
      EXPECT_GT(failed.failed, 0);
      EXPECT_EQ(databaseDump(), before) << "every trade failed";

      // A file without a single trade.
      EXPECT_ANY_THROW(run(c.kind, "x\n", sheet, kQuiet));
      // Any exception is accepted for such a file, so this step fixes only that the run throws and
      // writes nothing.
      EXPECT_EQ(databaseDump(), before) << "no trade in the file";
    }

    // The same file then imports: the failures above were the runs', not the file's.
    EXPECT_GT(run(c.kind, content, empty, kQuiet).imported, 0);
    // The sheet had no columns until now, so this also shows that a successful run does seed them
    // and that the equal dumps above were not due to a missing column step.
    EXPECT_GT(liveColumns(empty), 0);
  }
}

}  // namespace
}  // namespace vp::import_tests
