/*
 * Checks that TD Direct order exports are told apart by their first line, parsed row by row and
 * stored as trades. detectLayout decides what happens to a file: dashboard and account summary
 * files can be imported, while the "As of Date" summary is recognized only so that it can be
 * turned down. Rows carry no order number, so ids come from row positions. The layout and row
 * tests use the static methods, and only the first test writes to the database.
 */
#include "services/import/importers/td_direct_csv_importer.h"

#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

const std::string kTdDirectCsvHeader = "Ticker,C,Action,Qty,Avg Fill Price,Status,Order Date\n";

class TdDirectCsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return TdDirectCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(TdDirectCsvImporterTest, BothOrderLayoutsImport) {
  struct Case {
    const char* file;
    // Eight strings in a fixed order, read by index below: 5 and 6 are the entry and exit price, 7
    // is the external id.
    std::vector<std::vector<std::string>> trades;  // ticker, direction, qty, entry, exit, prices, external id
  };
  // Shared by the three files, whose rows 2 and 3 hold the same purchase and sale.
  const std::vector<std::string> aapl = {"AAPL", "Long", "100", "2024-03-05T09:30:00.000Z",
                                         "2024-03-05T13:02:03.000Z", "1.5", "2", "td:td:row2-td:row3"};
  const Case cases[] = {
      {"td_direct_dashboard.csv",
       {aapl,
        {"TD", "Short", "20", "2024-03-06T10:00:00.000Z", "2024-03-06T11:00:00.000Z", "80.25", "79.75",
         "td:td:row5-td:row6"}}},
      {"td_direct_dashboard_minimal.csv",
       {aapl,
        {"TD", "Short", "20", "2024-03-06T10:00:00.000Z", "2024-03-06T11:00:00.000Z", "80.25", "79.75",
         "td:td:row5-td:row6"}}},
      // The "-" price and the "1,000" quantity rows are skipped.
      {"td_direct_account_summary.csv", {aapl}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // One sheet per file, because the AAPL trade is the same in all of them and would be a
    // duplicate from the second file on.
    const std::string sheet = std::string("sheet ") + c.file;
    makeSheet(sheet);
    const std::string content = readStatementFixture(c.file);
    EXPECT_TRUE(TdDirectCsvImporter::validate(content));
    const ImportResult r = run(content, sheet);
    EXPECT_EQ(r.imported, static_cast<int64_t>(c.trades.size()));
    const auto trades = stored(sheet);
    ASSERT_EQ(trades.size(), c.trades.size());
    for (size_t i = 0; i < trades.size(); ++i) {
      const auto& e = c.trades[i];
      const auto& t = trades[i];
      EXPECT_EQ(storedCell(t, "TICKER"), e[0]);
      EXPECT_EQ(storedCell(t, "DIRECTION"), e[1]);
      EXPECT_EQ(storedCell(t, "QUANTITY"), e[2]);
      EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e[3]);
      EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e[4]);
      EXPECT_EQ(storedCell(t, "ENTRY_PRICE"), e[5]);
      EXPECT_EQ(storedCell(t, "EXIT_PRICE"), e[6]);
      // These orders yield no commission, and the cell is left out instead of being written as 0.
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), std::nullopt);
      EXPECT_EQ(t.externalId, e[7]);
      EXPECT_EQ(t.sourceLabel, "TD Direct Orders");
      EXPECT_EQ(t.fills, 2);
    }
  }
}

TEST_F(TdDirectCsvImporterTest, LayoutOfTheFirstLine) {
  struct Case {
    std::string content;
    TdDirectLayout layout;
  };
  // Case, quotes around names, spaces and one byte order mark make no difference. Ticker followed
  // by C means dashboard. For an account summary the order of the words matters:
  // "Tickers,Action,Qty" is one, whereas "Ticker,Qty,Action" is unknown.
  const Case cases[] = {
      {readStatementFixture("td_direct_as_of_date.csv"), TdDirectLayout::summary},
      {"as of date,x\nTicker,C,Action\n", TdDirectLayout::summary},
      {"\"Ticker\",\"C\",\"Action\",\"Qty\"\n", TdDirectLayout::dashboard},
      {"\xEF\xBB\xBFTicker, c ,Action\r\n", TdDirectLayout::dashboard},
      {"Date,Action,Ticker,Qty\n", TdDirectLayout::accountSummary},
      {"Tickers,Action,Qty\n", TdDirectLayout::accountSummary},  // words inside longer words count
      {"Ticker,Qty,Action\n", TdDirectLayout::unknown},
      {"Ticker;C;Action\n", TdDirectLayout::unknown},  // one part at plain commas
      // Quotes do not protect a comma: the second part is C" and then C.
      {"\"Ticker,C\",Action\n", TdDirectLayout::dashboard},
      {"Symbol,C,Side\n", TdDirectLayout::unknown},
      {"", TdDirectLayout::unknown},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "As of Date,x\n", TdDirectLayout::unknown},  // one mark removed only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Compared as text so that a failure prints the layout's name.
    EXPECT_EQ(toString(TdDirectCsvImporter::detectLayout(c.content)), toString(c.layout));
    // Only the two importable layouts pass. A summary fails here but is reported by
    // isSummaryRejectLayout, which lets a caller tell it from an unknown file, where both answer
    // false.
    EXPECT_EQ(TdDirectCsvImporter::validate(c.content),
              c.layout == TdDirectLayout::dashboard || c.layout == TdDirectLayout::accountSummary);
    EXPECT_EQ(TdDirectCsvImporter::isSummaryRejectLayout(c.content), c.layout == TdDirectLayout::summary);
  }
  EXPECT_EQ(toString(TdDirectLayout::accountSummary), "TdDirectLayout.accountSummary");
}

TEST_F(TdDirectCsvImporterTest, RowsAndTimeColumns) {
  struct Row {
    const char* row;
    std::optional<std::string> side;  // nullopt: skipped
  };
  // The status must be exactly Filled in whatever case, so a partially filled order is skipped.
  // Sides come back as Buy or Sell however they are written, and Short is not a side. A quantity
  // with a thousands separator is refused, not read as 1, and the time must have seconds and AM or
  // PM.
  const Row rows[] = {
      {"AAPL,US,Buy,100,1.5,Filled,03/05/2024 09:30:00 AM", "Buy"},
      {"AAPL,US,SELL,100,-1.5,FILLED,03/05/2024 09:30:00 AM", "Sell"},  // no sign test on prices
      {"aapl,US,buy,100,1.5,filled,03/05/2024 09:30:00 AM", "Buy"},
      {"AAPL,US,Buy,100,1.5,Partially Filled,03/05/2024 09:30:00 AM", std::nullopt},
      {"AAPL,US,Buy,100,1.5,Cancelled,03/05/2024 09:30:00 AM", std::nullopt},
      {",US,Buy,100,1.5,Filled,03/05/2024 09:30:00 AM", std::nullopt},
      {"AAPL,US,Short,100,1.5,Filled,03/05/2024 09:30:00 AM", std::nullopt},
      {"AAPL,US,Buy,\"1,000\",1.5,Filled,03/05/2024 09:30:00 AM", std::nullopt},
      {"AAPL,US,Buy,0,1.5,Filled,03/05/2024 09:30:00 AM", std::nullopt},
      {"AAPL,US,Buy,100,-,Filled,03/05/2024 09:30:00 AM", std::nullopt},
      {"AAPL,US,Buy,100,,Filled,03/05/2024 09:30:00 AM", std::nullopt},
      {"AAPL,US,Buy,100,nan,Filled,03/05/2024 09:30:00 AM", std::nullopt},
      {"AAPL,US,Buy,100,1.5,Filled,03/05/2024 13:02", std::nullopt},
      {"AAPL,US,Buy,100,1.5,Filled", std::nullopt},  // short row
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    const auto ex = TdDirectCsvImporter::extractExecutions(kTdDirectCsvHeader + r.row + "\n");
    // Stops before ex[0] is read from an empty list.
    ASSERT_EQ(ex.size(), r.side ? 1u : 0u);
    if (!r.side) continue;
    EXPECT_EQ(ex[0].side, *r.side);
    // The header is row 1, so the single data row is row 2.
    EXPECT_EQ(ex[0].externalId, "td:row2");
    EXPECT_TRUE(ex[0].positionalId);
  }
  // "Order Date" wins over "Date & Time"; either alone serves; neither reads nothing.
  const std::string both = "Date & Time,Ticker,Action,Qty,Avg Fill Price,Status,Order Date\n"
                           "01/01/2024 09:00:00 AM,AAPL,Buy,1,1,Filled,03/05/2024 09:30:00 AM\n";
  // The two columns hold different dates, January 1 and March 5, so the time checked next shows
  // which one was used.
  ASSERT_EQ(TdDirectCsvImporter::extractExecutions(both).size(), 1u);
  EXPECT_EQ(isoUtcMs(TdDirectCsvImporter::extractExecutions(both)[0].time), "2024-03-05T09:30:00.000Z");
  EXPECT_EQ(TdDirectCsvImporter::extractExecutions(
                "Date & Time,Ticker,Action,Qty,Avg Fill Price,Status\n01/01/2024 09:00:00 AM,AAPL,Buy,1,1,Filled\n")
                .size(),
            1u);
  // A column named just Date is not accepted as a time, and without a time no row can become an
  // execution.
  EXPECT_TRUE(TdDirectCsvImporter::extractExecutions(
                  "Date,Ticker,Action,Qty,Avg Fill Price,Status\n01/01/2024 09:00:00 AM,AAPL,Buy,1,1,Filled\n")
                  .empty());
  // Parsing a summary file directly gives an empty list and no exception.
  EXPECT_TRUE(TdDirectCsvImporter::extractExecutions(readStatementFixture("td_direct_as_of_date.csv")).empty());
}

}  // namespace
}  // namespace vp::import_tests
