#include "services/import/statement/statement_import_runner.h"

#include "../importers/statement_import_fixture.h"
#include "data/database/tables/template_columns.h"

namespace vp::import_tests {
namespace {

class StatementImportRunnerTest : public StatementImportTest {};

// The hooks later importers rely on: side maps cleared after the first report, the file
// read before the column step, the live columns handed over after it, reader errors
// ahead of the units', and a unit's own row number, key and context.
TEST_F(StatementImportRunnerTest, HooksRunInTheirPlaces) {
  std::vector<std::string> events;
  StatementImportConfig c;
  c.parseLabel = "Parsing\u2026";
  c.seedColumns = {{"Ticker", "text", "TICKER", std::nullopt, 100}, {"Notes", "text", std::nullopt, std::nullopt, 90}};
  c.noUnitsMessage = "none";
  c.sourceLabel = "Test";
  c.debugTag = "test";
  c.onStart = [&] { events.push_back("start"); };
  c.onColumns = [&](const std::vector<db::TemplateColumn>& columns) {
    events.push_back("columns " + std::to_string(columns.size()) + " " + columns[1].displayName);
  };
  c.read = [&] {
    events.push_back("read");
    return size_t{3};
  };
  c.errorsBeforeUnits = [] { return std::vector<ImportError>{{0, "bad header", Json::object()}}; };
  c.buildTrade = [&](size_t i, const StatementColumns& columns) {
    if (i == 1) throw std::runtime_error("unit failed");
    StatementTrade t;
    columns.put(t.data, "TICKER", i == 2 ? std::string() : std::string("ES"));
    columns.put(t.data, "SETUP", std::string("not in the template"));
    t.externalId = "id" + std::to_string(i);
    return t;
  };
  c.candidateKey = [](size_t i) { return "k" + std::to_string(i); };
  c.errorRow = [](size_t i) { return static_cast<int64_t>(i) + 10; };
  c.errorContext = [](size_t i) { return Json{{"unit", i}}; };
  const ImportResult r = StatementImportRunner(*db).run(
      c, [&](int done, int total, const std::string& label) {
        events.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + label);
      },
      "s1", "u1");

  const std::vector<std::string> expected = {"0/0 Parsing\u2026", "start",  "read",
                                             "columns 2 Notes",   "1/3 Importing trade 1\u2026",
                                             "2/3 Importing trade 2\u2026", "3/3 Importing trade 3\u2026",
                                             "3/3 Complete"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(r.total, 3);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.skipped, 1);  // nothing to write
  EXPECT_EQ(r.failed, 2);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].message, "bad header");
  EXPECT_EQ(r.errors[1], (ImportError{11, "unit failed", Json{{"unit", 1}}}));
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].cells, (std::map<std::string, std::string>{{"TICKER", "ES"}}));
  EXPECT_EQ(trades[0].sourceLabel, "Test");
}

// A long file with two units whose writes fail, one in the trade's insert and one in a
// fill's, and a unit repeating the one before it: the groups around the failures replay a
// unit at a time, each failing unit is reported under its own row and leaves nothing, the
// repeat is found among trades not yet flushed, and every other unit is written whole.
TEST_F(StatementImportRunnerTest, AFailureInsideAGroupDropsOnlyItsOwnUnit) {
  constexpr size_t kUnits = 300;  // several groups, built on the preparing thread
  conn().run("CREATE TEMP TRIGGER fail_trade BEFORE INSERT ON main.trades WHEN NEW.external_id = 'id70' "
             "BEGIN SELECT RAISE(ABORT, 'trade refused'); END");
  conn().run("CREATE TEMP TRIGGER fail_fill BEFORE INSERT ON main.trade_fills WHEN NEW.external_id LIKE 'f130#%' "
             "BEGIN SELECT RAISE(ABORT, 'fill refused'); END");
  StatementImportConfig c;
  c.seedColumns = {{"Ticker", "text", "TICKER", std::nullopt, 100}};
  c.noUnitsMessage = "none";
  c.sourceLabel = "Test";
  c.debugTag = "test";
  c.read = [] { return kUnits; };
  c.buildTrade = [](size_t i, const StatementColumns& columns) {
    const size_t key = i == 201 ? 200 : i;  // 201 repeats 200
    StatementTrade t;
    columns.put(t.data, "TICKER", "T" + std::to_string(key));
    t.externalId = "id" + std::to_string(key);
    t.fingerprint = "fp" + std::to_string(key);
    ImportedFill fill;
    fill.externalId = "f" + std::to_string(i);
    fill.time = 1'700'000'000'000;
    fill.side = "buy";
    fill.price = 1;
    fill.quantity = 1;
    t.fills = std::vector<ImportedFill>{fill};
    return t;
  };
  c.candidateKey = [](size_t i) { return "k" + std::to_string(i); };
  const ImportResult r = StatementImportRunner(*db).run(c, nullptr, "s1", "u1");

  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].rowNumber, 71);
  EXPECT_NE(r.errors[0].message.find("trade refused"), std::string::npos) << r.errors[0].message;
  EXPECT_EQ(r.errors[1].rowNumber, 131);
  EXPECT_NE(r.errors[1].message.find("fill refused"), std::string::npos) << r.errors[1].message;
  EXPECT_EQ(r.duplicates, 1);
  ASSERT_EQ(r.duplicateCandidates.size(), 1u);
  EXPECT_EQ(r.duplicateCandidates[0].key, "k201");
  EXPECT_EQ(r.imported, static_cast<int64_t>(kUnits) - 3);

  const auto trades = stored();
  ASSERT_EQ(trades.size(), kUnits - 3);
  std::vector<std::string> tickers;
  for (const auto& t : trades) {
    EXPECT_EQ(t.fills, 1) << storedCell(t, "TICKER").value_or("");
    tickers.push_back(storedCell(t, "TICKER").value_or(""));
  }
  // In file order, without the failed units.
  EXPECT_EQ(tickers[69], "T69");
  EXPECT_EQ(tickers[70], "T71");
  EXPECT_EQ(tickers[128], "T129");
  EXPECT_EQ(tickers[129], "T131");
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM trade_fills").value_or(-1), static_cast<int64_t>(kUnits) - 3);
  EXPECT_EQ(conn()
                .queryInt("SELECT COUNT(*) FROM trade_stats_data s WHERE NOT EXISTS "
                          "(SELECT 1 FROM trades t WHERE t.id = s.trade_id)")
                .value_or(-1),
            0);
  // One entry per trade and per fill, none for what was rolled back.
  EXPECT_EQ(namespacesOf("trades").size(), kUnits - 3);
  EXPECT_EQ(namespacesOf("trade_fills").size(), kUnits - 3);
  EXPECT_EQ(conn()
                .queryInt("SELECT COUNT(*) FROM sync_queue q WHERE q.target_table = 'trades' AND NOT EXISTS "
                          "(SELECT 1 FROM trades t WHERE t.id = q.record_id)")
                .value_or(-1),
            0);
}

// A cancel once every unit is written, as the run completes and the back-fill would
// start: the run's trades, entries and columns all go.
TEST_F(StatementImportRunnerTest, ACancelAtTheEndLeavesNothing) {
  struct Cancelled {};
  const std::string before = databaseDump();
  StatementImportConfig c;
  c.seedColumns = {{"Ticker", "text", "TICKER", std::nullopt, 100}};
  c.noUnitsMessage = "none";
  c.sourceLabel = "Test";
  c.read = [] { return size_t{500}; };
  c.buildTrade = [](size_t i, const StatementColumns& columns) {
    StatementTrade t;
    columns.put(t.data, "TICKER", "T" + std::to_string(i));
    t.externalId = "id" + std::to_string(i);
    return t;
  };
  c.candidateKey = [](size_t i) { return "k" + std::to_string(i); };
  EXPECT_THROW(StatementImportRunner(*db).run(
                   c,
                   [](int, int, const std::string& label) {
                     if (label == "Complete") throw Cancelled{};
                   },
                   "s1", "u1"),
               Cancelled);
  EXPECT_EQ(databaseDump(), before);
}

}  // namespace
}  // namespace vp::import_tests
