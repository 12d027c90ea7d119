// Positions alike in every value but the id the platform gave them are distinct trades:
// each is stored, and a second import of the same file holds every one back.
#include <functional>

#include "forex_import_fixture.h"
#include "services/import/importers/capital_com_csv_importer.h"
#include "services/import/importers/ctrader_csv_importer.h"
#include "services/import/importers/ftmo_csv_importer.h"
#include "services/import/importers/match_trader_html_importer.h"
#include "services/import/importers/ninjatrader_grid_csv_importer.h"

namespace vp::import_tests {
namespace {

class DistinctIdsTest : public StatementImportTest {};

using FileRun = std::function<ImportResult(db::AppDatabase&, const std::string& content, const std::string& sheet)>;

TEST_F(DistinctIdsTest, AlikePositionsWithTheirOwnIdsAreAllStored) {
  const struct {
    const char* name;
    std::string content;
    FileRun run;
    int imported, heldBack;  // of the first run
    double net;              // stored PNL_NET sum
  } cases[] = {
      {"cTrader CSV", readForexFixture("ctrader_twin_positions.csv"),
       [](db::AppDatabase& d, const std::string& c, const std::string& s) {
         return CtraderCsvImporter(d).run(c, {}, s, "u1");
       },
       2, 0, 0.8},
      {"Capital.com", readForexFixture("capital_com_twin_deals.csv"),
       [](db::AppDatabase& d, const std::string& c, const std::string& s) {
         return CapitalComCsvImporter(d).run(c, {}, s, "u1");
       },
       2, 0, 2},
      // A deal without an id (the first row's among them) is matched by its fingerprint.
      {"cTrader CSV, empty Deal IDs", readForexFixture("ctrader_empty_deal_ids.csv"),
       [](db::AppDatabase& d, const std::string& c, const std::string& s) {
         return CtraderCsvImporter(d).run(c, {}, s, "u1");
       },
       4, 0, 0.17},
      // Legs without a Trade ID: a closing one closes the oldest such opening of its symbol.
      {"Capital.com, empty Trade IDs", readForexFixture("capital_com_empty_trade_ids.csv"),
       [](db::AppDatabase& d, const std::string& c, const std::string& s) {
         return CapitalComCsvImporter(d).run(c, {}, s, "u1");
       },
       3, 0, 8.5},
      {"FTMO, empty tickets", readForexFixture("ftmo_empty_tickets.csv"),
       [](db::AppDatabase& d, const std::string& c, const std::string& s) {
         return FtmoCsvImporter(d).run(c, {}, s, "UTC", "u1");
       },
       3, 0, -20},
      // Rows whose ID cell is empty have no id: the second of two alike ones is a duplicate.
      {"Match-Trader", readForexFixture("match_trader_twin_positions.html"),
       [](db::AppDatabase& d, const std::string& c, const std::string& s) {
         return MatchTraderHtmlImporter(d).run(c, {}, s, "UTC", "u1");
       },
       3, 1, 15},
      // Trade numbers count the trades of one grid.
      {"NinjaTrader grid", readStatementFixture("ninjatrader_grid_twins.csv"),
       [](db::AppDatabase& d, const std::string& c, const std::string& s) {
         return NinjaTraderGridCsvImporter(d).run(c, {}, s, "America/New_York", "u1");
       },
       3, 0, 44.9},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sheet = "twins" + std::to_string(n++);
    makeSheet(sheet);
    const ImportResult first = c.run(*db, c.content, sheet);
    EXPECT_EQ(first.imported, c.imported);
    EXPECT_EQ(first.duplicates, c.heldBack);
    const auto trades = stored(sheet);
    EXPECT_EQ(int(trades.size()), c.imported);
    double net = 0;
    for (const auto& t : trades) net += std::stod(storedCell(t, "PNL_NET").value_or("0"));
    EXPECT_NEAR(net, c.net, 1e-9);

    const ImportResult again = c.run(*db, c.content, sheet);
    EXPECT_EQ(again.imported, 0);
    EXPECT_EQ(again.duplicates, c.imported + c.heldBack);
    EXPECT_EQ(int(stored(sheet).size()), c.imported);
  }
}

}  // namespace
}  // namespace vp::import_tests
