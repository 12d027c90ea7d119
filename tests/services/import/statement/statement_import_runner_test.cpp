/*
 * Drives one StatementImportRunner run with hooks that log their calls, then checks the log, the
 * counts and what was stored. The progress callback writes to the same list as the hooks, so one
 * comparison fixes the order of both. The three units take three paths: unit 0 is stored, unit 1
 * throws and unit 2 is skipped.
 */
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
  // SETUP has no seeded column and unit 2 has an empty TICKER, so unit 0 ends up with one cell and
  // unit 2 with none.
  c.buildTrade = [&](size_t i, const StatementColumns& columns) {
    if (i == 1) throw std::runtime_error("unit failed");
    StatementTrade t;
    columns.put(t.data, "TICKER", i == 2 ? std::string() : std::string("ES"));
    columns.put(t.data, "SETUP", std::string("not in the template"));
    t.externalId = "id" + std::to_string(i);
    return t;
  };
  c.candidateKey = [](size_t i) { return "k" + std::to_string(i); };
  // The offset tells the row number apart from the bare index: the error of unit 1 must carry row
  // 11.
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
  // The reader's error counts as a failure beside the one of unit 1, so imported, skipped and
  // failed add up to 4 while total stays at the 3 units read.
  EXPECT_EQ(r.failed, 2);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].message, "bad header");
  EXPECT_EQ(r.errors[1], (ImportError{11, "unit failed", Json{{"unit", 1}}}));
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].cells, (std::map<std::string, std::string>{{"TICKER", "ES"}}));
  EXPECT_EQ(trades[0].sourceLabel, "Test");
}

}  // namespace
}  // namespace vp::import_tests
