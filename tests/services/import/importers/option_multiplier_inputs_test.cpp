// Option statements: a contract's price is per share (or per point of a futures option),
// so the stored gross is the price difference times quantity times the multiplier, and
// the net that the back-fill derives from it is the gross less the trade's fees.
#include <functional>

#include "services/import/importers/etrade_power_csv_importer.h"
#include "services/import/importers/tastytrade_csv_importer.h"
#include "services/import/importers/thinkorswim_csv_importer.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class OptionMultiplierTest : public StatementImportTest {};

using ImporterRun = std::function<ImportResult(db::AppDatabase&, const std::string& content, const std::string& sheet)>;

TEST_F(OptionMultiplierTest, GrossIsPriceDifferenceTimesQuantityTimesMultiplier) {
  const ImporterRun tos = [](db::AppDatabase& d, const std::string& c, const std::string& sheet) {
    return ThinkorSwimCsvImporter(d).run(c, {}, sheet, "u1");
  };
  const ImporterRun tasty = [](db::AppDatabase& d, const std::string& c, const std::string& sheet) {
    return TastytradeCsvImporter(d).run(c, {}, sheet, "u1");
  };
  const ImporterRun etrade = [](db::AppDatabase& d, const std::string& c, const std::string& sheet) {
    return EtradePowerCsvImporter(d).run(c, {}, sheet, "u1");
  };
  const struct {
    const char* fixture;
    ImporterRun run;
    struct Trade {
      std::string ticker;
      double gross, net;
    };
    std::vector<Trade> trades;  // in file order
  } cases[] = {
      // SPY call 2.50 -> 3.00, 2 lots: 100.00 gross, less 2.30 commissions and 0.20 fees.
      {"tos_option_statement.csv", tos, {{"SPY 03-15-24 510C", 100, 97.5}, {"XYZ", 5, 4}}},
      // The statement's own option lines: 2 x (3.00 - 2.50) x 100 less 2.30 and 0.20; ten
      // written puts of strike 0.5, 0.20 -> 0.05: 150 less 13.00 and 0.10.
      {"tos_statement_option_lines.csv", tos, {{"SPY 01-19-24 470C", 100, 97.5}, {"XYZ 02-16-24 0.5P", 150, 136.9}}},
      // Paper account: no fees; the micro futures option takes its root's 5.
      {"tos_option_trade_history.csv",
       tos,
       {{"SPY 03-15-24 510C", 100, 100}, {"/MESH24 03-15-24 5100C", 209, 209}, {"XYZ", 5, 5}}},
      {"tastytrade_options.csv",
       tasty,
       {{"SPY   240315C00510000", 100, 97.5}, {"./MESH4 EX2H4 240315C5100", 209, 207}}},
      // No Multiplier column: the OCC symbol says an equity option, its Average Price per contract.
      {"tastytrade_options_without_multiplier.csv", tasty, {{"SPY   240315C00510000", 100, 97.5}}},
      // Multiplier 1 on every row as the desktop app writes futures options: the Value
      // (220.00 for 2 x 22.00) proves the root's 5 (/MES) and 50 (/ES).
      {"tastytrade_futures_options_multiplier_one.csv",
       tasty,
       {{"./MESH4 EX2H4 240315C5100", 209, 205},
        {"./MESH4 EX2H4 240315C5200", 270, 268},
        {"./MESH4 EX2H4 240315P5000", -307.5, -313.5},
        {"./ESH4 E2CH4 240315C5150", 500, 493.96}}},
      {"etrade_power_options.csv", etrade, {{"SPY 24-03-15 510C", 100, 100}, {"XYZ", 5, 5}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string sheet = "opt" + std::to_string(n++);
    makeSheet(sheet);
    const ImportResult r = c.run(*db, readStatementFixture(c.fixture), sheet);
    EXPECT_EQ(r.imported, int(c.trades.size()));
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), c.trades.size());
    for (size_t i = 0; i < trades.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(storedCell(trades[i], "TICKER"), c.trades[i].ticker);
      EXPECT_NEAR(std::stod(storedCell(trades[i], "PNL_GROSS").value_or("nan")), c.trades[i].gross, 1e-9);
      EXPECT_NEAR(std::stod(storedCell(trades[i], "PNL_NET").value_or("nan")), c.trades[i].net, 1e-9);
    }
  }
}

}  // namespace
}  // namespace vp::import_tests
