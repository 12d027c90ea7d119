/*
 * Imports Questrade order exports into a test database and checks the stored round trips, then
 * tries the time, header and row rules on small inputs. Executed orders become executions, one per
 * order number, and these are paired into trips whose ids join the ids of both orders. Validation
 * is stricter than row reading, which also accepts a file without order numbers. State passes
 * between runs only through the database, so repeated imports show both duplicate detection and
 * the reuse of columns.
 */
#include "services/import/importers/questrade_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class QuestradeCsvImporterTest : public StatementImportTest {
 protected:
  // The importer keeps nothing from one call to the next; a repeated import is recognised by what
  // the first one stored in the sheet.
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return QuestradeCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(QuestradeCsvImporterTest, ExecutedOrdersOnceEach) {
  const std::string content = readStatementFixture("questrade_orders.csv");
  ASSERT_TRUE(QuestradeCsvImporter::validate(content));
  const struct {
    const char *ticker, *direction, *qty, *entry, *exit, *fee, *externalId;
  } expected[] = {
      // Order 1,234 and 1234 are one order: the second row is not another 100 shares.
      {"AAPL", "Long", "100", "2024-01-15T09:30:15.000Z", "2024-01-15T12:05:00.000Z", "-9.9",
       "questrade:questrade:1234-questrade:1240"},
      {"TSLA", "Short", "50", "2024-01-15T00:05:00.000Z", "2024-01-15T13:00:00.000Z", "0",
       "questrade:questrade:1300-questrade:1301"},
  };
  // If the repeated order 1234 counted twice, AAPL would have 200 shares bought and the quantity
  // or the number of trips would differ.
  const ImportResult r = run(content);
  EXPECT_EQ(r.imported, 2);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 2u);
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
    // The sign from the file is kept here: an AAPL fee of -9.9 stays negative, so a cost is a
    // number below zero.
    EXPECT_EQ(storedCell(t, "FEE"), e.fee);
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), std::nullopt);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "Questrade Orders");
  }
  // Only AAPL's first row and the MSFT order behind the dropped "1500" stay out.
  EXPECT_EQ(QuestradeCsvImporter::extractExecutions(content).size(), 4u);

  const ImportResult again = run(content);
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 2);
  // The key is the importer's name and the trip's place in the file, counted from 0.
  EXPECT_EQ(again.duplicateCandidates[0].key, "questrade_0");
}

// Covers the reading rules one by one, then the columns an import adds, and last a file with no
// closed trade.
TEST_F(QuestradeCsvImporterTest, TimesRowsAndColumns) {
  const struct {
    const char* text;
    std::optional<std::string> iso;
  } times[] = {
      {"15 Jan 2024 09:30:15 AM", "2024-01-15T09:30:15.000Z"},
      {"15 jan 2024 9:30:15 am", "2024-01-15T09:30:15.000Z"},
      {"15 Jan 2024 12:05:00 AM", "2024-01-15T00:05:00.000Z"},
      {"15 Jan 2024 12:05:00 PM", "2024-01-15T12:05:00.000Z"},
      {"15 Jan 2024 1:05:00PM", "2024-01-15T13:05:00.000Z"},
      {"31 Apr 2024 1:05:00 PM", "2024-05-01T13:05:00.000Z"},
      {"15 Jan 2024 13:05:00", std::nullopt},
      {"15 Sept 2024 1:05:00 PM", std::nullopt},
      {"15 Foo 2024 1:05:00 PM", std::nullopt},
      {"15 Jan 24 1:05:00 PM", std::nullopt},
  };
  for (const auto& t : times) {
    const auto at = QuestradeCsvImporter::parseDateTime(t.text);
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, t.iso) << t.text;
  }

  // Headings are matched without regard to letter case or outer spaces. Total fees is absent, so
  // that column is optional.
  EXPECT_TRUE(QuestradeCsvImporter::validate("SYMBOL,Status,Action, FILL QTY ,Fill price,Time placed,Order ID\n"));
  EXPECT_FALSE(QuestradeCsvImporter::validate("Symbol,Status,Action,Fill qty,Fill price,Time placed\n"));

  // There is no Order ID column, which validate refuses just above, yet extractExecutions still
  // reads the rows.
  const std::string header = "Symbol,Status,Action,Fill qty,Fill price,Time placed,Total fees\n";
  const struct {
    const char* row;
    std::optional<std::string> side;  // nullopt: dropped
    double price = 0, fee = 0;
  } rows[] = {
      {"AAPL,executed,bto,100,0,15 Jan 2024 9:30:15 AM,-4.95", "Buy", 0, -4.95},
      {"AAPL,Executed,STO,100,-1,15 Jan 2024 9:30:15 AM,x", "Sell", -1, 0},
      {"AAPL,Executed,Buy,100,10,15 Jan 2024 9:30:15 AM,0", std::nullopt},
      {"AAPL,Partially executed,BTO,100,10,15 Jan 2024 9:30:15 AM,0", std::nullopt},
      {"AAPL,Executed,BTO,\"1,000\",10,15 Jan 2024 9:30:15 AM,0", std::nullopt},
      {"AAPL,Executed,BTO,0,10,15 Jan 2024 9:30:15 AM,0", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    const auto ex = QuestradeCsvImporter::extractExecutions(header + r.row + "\n");
    ASSERT_EQ(ex.size(), r.side ? 1u : 0u);
    // A dropped row leaves ex empty, so ex[0] must not be touched.
    if (!r.side) continue;
    EXPECT_EQ(ex[0].side, *r.side);
    EXPECT_EQ(ex[0].price, r.price);
    EXPECT_EQ(ex[0].commission, r.fee);
    // No Order ID column: a row id from the position.
    EXPECT_EQ(ex[0].externalId, "questrade:row2");
    EXPECT_TRUE(ex[0].positionalId);
  }

  // The template starts with a ticker column, so the query below shows what the imports add to an
  // existing layout.
  addColumn("ticker", "TICKER", 0);
  const std::string file = readStatementFixture("questrade_orders.csv");
  run(file);
  run(file);
  // The second run must find the Fee column made by the first; adding another would give "Fee 80,
  // Fee 80".
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name || ' ' || width, ', ') FROM template_columns "
                             "WHERE semantic_type <> 'TICKER'"),
            "Fee 80");
  try {
    // A single buy never closes, so the run has to throw; reaching the next line is the failure.
    run(header + "AAPL,Executed,BTO,100,10,15 Jan 2024 9:30:15 AM,0\n");
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed trades found in the Questrade CSV.", 0), 0u);
  }
}

}  // namespace
}  // namespace vp::import_tests
