/*
 * Checks the import of cTrader statements in HTML form, with the emphasis on how the history table
 * is recognised and its cells are read. The statement's text gives the account currency, a header
 * row maps names to columns, and the rows below become trades that run stores in a sheet. Small
 * statements are put together from a shared 18-cell header and matching rows, so tests can rename
 * or move a column by its index. The last tests store trades, import again to meet duplicates, and
 * make sure that a file which fails leaves nothing behind.
 */
#include "services/import/importers/ctrader_html_importer.h"

#include "domain/models/bad_state_error.h"
#include "forex_import_fixture.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/reading/html_document.h"
#include "services/import/statement/html_statement_table.h"

namespace vp::import_tests {
namespace {

// 18 cells.
const std::vector<std::string> kCtraderHtmlHeader = {"ID",
                                          "Symbol",
                                          "Opening Time (UTC+0)",
                                          "Closing Time (UTC+0)",
                                          "Opening Direction",
                                          "Entry Price",
                                          "Closing Price",
                                          "Closing Quantity",
                                          "Swap",
                                          "Commission",
                                          "Pips",
                                          "Net USD",
                                          "Gross USD",
                                          "Balance USD",
                                          "Label",
                                          "Comment",
                                          "Closing Direction",
                                          "Opening Quantity"};

// Cell text goes in unescaped, so it must not contain markup. The tag can be changed to build a
// row of heading cells.
std::string tdRow(const std::vector<std::string>& cells, const char* tag = "td") {
  std::string row = "<tr>";
  for (const auto& c : cells) row += std::string("<") + tag + ">" + c + "</" + tag + ">";
  return row + "</tr>\n";
}

// A data row in kHeader's order.
std::vector<std::string> ctCells(const std::string& id, const std::string& open, const std::string& close,
                                 const std::string& direction = "Buy", const std::string& quantity = "1 Stakes",
                                 const std::string& net = "1", const std::string& gross = "2") {
  // These 18 values must stay in step with the header: pips are at index 10, net at 11 and gross
  // at 12, and later tests overwrite cells by those numbers. The quantity appears twice, as the
  // closing and the opening quantity.
  return {id,  "EURUSD", open, close, direction, "1.1", "1.2", quantity, "0",
          "0", "5",      net,  gross, "100",     "",    "",    "",       quantity};
}

// Builds the account table first and the history table after it. Passing an empty account gives a
// statement that names no currency.
std::string ctStatement(const std::string& body, const std::string& account = "<tr><td>Currency: USD</td></tr>") {
  return "<html><head><title>Account Statement</title></head><body><table class=\"datatable\">" + account +
         "</table><table class=\"datatable\">\n" + body +
         "</table></body></html><!-- padding so that a tiny statement passes the length test of validate -->";
}

class CtraderHtmlTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return CtraderHtmlImporter(*db).run(content, {}, sheet, "u1");
  }
  // Fails the test when run throws nothing. An exception of another type isn't caught here and
  // fails it as well, so the help text is tied to BadStateError.
  void expectHelpText(const std::string& content, const std::string& sheet) {
    try {
      run(content, sheet);
      ADD_FAILURE() << "no error";
    } catch (const BadStateError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Bad state: ") + CtraderHtmlImporter::kHelpText);
    }
  }
};

TEST(CtraderHtmlImporterTest, Validate) {
  EXPECT_TRUE(CtraderHtmlImporter::validate(readForexFixture("ctrader_statement.html")));
  EXPECT_FALSE(CtraderHtmlImporter::validate(readForexFixture("ctrader_statement.csv")));
  EXPECT_FALSE(CtraderHtmlImporter::validate(readForexFixture("mt5_trade_history.html")));
  // The three phrases are found whatever their case. The padding shows the minimum length: 199
  // bytes fail and 200 pass. The last check is long enough but lacks the opening direction.
  std::string text = "account statement DataTable Opening Direction";
  text.resize(199, ' ');
  EXPECT_FALSE(CtraderHtmlImporter::validate(text));
  EXPECT_TRUE(CtraderHtmlImporter::validate(text + " "));
  EXPECT_FALSE(CtraderHtmlImporter::validate(std::string(300, ' ') + "account statement datatable"));
}

TEST(CtraderHtmlImporterTest, ReadsTheFixture) {
  const auto trades = CtraderHtmlImporter::extractTrades(readForexFixture("ctrader_statement.html"));
  // The dashed opening time and the total row give nothing.
  ASSERT_EQ(trades.size(), 4u);
  const CtraderTrade& a = trades[0];
  EXPECT_EQ(a.id, "70011");
  EXPECT_EQ(isoUtcMs(a.openTime), "2024-01-15T14:30:05.000Z");  // the fraction is dropped
  EXPECT_EQ(isoUtcMs(a.closeTime.value()), "2024-01-15T17:50:05.000Z");
  EXPECT_EQ(a.quantity, 10000.0);
  EXPECT_EQ(a.commission, -0.6);
  EXPECT_EQ(a.pips, 10.0);
  // The account currency picks the columns here, whatever order the header lists them in.
  EXPECT_EQ(a.netPnl, 9.13);  // the EUR columns of "Currency: EUR"
  EXPECT_EQ(a.grossPnl, 10.06);
  EXPECT_EQ(trades[1].direction, "Short");
  EXPECT_EQ(trades[1].netPnl, -12.5);
  // A position without an id is still a trade; later it can be matched by its fingerprint alone.
  EXPECT_EQ(trades[2].id, "");
  EXPECT_EQ(trades[2].quantity, 0.01);  // the unit word is dropped by the number reader
  EXPECT_EQ(trades[3].entryPrice, 37500.5);
  EXPECT_EQ(trades[3].netPnl, 1234.5);
  EXPECT_FALSE(trades[3].closeTime);
}

TEST(CtraderHtmlImporterTest, HeaderRows) {
  // Builds a header of n cells: extra names are appended until it is long enough, then resize
  // fixes the length.
  auto withCells = [](size_t n) {
    std::vector<std::string> h = kCtraderHtmlHeader;
    while (h.size() < n) h.push_back("Extra " + std::to_string(h.size()));
    h.resize(n);
    return h;
  };
  struct Case {
    const char* name;
    std::string header;
    size_t trades;
  };
  // Swaps header names by exact match and returns the finished row, so each case shows just the
  // names it changes.
  auto renamed = [](std::vector<std::string> h, std::initializer_list<std::pair<std::string, std::string>> names) {
    for (auto& c : h) {
      for (const auto& [from, to] : names) {
        if (c == from) c = to;
      }
    }
    return tdRow(h);
  };
  // A header may have up to 30 cells; with 31 it isn't taken for the history header. It must be
  // made of td cells. Time names may carry UTC+0 or no offset, but UTC+3 gives no trades, so this
  // reader doesn't convert offsets the way the CSV one does.
  const Case cases[] = {
      {"18 cells", tdRow(withCells(18)), 1},
      {"30 cells", tdRow(withCells(30)), 1},
      {"31 cells", tdRow(withCells(31)), 0},
      {"th cells", tdRow(kCtraderHtmlHeader, "th"), 0},
      {"plain time names",
       renamed(kCtraderHtmlHeader, {{"Opening Time (UTC+0)", "Opening time"}, {"Closing Time (UTC+0)", "CLOSING TIME"}}), 1},
      {"UTC+3 times",
       renamed(kCtraderHtmlHeader,
               {{"Opening Time (UTC+0)", "Opening time (UTC+3)"}, {"Closing Time (UTC+0)", "Closing time (UTC+3)"}}),
       0},
      {"no symbol", renamed(kCtraderHtmlHeader, {{"Symbol", "Instrument"}}), 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> row = ctCells("1", "15/01/2024 14:30:05", "15/01/2024 15:30:05");
    // The row is widened to 31 cells so that it is never shorter than the header under test. Any
    // missing trade is then due to the header, and a row with more cells than its header is shown
    // to be accepted.
    row.resize(31, "");
    EXPECT_EQ(CtraderHtmlImporter::extractTrades(ctStatement(c.header + tdRow(row))).size(), c.trades) << c.name;
  }
}

TEST(CtraderHtmlImporterTest, CellsDatesAndDirections) {
  struct Case {
    const char* open;
    const char* direction;
    const char* quantity;
    const char* entry;  // "" when the row passes over
    const char* side;
    std::optional<double> qty;
  };
  // Dates are day first and need two-digit days and seconds. Month 13 carries over into January of
  // the next year. Just "sell", in any case, makes a short; an empty cell and even the word
  // "short" give Long. A quantity that can't be read leaves the field empty but keeps the trade,
  // while an unreadable opening time drops the row.
  const Case cases[] = {
      {"15/01/2024 14:30:05.123", "Sell", "1 000 Stakes", "2024-01-15T14:30:05.000Z", "Short", 1000.0},
      {"15/01/2024\t14:30:05", "SELL", "0.01 Lots", "2024-01-15T14:30:05.000Z", "Short", 0.01},
      {"31/06/2024 10:00:00", "Buy", "", "2024-07-01T10:00:00.000Z", "Long", std::nullopt},
      {"15/13/2024 10:00:00", "", "1,000 Stakes", "2025-01-15T10:00:00.000Z", "Long", 1000.0},
      {"15/01/2024 14:30:05", "short", "abc", "2024-01-15T14:30:05.000Z", "Long", std::nullopt},
      {"2024-01-15 14:30:05", "Buy", "1", "", "", std::nullopt},
      {"15/01/2024 14:30", "Buy", "1", "", "", std::nullopt},
      {"5/01/2024 14:30:05", "Buy", "1", "", "", std::nullopt},
      {"15/01/2024 14:30:05.", "Buy", "1", "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto trades = CtraderHtmlImporter::extractTrades(
        ctStatement(tdRow(kCtraderHtmlHeader) + tdRow(ctCells("9", c.open, "", c.direction, c.quantity))));
    if (std::string(c.entry).empty()) {
      EXPECT_TRUE(trades.empty()) << c.open;
      // No trade exists for this case, so the checks on trades[0] must be skipped.
      continue;
    }
    ASSERT_EQ(trades.size(), 1u) << c.open;
    EXPECT_EQ(isoUtcMs(trades[0].openTime), c.entry) << c.open;
    EXPECT_EQ(trades[0].direction, c.side) << c.direction;
    EXPECT_EQ(trades[0].quantity, c.qty) << c.quantity;
  }
}

TEST(CtraderHtmlImporterTest, AccountCurrency) {
  struct Case {
    const char* text;
    std::optional<std::string> code;
  };
  // The word needs its capital C, a colon and a code of three capital letters; blanks around the
  // colon, a no-break space included, are allowed. A failed match doesn't end the search: "E1R" is
  // rejected and the later JPY is found.
  const Case cases[] = {
      {"Currency: EUR", "EUR"},
      {"Currency :EUR", "EUR"},
      {"Currency:\u00A0GBP", "GBP"},
      {"Account Currency:  CHF x", "CHF"},
      {"currency: EUR", std::nullopt},
      {"Currency: eur", std::nullopt},
      {"Currency EUR", std::nullopt},
      {"Currency: E1R Currency: JPY", "JPY"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CtraderHtmlImporter::currencyIn(c.text), c.code) << c.text;

  // The currency's columns when it has them, else the first "net xxx" / "gross xxx".
  struct Pick {
    const char* account;
    std::vector<std::string> pnlNames;
    double net, gross;
  };
  // The values 1 to 4 stand in the four columns in order. For JPY there are no columns of its own;
  // "Net Total" doesn't end in a three-letter code, so net comes from "Net EUR" at 3 and gross
  // from "Gross USD" at 2. The CSV reader leaves both empty when neither the balance currency nor
  // USD has columns.
  const Pick picks[] = {
      {"<tr><td>Currency: EUR</td></tr>", {"Net USD", "Gross USD", "Net EUR", "Gross EUR"}, 3, 4},
      {"", {"Net USD", "Gross USD", "Net EUR", "Gross EUR"}, 1, 2},
      {"<tr><td>Currency: JPY</td></tr>", {"Net Total", "Gross USD", "Net EUR", "Gross EUR"}, 3, 2},
  };
  for (const Pick& p : picks) {
    std::vector<std::string> header = kCtraderHtmlHeader;
    std::vector<std::string> row = ctCells("1", "15/01/2024 14:30:05", "");
    // Overwrites four neighbouring cells from index 11 on, which are net, gross, balance and label
    // in the standard header, in the header and the row alike.
    for (size_t k = 0; k < 4; ++k) {
      header[11 + k] = p.pnlNames[k];
      row[11 + k] = std::to_string(k + 1);
    }
    const auto trades = CtraderHtmlImporter::extractTrades(ctStatement(tdRow(header) + tdRow(row), p.account));
    ASSERT_EQ(trades.size(), 1u) << p.account;
    EXPECT_EQ(trades[0].netPnl, p.net) << p.account;
    EXPECT_EQ(trades[0].grossPnl, p.gross) << p.account;
  }
}

TEST_F(CtraderHtmlTest, ImportsAndRecognisesTheStatementAgain) {
  std::vector<std::string> labels;
  const ImportResult r = CtraderHtmlImporter(*db).run(
      readForexFixture("ctrader_statement.html"), [&](int, int, const std::string& l) { labels.push_back(l); }, "s1",
      "u1");
  EXPECT_EQ(r.total, 4);
  EXPECT_EQ(r.imported, 4);
  EXPECT_EQ(labels.front(), "Parsing cTrader statement\u2026");
  EXPECT_EQ(liveColumns("s1"), 13);
  EXPECT_EQ(conn().queryText("SELECT data_type FROM template_columns WHERE semantic_type = 'HOLDING_TIME'"),
            "computed");
  // The pips column has no semantic type, so it can be found by its display name alone.
  const std::string pipsId =
      conn()
          .queryText("SELECT id FROM template_columns WHERE display_name = 'Pips' AND semantic_type IS NULL")
          .value_or("");
  ASSERT_FALSE(pipsId.empty());
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 4u);
  // The whole map is compared, so an extra cell fails the test just as a missing one does.
  // Thirteen entries match the thirteen columns counted above. Holding time is exit less entry,
  // 17:50:05 - 14:30:05 = 3h 20m.
  const std::map<std::string, std::string> expected = {
      {"TICKER", "EURUSD"},
      {"ENTRY_DATETIME", "2024-01-15T14:30:05.000Z"},
      {"EXIT_DATETIME", "2024-01-15T17:50:05.000Z"},
      {"ENTRY_PRICE", "1.09512"},
      {"EXIT_PRICE", "1.09612"},
      {"QUANTITY", "10000"},
      {"DIRECTION", "Long"},
      {"COMMISSIONS", "-0.6"},
      {"SWAP", "-0.42"},
      {"PNL_GROSS", "10.06"},
      {"PNL_NET", "9.13"},
      {"HOLDING_TIME", "3h 20m"},
      {"", "10"},  // the pips, in the column without semantic type
  };
  EXPECT_EQ(trades[0].cells, expected);
  EXPECT_EQ(trades[0].externalId, "70011");
  EXPECT_EQ(trades[0].sourceLabel, "cTrader Statement");
  EXPECT_EQ(storedCell(trades[1], "HOLDING_TIME"), "2d 4h 5m");
  EXPECT_EQ(storedCell(trades[2], "HOLDING_TIME"), "0s");  // closed before it opened
  EXPECT_EQ(trades[2].externalId, std::nullopt);
  EXPECT_EQ(storedCell(trades[3], "EXIT_DATETIME"), std::nullopt);
  // Without an exit there is no holding time, whereas an exit before the entry gives zero.
  EXPECT_EQ(storedCell(trades[3], "HOLDING_TIME"), std::nullopt);
  // An open position goes into the fingerprint with its exit time and price empty. The amount used
  // is the net 1234.5, and the instant is 15:00 UTC on 19 January 2024.
  EXPECT_EQ(trades[3].fingerprint, FingerprintService::computeStrict("US30", "Long", 1'705'676'400'000, 37500.5,
                                                                     std::nullopt, std::nullopt, 1234.5, 2.0));

  const ImportResult again = run(readForexFixture("ctrader_statement.html"));
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 4);
  EXPECT_EQ(liveColumns("s1"), 13);
  ASSERT_EQ(again.duplicateCandidates.size(), 4u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "ct_70011");
  EXPECT_EQ(again.duplicateCandidates[2].key, "ct_2");  // no id: by fingerprint, keyed by position
  // The line shows the entry to the minute, the prices as they are, and the net P&L with two
  // decimals and a sign. Zero gets a plus.
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "01/15 14:30 \u00B7 EURUSD \u00B7 Long \u00B7 10000 \u00B7 1.09512\u21921.09612 \u00B7 +9.13");
  EXPECT_EQ(again.duplicateCandidates[1].displayLine,
            "01/16 09:00 \u00B7 XAUUSD \u00B7 Short \u00B7 1 \u00B7 2030.5\u21922010.5 \u00B7 -12.50");
  EXPECT_EQ(again.duplicateCandidates[2].displayLine,
            "01/17 10:00 \u00B7 GBPUSD \u00B7 Long \u00B7 0.01 \u00B7 1.27\u21921.271 \u00B7 +0.00");
  EXPECT_EQ(stored().size(), 4u);
}

TEST_F(CtraderHtmlTest, ColumnsOfATemplateThatHasSome) {
  addColumn("c_ticker", "TICKER", 0);
  addColumn("c_swap", "SWAP", 1);
  addColumn("c_pips", "", 2);
  // The column is renamed to lower case and its semantic type is set to a real NULL, as the lookup
  // for pips needs a column without a type.
  conn().run("UPDATE template_columns SET display_name = 'pips', semantic_type = NULL WHERE id = 'c_pips'");
  run(readForexFixture("ctrader_statement.html"));
  // A template that already has columns gets Commissions and Pips and not the full set of
  // thirteen. Names are compared with case, so "pips" isn't reused and a separate "Pips" is
  // appended. The second import then finds its columns and adds none.
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name, ',') FROM (SELECT display_name FROM "
                             "template_columns WHERE template_id = 'tpl' ORDER BY sort_order)"),
            "c_ticker,c_swap,pips,Commissions,Pips");
  EXPECT_EQ(storedCell(stored()[0], ""), "10");
  run(readForexFixture("ctrader_statement.html"));
  EXPECT_EQ(liveColumns("s1"), 5);
}

TEST_F(CtraderHtmlTest, RepeatedHeaderNamesStopTheReadWithTheRowAndColumn) {
  // Eighteen cells with "Label" twice: rows of 17 cells pass the count, and one lacks
  // the pips at position 17.
  std::vector<std::string> header = kCtraderHtmlHeader;
  // The 18 header cells now carry 17 different names, with the pips moved to the last place. Index
  // 10 gets another name so that "Pips" isn't repeated as well.
  header[16] = "Label";
  header[17] = "Pips";
  header[10] = "Opening Quantity";
  std::vector<std::string> good = ctCells("1", "15/01/2024 14:30:05", "");
  std::vector<std::string> shortRow = ctCells("2", "15/01/2024 14:30:05", "");
  // Seventeen cells reach index 16, so the cell at index 17 is missing. The message counts from
  // one, hence column 18, and this is the second data row, hence row 2.
  shortRow.resize(17);
  const std::string content = ctStatement(tdRow(header) + tdRow(good) + tdRow(shortRow));
  try {
    CtraderHtmlImporter::extractTrades(content);
    ADD_FAILURE() << "no error";
  } catch (const StatementRowError& e) {
    EXPECT_NE(std::string(e.what()).find("Row 2 "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("\"pips\" cell (column 18)"), std::string::npos) << e.what();
  }
  // One bad row stops the whole file, even though the row before it is complete.
  EXPECT_THROW(run(content), StatementRowError);
  EXPECT_EQ(liveColumns("s1"), 0);  // the file fails before any column is written
  EXPECT_TRUE(stored().empty());
}

TEST_F(CtraderHtmlTest, BadInput) {
  const std::string full = readForexFixture("ctrader_statement.html");
  // Cut inside the second position's row: the first imports, the cut row is repaired and
  // too short.
  const std::string cut = full.substr(0, full.find("<td>XAUUSD</td>") + 30);
  EXPECT_EQ(run(cut).imported, 1);

  struct Case {
    const char* name;
    std::string content;
  };
  // An empty table, binary data and another platform's report all lead to the help text; none of
  // them gets as far as creating columns.
  const Case noTrades[] = {
      {"empty", ""},
      {"header only", ctStatement(tdRow(kCtraderHtmlHeader))},
      {"binary", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(300, '\x9c')},
      {"no history header", readForexFixture("mt5_trade_history.html")},
  };
  for (const Case& c : noTrades) {
    const std::string sheet = std::string("sheet ") + c.name;
    makeSheet(sheet);
    expectHelpText(c.content, sheet);
  }
  makeSheet("deep");
  std::string deep;
  // The tags are never closed, so each one nests a level deeper. The depth is refused with
  // HtmlNestingError, which run passes on as it is instead of turning it into the help text.
  for (int i = 0; i < 300'000; ++i) deep += "<div>";
  EXPECT_THROW(run(ctStatement(deep), "deep"), HtmlNestingError);
  EXPECT_TRUE(stored("deep").empty());
}

}  // namespace
}  // namespace vp::import_tests
