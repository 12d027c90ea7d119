/*
 * Runs TopStep order exports through the importer against a test database and compares the stored
 * trades with hand-written tables. File text goes through run into sheet s1, and stored() reads
 * the trades back as text cells. The other two tests skip the database: one feeds single times and
 * rows to the static parsing functions, the other gives header lines to both TopStep importers. In
 * the first test the order of runs matters, since the second run finds duplicates only because the
 * first has filled the sheet.
 */
#include "services/import/importers/topstep_orders_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/importers/topstep_csv_importer.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// The two headers share Id, ContractName and Size. The recognition test rests on the other names,
// such as FilledAt here and EnteredAt below.
const std::string kTopstepOrdersCsvHeader = "Id,ContractName,Status,Size,Side,FilledAt,ExecutePrice";
const std::string kTradesHeader =
    "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay,TradeDuration,Commissions";

class TopStepOrdersTest : public StatementImportTest {
 protected:
  // Builds a new importer for each call, so a repeated run knows the earlier trades from the
  // database and not from the object.
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return TopStepOrdersCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(TopStepOrdersTest, BidsAndAsksPairOnTheContractRoot) {
  struct Expected {
    const char *direction, *entry, *exit, *entryPrice, *exitPrice, *qty, *holding, *externalId;
  };
  // Cells are compared as text, so the format counts: a whole price carries two decimals
  // (21000.00), while 21010.5 stays as it is. The external id joins the entry order's id and the
  // exit order's id.
  const Expected expected[] = {
      // -05:00 and +01:00 name the same instant.
      {"Long", "2024-12-05T14:30:15.000Z", "2024-12-05T14:31:15.000Z", "21000.00", "21010.5", "2.00", "1m",
       "tsord:11-12"},
      {"Short", "2024-12-05T15:00:00.000Z", "2024-12-05T15:05:00.000Z", "21020.00", "21015.00", "1.00", "5m",
       "tsord:13-14"},
  };
  const std::string file = readStatementFixture("topstep_orders.csv");
  // The fixture has to begin with the three-byte mark. Otherwise the first run would not cover it,
  // and substr(3) below would cut real characters off the header.
  ASSERT_EQ(file.rfind("\xEF\xBB\xBF", 0), 0u);
  const ImportResult r = run(file);
  EXPECT_EQ(r.total, 2);  // Buy, no offset, ISO time, size 0 and no price are left out
  EXPECT_EQ(r.imported, 2);
  const auto trades = stored();
  // Stops the test on a wrong count, because the loop indexes expected, which has two entries, by
  // the trade's position.
  ASSERT_EQ(trades.size(), 2u);
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), "MNQ");
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
    EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e.entryPrice);
    EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e.exitPrice);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "HOLDING_TIME"), e.holding);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.fills, 2);
    EXPECT_EQ(t.sourceLabel, "TopStep Orders");
  }

  // Without the byte-order mark: the same trades, all found again.
  const ImportResult again = run(file.substr(3));
  EXPECT_EQ(again.imported, 0);
  ASSERT_EQ(again.duplicateCandidates.size(), 2u);
  // Keys count from 0, so the second candidate ends in 1.
  EXPECT_EQ(again.duplicateCandidates[1].key, "tsord_1");
  // The line shows the entry in UTC: 09:30 at -05:00 appears as 14:30.
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "12/05 14:30 \u00B7 MNQ \u00B7 Long \u00B7 2.00 \u00B7 21000.00\u219221010.5");
}

TEST_F(TopStepOrdersTest, FillTimesSidesAndContracts) {
  // The offset is taken off the wall clock: 09:30:15 at +05:30 gives 04:00:15 UTC. Month, day and
  // hour may have one digit, but the offset must be there, with a blank before it and a colon
  // inside.
  const std::pair<const char*, std::optional<std::string>> times[] = {
      {"12/05/2024 09:30:15 -05:00", "2024-12-05T14:30:15.000Z"},
      {"12/05/2024 15:30:15 +01:00", "2024-12-05T14:30:15.000Z"},
      {"1/5/2025 9:05:00 +00:00", "2025-01-05T09:05:00.000Z"},
      {"12/05/2024 09:30:15 +05:30", "2024-12-05T04:00:15.000Z"},
      {"12/05/2024 09:30:15", std::nullopt},
      {"12/05/2024 09:30:15 -0500", std::nullopt},
      {"12/05/2024 09:30:15-05:00", std::nullopt},
      {"2024-12-05T09:30:15-05:00", std::nullopt},
      {"12/05/2024 9:30:15 AM -05:00", std::nullopt},
  };
  for (const auto& [text, iso] : times) {
    const auto at = TopStepOrdersCsvImporter::parseFilledAt(text);
    // Both sides are optionals, so a refused time has to meet nullopt and an accepted one its
    // exact text.
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, iso) << text;
  }

  struct Row {
    const char *contract, *side;
    std::optional<std::string> symbol, executionSide;
  };
  // The month letter and a year of one or two digits are cut, so MNQH5 and MNQZ24 both become MNQ.
  // Lower-case mnqh5 keeps its full name. Bid and Ask count in any case, while the words Buy and
  // Sell drop the row.
  const Row rows[] = {
      {"MNQH5", "Bid", "MNQ", "Buy"},   {"MNQZ24", "BID", "MNQ", "Buy"},  {"MNQ", "bid", "MNQ", "Buy"},
      {"6EH5", "Ask", "6E", "Sell"},    {"mnqh5", "ask", "mnqh5", "Sell"}, {"MNQH5", "Buy", std::nullopt, std::nullopt},
      {"MNQH5", "Sell", std::nullopt, std::nullopt}, {"MNQH5", "", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    const auto executions = TopStepOrdersCsvImporter::extractExecutions(
        kTopstepOrdersCsvHeader + "\n1," + row.contract + ",Filled,1," + row.side + ",12/05/2024 09:30:15 -05:00,100\n");
    SCOPED_TRACE(std::string(row.contract) + " " + row.side);
    // A missing symbol in the table means the row must yield no execution. The check also guards
    // executions[0] below.
    ASSERT_EQ(executions.size(), row.symbol ? 1u : 0u);
    if (row.symbol) {
      EXPECT_EQ(executions[0].symbol, *row.symbol);
      EXPECT_EQ(executions[0].side, *row.executionSide);
      EXPECT_EQ(executions[0].externalId, "1");
    }
  }
}

TEST_F(TopStepOrdersTest, OrdersAndTradesRecognition) {
  struct Case {
    const char* name;
    std::string text;
    bool orders, trades;
  };
  // Names match in any case and order, with blanks around them and extra columns beside them, but
  // a missing one refuses the file. The case with both name sets satisfies both importers, so
  // validate by itself does not choose between them.
  const Case cases[] = {
      {"orders", kTopstepOrdersCsvHeader, true, false},
      {"orders in another case and order", " FILLEDAT ,id,contractname,Extra,Status,Size,Side,ExecutePrice", true,
       false},
      {"orders with a mark", "\xEF\xBB\xBF" + kTopstepOrdersCsvHeader + "\n", true, false},
      {"trades", kTradesHeader, false, true},
      {"trades in another case and order",
       "tradeDuration,PNL, ID ,contractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,Size,Type,TradeDay,"
       "Commissions,Extra",
       false, true},
      {"trades with semicolons",
       "Id;ContractName;EnteredAt;ExitedAt;EntryPrice;ExitPrice;Fees;PnL;Size;Type;TradeDay;TradeDuration;Commissions",
       false, true},
      {"trades with tabs",
       "Id\tContractName\tEnteredAt\tExitedAt\tEntryPrice\tExitPrice\tFees\tPnL\tSize\tType\tTradeDay\tTradeDuration"
       "\tCommissions",
       false, true},
      {"trades with a mark, header alone", "\xEF\xBB\xBF" + kTradesHeader + "\r\n", false, true},
      {"trades without Commissions",
       "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay,TradeDuration", false,
       false},
      {"both name sets", kTradesHeader + ",Status,Side,FilledAt,ExecutePrice", true, true},
      {"empty", "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TopStepOrdersCsvImporter::validate(c.text), c.orders) << c.name;
    EXPECT_EQ(TopStepCsvImporter::validate(c.text), c.trades) << c.name;
  }
}

}  // namespace
}  // namespace vp::import_tests
