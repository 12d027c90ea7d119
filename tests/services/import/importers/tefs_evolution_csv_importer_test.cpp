/*
 * Checks how a semicolon-separated order history turns into stored trades, from the header check
 * through the row reader to a full run against the fixture's database. The first test runs one
 * statement twice, so the second pass meets the trades that the first one stored. The second test
 * feeds the static reader small texts of one header and one row, then compares column orders and
 * the columns added to a template. Each full run builds a new importer, so a repeated run is
 * recognised through the database, not through the importer object.
 */
#include "services/import/importers/tefs_evolution_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class TefsEvolutionCsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return TefsEvolutionCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(TefsEvolutionCsvImporterTest, OrdersBecomeTradesWithFeeAndBothPnls) {
  const std::string content = readStatementFixture("tefs_orders_history.csv");
  ASSERT_TRUE(TefsEvolutionCsvImporter::validate(content));
  // Cells are compared as stored text, so the form counts: 101, not 101.0. Net is gross less fee.
  // SAP earns 10 x (101 - 100.5) = 5 and keeps 5 - 2 = 3; the ASML short loses 5 x (21 - 20) = 5
  // and, with a fee of -0.5, ends at -4.5.
  const struct {
    const char *ticker, *direction, *qty, *entry, *entryPrice, *exitPrice, *fee, *gross, *net, *externalId;
  } expected[] = {
      {"SAP", "Long", "10", "2024-03-05T14:30:00.000Z", "100.5", "101", "2", "5", "3", "tefs:row2|tefs:row3"},
      // A negative fee (a rebate) lifts the net above the gross.
      {"ASML", "Short", "5", "2024-03-06T09:00:00.000Z", "20", "21", "-0.5", "-5", "-4.5", "tefs:row4|tefs:row5"},
      // The buy's fee of 2.50 is shared 4 : 6 by its two sells.
      {"BMW", "Long", "4", "2024-03-07T10:00:00.000Z", "1234.5", "1240", "1", "22", "21", "tefs:row6|tefs:row7"},
      {"BMW", "Long", "6", "2024-03-07T10:00:00.000Z", "1234.5", "1240.5", "0.75", "36", "35.25",
       "tefs:row6|tefs:row8"},
  };
  const ImportResult r = run(content);
  EXPECT_EQ(r.imported, 4);
  const auto trades = stored();
  // Stops the test on a wrong count, because the loop uses the trade's index to read expected and
  // a fifth trade would read past its end.
  ASSERT_EQ(trades.size(), 4u);
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
    EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
    EXPECT_EQ(storedCell(t, "FEE"), e.fee);
    EXPECT_EQ(storedCell(t, "PNL_GROSS"), e.gross);
    EXPECT_EQ(storedCell(t, "PNL_NET"), e.net);
    // The execution fee goes to the FEE cell; nullopt means that no commission cell was written,
    // which is not the same as a cell holding 0.
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), std::nullopt);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "TEFS Evolution");
  }

  const ImportResult again = run(content);
  EXPECT_EQ(again.imported, 0);
  ASSERT_EQ(again.duplicates, 4);
  EXPECT_EQ(again.duplicateCandidates[0].key, "tefs_0");
  // The line ends with the signed net in two decimals: +3.00 for SAP, whose gross was 5.
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "03/05 14:30 \u00B7 SAP \u00B7 Long \u00B7 10 \u00B7 100.5\u2192101 \u00B7 +3.00");
  EXPECT_EQ(again.duplicateCandidates[1].displayLine,
            "03/06 09:00 \u00B7 ASML \u00B7 Short \u00B7 5 \u00B7 20\u219221 \u00B7 -4.50");
}

TEST_F(TefsEvolutionCsvImporterTest, NumbersTimesAndHeaders) {
  const std::string header = "Date/Time;Symbol;Side;Quantity;Price;Execution fee\n";
  const struct {
    const char* row;
    std::optional<double> price;  // nullopt: skipped
    // Left out in the skipped rows, which have no execution to compare.
    double qty = 0, fee = 0;
  } rows[] = {
      {"05/03/2024 14:30:00;SAP;Buy;10;1.234,56;1,00", 1234.56, 10, 1},
      {"05/03/2024 14:30:00;SAP;BUY;12,5;12,5;", 12.5, 12.5, 0},
      {"05/03/2024 14:30:00;SAP;Sell;1;100 EUR;-0,50", 100, 1, -0.5},
      {"05/03/2024 14:30:00;SAP;sell;1;1 000,50;x", 1000.5, 1, 0},
      {"05/03/2024 14:30:00;SAP;Buy;1;1\u00A0000,50;0", 1000.5, 1, 0},
      {"05/03/2024  14:30:00;SAP;Buy;1;-2;0", -2, 1, 0},
      {"2024-03-05 14:30:00;SAP;Buy;1;10;0", std::nullopt},
      {"5/3/2024 14:30:00;SAP;Buy;1;10;0", std::nullopt},
      {"05/03/2024 14:30;SAP;Buy;1;10;0", std::nullopt},
      {"05/03/2024 14:30:00;;Buy;1;10;0", std::nullopt},
      {"05/03/2024 14:30:00;SAP;Buy to Cover;1;10;0", std::nullopt},
      {"05/03/2024 14:30:00;SAP;;1;10;0", std::nullopt},
      {"05/03/2024 14:30:00;SAP;Buy;0;10;0", std::nullopt},
      {"05/03/2024 14:30:00;SAP;Buy;-1;10;0", std::nullopt},
      {"05/03/2024 14:30:00;SAP;Buy;1;;0", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // Each row is read as a file of its own with the header as row 1, hence the id tefs:row2 in
    // every case below.
    const auto ex = TefsEvolutionCsvImporter::extractExecutions(header + r.row + "\n");
    ASSERT_EQ(ex.size(), r.price ? 1u : 0u);
    if (!r.price) continue;
    EXPECT_EQ(ex[0].price, *r.price);
    EXPECT_EQ(ex[0].quantity, r.qty);
    // A fee that is empty or unreadable ("x") counts as 0 and keeps the row, while an empty price
    // drops it.
    EXPECT_EQ(ex[0].commission, r.fee);
    // Dates are day first: 05/03/2024 is 5 March.
    EXPECT_EQ(isoUtcMs(ex[0].time), "2024-03-05T14:30:00.000Z");
    EXPECT_EQ(ex[0].externalId, "tefs:row2");
    EXPECT_TRUE(ex[0].positionalId);
  }

  // Without "Net P/L" the file is refused, though it reads; a header in another language
  // is refused and reads nothing.
  EXPECT_FALSE(TefsEvolutionCsvImporter::validate(header));
  // A leading byte order mark is accepted. The literal is split after \xBF because a hex escape
  // takes in every hex digit that follows, and the "Da" of "Date" would be read as part of it.
  EXPECT_TRUE(TefsEvolutionCsvImporter::validate("\xEF\xBB\xBF"
                                                 "Date/Time;Symbol;Side;Quantity;Price;Net P/L;Execution fee\n"));
  const std::string german = "Datum/Zeit;Symbol;Seite;Menge;Kurs;Netto G/V;Ausf\u00FChrungsgeb\u00FChr\n"
                             "05/03/2024 14:30:00;SAP;Kauf;10;100,50;;1,00\n";
  EXPECT_FALSE(TefsEvolutionCsvImporter::validate(german));
  EXPECT_TRUE(TefsEvolutionCsvImporter::extractExecutions(german).empty());

  // Columns in another order read the same; no fee column gives fee 0.
  EXPECT_EQ(TefsEvolutionCsvImporter::extractExecutions("Price;Side;Symbol;Quantity;Date/Time\n"
                                                        "100,50;Buy;SAP;10;05/03/2024 14:30:00\n"),
            TefsEvolutionCsvImporter::extractExecutions("Date/Time;Symbol;Side;Quantity;Price\n"
                                                        "05/03/2024 14:30:00;SAP;Buy;10;100,50\n"));

  // A template with columns gains Fee, PnL Gross and PnL Net once.
  addColumn("ticker", "TICKER", 0);
  const std::string file = readStatementFixture("tefs_orders_history.csv");
  run(file);
  run(file);
  // The inner SELECT fixes the order before the names are joined. The ticker column is shown
  // without its width, since this test added it itself.
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name || IIF(semantic_type = 'TICKER', '', ' ' || width), "
                             "', ') FROM (SELECT * FROM template_columns WHERE deleted_at IS NULL "
                             "ORDER BY sort_order)"),
            "ticker, Fee 80, PnL Gross 110, PnL Net 110");
}

}  // namespace
}  // namespace vp::import_tests
