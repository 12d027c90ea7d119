/*
 * Checks how a Match-Trader page of closed positions is read and stored. Small HTML pages are
 * assembled from row, position and page, or taken from fixture files, then either parsed with the
 * static extractTrades or sent through run into the test database. Parsing finds the header row,
 * maps its names to cell positions and turns the following rows into MtTrade values, from which
 * gross profit, external id and display line are derived. Tests that run an import twice rely on
 * the trades stored by the first run, and use a new sheet where those would interfere.
 */
#include "services/import/importers/match_trader_html_importer.h"

#include "domain/models/bad_state_error.h"
#include "forex_import_fixture.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/reading/html_document.h"
#include "services/import/statement/html_statement_table.h"

namespace vp::import_tests {
namespace {

const std::vector<std::string> kMatchTraderHtmlHeader = {"ID",          "Symbol", "Side", "Open Time",  "Close Time", "Open Price",
                                          "Close Price", "Volume", "Swap", "Commission", "Profit"};

// Cells go in as raw HTML without escaping, so callers must pass text free of markup. The tag
// parameter exists for the header test, which needs a row of th cells.
std::string row(const std::vector<std::string>& cells, const char* tag = "td") {
  std::string out = "<tr>";
  for (const auto& c : cells) out += std::string("<") + tag + ">" + c + "</" + tag + ">";
  return out + "</tr>\n";
}

// A position in kHeader's order.
std::vector<std::string> position(const std::string& id, const std::string& open, const std::string& close = "",
                                  const std::string& side = "Buy", const std::string& volume = "1",
                                  const std::string& profit = "1") {
  // Swap and commission are "0", so for these rows gross equals profit. An empty close time makes
  // the position an open one.
  return {id, "EURUSD", side, open, close, "1.1", "1.2", volume, "0", "0", profit};
}

std::string page(const std::string& rows) {
  return "<html><body><h2>Closed positions</h2><table>\n" + rows +
         "</table></body></html><!-- open price: padding so that a tiny page passes the length test of validate -->";
}

class MatchTraderTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1", const std::string& zone = "UTC") {
    // The importer is created anew each time, so what a second run recognises comes from the
    // database alone.
    return MatchTraderHtmlImporter(*db).run(content, {}, sheet, zone, "u1");
  }
};

TEST(MatchTraderHtmlImporterTest, Validate) {
  EXPECT_TRUE(MatchTraderHtmlImporter::validate(readForexFixture("match_trader_closed_positions.html")));
  EXPECT_FALSE(MatchTraderHtmlImporter::validate(readForexFixture("ctrader_statement.html")));
  // resize pads the text with blanks to 199 characters, one below the minimum of 200, so adding a
  // single blank flips the result. The mixed case shows that the words are matched without regard
  // to case.
  std::string text = "CLOSED POSITIONS <TABLE> Close Price";
  text.resize(199, ' ');
  EXPECT_FALSE(MatchTraderHtmlImporter::validate(text));
  EXPECT_TRUE(MatchTraderHtmlImporter::validate(text + " "));
  // Long enough, but the word "price" alone does not do; the accepted text above has "Close
  // Price".
  EXPECT_FALSE(MatchTraderHtmlImporter::validate(std::string(300, ' ') + "closed positions <table> price"));
}

TEST(MatchTraderHtmlImporterTest, ReadsTheFixture) {
  const auto trades =
      MatchTraderHtmlImporter::extractTrades(readForexFixture("match_trader_closed_positions.html"), "UTC");
  // No seconds, a "hold" side and the total row give nothing.
  ASSERT_EQ(trades.size(), 3u);
  const MtTrade& a = trades[0];
  EXPECT_EQ(a.id, "42");
  EXPECT_EQ(isoUtcMs(a.openTime), "2024-03-05T09:05:07.000Z");
  EXPECT_EQ(isoUtcMs(a.closeTime.value()), "2024-03-05T11:35:07.000Z");
  EXPECT_EQ(a.volume, 1000.5);
  // Reading keeps all decimals of the price. Rounding comes later: the import test below finds
  // 1.08612 in the stored cell.
  EXPECT_EQ(a.closePrice, 1.0861234567);
  // Gross is profit with swap and commission taken back out: 93 + 2 + 5 = 100.
  EXPECT_EQ(MatchTraderHtmlImporter::grossPnl(a), 100.0);
  EXPECT_EQ(trades[1].direction, "Short");
  EXPECT_EQ(trades[1].volume, 0.5);  // a lone comma before other than three digits is the decimal mark
  EXPECT_EQ(trades[1].openPrice, 2030.5);
  EXPECT_EQ(MatchTraderHtmlImporter::grossPnl(trades[1]), -12.5);
  EXPECT_EQ(isoUtcMs(trades[2].openTime), "2024-03-07T08:00:00.000Z");
  EXPECT_EQ(trades[2].volume, 1000.0);
  EXPECT_FALSE(trades[2].closeTime);
}

TEST(MatchTraderHtmlImporterTest, HeaderRows) {
  // Starts with the seven names a header needs and fills up to n cells. The fillers are numbered
  // to stay distinct, since a repeated name would shift the count of names against the count of
  // cells.
  auto padded = [](size_t n) {
    std::vector<std::string> h = {"Symbol", "Side", "Open Time", "Close Time", "Open Price", "Close Price", "Profit"};
    while (h.size() < n) h.push_back("extra " + std::to_string(h.size()));
    return h;
  };
  struct Case {
    const char* name;
    std::string header;
    size_t trades;
  };
  // A header row must have 10 to 20 td cells, and both limits are tested on either side. The last
  // two cases have 10 cells, so they fail on the names alone: Side is missing, or "Profit (USD)"
  // is not exactly "Profit".
  const Case cases[] = {
      {"9 cells", row(padded(9)), 0},
      {"10 cells", row(padded(10)), 1},
      {"20 cells", row(padded(20)), 1},
      {"21 cells", row(padded(21)), 0},
      {"th cells", row(padded(12), "th"), 0},
      {"no side", row({"Symbol", "Open Time", "Close Time", "Open Price", "Close Price", "Profit", "a", "b", "c", "d"}),
       0},
      {"profit in a cell's text only",
       row({"Symbol", "Side", "Open Time", "Close Time", "Open Price", "Close Price", "Profit (USD)", "a", "b", "c"}),
       0},
  };
  for (const Case& c : cases) {
    // A row in the padded order: symbol, side, open, close, prices, profit.
    std::vector<std::string> cells = {"EURUSD", "buy", "1.2.2024 10:00:00", "", "1", "2", "3"};
    // The data row is as long as the longest header, so a result of 0 is due to the header and not
    // to a row that is too short.
    cells.resize(21, "");
    EXPECT_EQ(MatchTraderHtmlImporter::extractTrades(page(c.header + row(cells)), "UTC").size(), c.trades) << c.name;
  }
}

TEST(MatchTraderHtmlImporterTest, DatesSidesAndNumbers) {
  struct Case {
    const char* open;
    const char* side;
    const char* volume;
    const char* entry;  // "" when the row is skipped
    std::optional<double> value;
  };
  // Dates are day first, and a day past the month's end carries over: 31.6. becomes 1 July. A bad
  // date or a side other than buy or sell drops the row, whereas an unreadable volume only leaves
  // that value empty.
  const Case cases[] = {
      {"5.3.2024 9:05:07", "Buy", "1,000.50", "2024-03-05T09:05:07.000Z", 1000.5},
      {"05.03.2024 09:05:07", "SELL", "1 000", "2024-03-05T09:05:07.000Z", 1000},
      {"31.6.2024 10:00:00", "sell", "0,5", "2024-07-01T10:00:00.000Z", 0.5},
      {"5.3.2024   9:05:07", "buy", "", "2024-03-05T09:05:07.000Z", std::nullopt},
      {"5.3.2024 9:05:07", "buy", "lots", "2024-03-05T09:05:07.000Z", std::nullopt},
      {"05.03.2024 09:05", "buy", "1", "", std::nullopt},
      {"2024-03-05 09:05:07", "buy", "1", "", std::nullopt},
      {"5.3.24 9:05:07", "buy", "1", "", std::nullopt},
      {"5.3.2024 9:05:07", "long", "1", "", std::nullopt},
      {"5.3.2024 9:05:07", "", "1", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto trades = MatchTraderHtmlImporter::extractTrades(
        page(row(kMatchTraderHtmlHeader) + row(position("1", c.open, "", c.side, c.volume))), "UTC");
    if (std::string(c.entry).empty()) {
      EXPECT_TRUE(trades.empty()) << c.open << " " << c.side;
      // There is no trade to look at for a skipped row, so the checks below must not run.
      continue;
    }
    ASSERT_EQ(trades.size(), 1u) << c.open;
    EXPECT_EQ(isoUtcMs(trades[0].openTime), c.entry) << c.open;
    EXPECT_EQ(trades[0].volume, c.value) << c.volume;
  }

  // Wall times in the chosen zone, else in the computer's.
  struct Zone {
    const char* zone;
    const char* local;
    const char* entry;
  };
  // On 5 March Berlin is at UTC+1, Tokyo at UTC+9 and New York at UTC-5, which turns 9:05:07 into
  // 08:05:07, 00:05:07 and 14:05:07. The first case has a different local zone to prove that a
  // valid chosen zone wins; the unknown "Mars/Base" falls back to the local one.
  const Zone zones[] = {
      {"Europe/Berlin", "Asia/Tokyo", "2024-03-05T08:05:07.000Z"},
      {"auto", "Asia/Tokyo", "2024-03-05T00:05:07.000Z"},
      {"", "America/New_York", "2024-03-05T14:05:07.000Z"},
      {"Mars/Base", "UTC", "2024-03-05T09:05:07.000Z"},
  };
  for (const Zone& z : zones) {
    // Has to come before the parse, which looks up the local zone when it runs.
    setLocalZoneForTesting(findZone(z.local).zone);
    EXPECT_EQ(isoUtcMs(MatchTraderHtmlImporter::parseDateTime("5.3.2024 9:05:07", z.zone).value()), z.entry) << z.zone;
  }
  // The override outlives the loop, so it is taken back here to keep the last case's zone from
  // leaking into later tests.
  setLocalZoneForTesting(nullptr);
}

TEST(MatchTraderHtmlImporterTest, DerivedValues) {
  MtTrade t;
  t.id = "42";
  t.symbol = "EURUSD";
  t.direction = "Long";
  t.openTime = 1'709'629'507'000;
  t.profit = 93;
  t.swap = -2;
  t.commission = -5;
  t.volume = 1;
  t.openPrice = 1.1;
  EXPECT_EQ(MatchTraderHtmlImporter::grossPnl(t), 100.0);
  // While the position is open, the number passed in completes the id; once a close time is set
  // below, that time replaces it and the number no longer matters.
  EXPECT_EQ(MatchTraderHtmlImporter::externalId(t, 3), "mt:42@3");
  // The amount at the end is the net profit of 93 and not the gross of 100. Nothing follows the
  // arrow because no close price is set.
  EXPECT_EQ(MatchTraderHtmlImporter::displayLine(t),
            "03/05 09:05 \u00B7 EURUSD \u00B7 Long \u00B7 1 \u00B7 1.1\u2192 \u00B7 +93.00");
  t.closeTime = 1'709'638'507'000;
  EXPECT_EQ(MatchTraderHtmlImporter::externalId(t, 3), "mt:42@2024-03-05T11:35:07.000Z");
  t.id = "";
  // Without a platform id there is no external id at all, even though a close time is known.
  EXPECT_EQ(MatchTraderHtmlImporter::externalId(t, 3), std::nullopt);
  // A missing swap or commission counts as zero, but without a profit there is no gross either,
  // and the display line ends in a dash.
  t.swap = t.commission = std::nullopt;
  EXPECT_EQ(MatchTraderHtmlImporter::grossPnl(t), 93.0);
  t.profit = std::nullopt;
  EXPECT_EQ(MatchTraderHtmlImporter::grossPnl(t), std::nullopt);
  EXPECT_EQ(MatchTraderHtmlImporter::displayLine(t),
            "03/05 09:05 \u00B7 EURUSD \u00B7 Long \u00B7 1 \u00B7 1.1\u2192 \u00B7 \u2014");
}

TEST_F(MatchTraderTest, ImportsAndRecognisesThePageAgain) {
  const std::string content = readForexFixture("match_trader_closed_positions.html");
  const ImportResult r = run(content);
  EXPECT_EQ(r.imported, 3);
  EXPECT_EQ(liveColumns("s1"), 12);
  EXPECT_EQ(conn().queryText("SELECT display_name FROM template_columns WHERE semantic_type = 'QUANTITY'"), "Quantity");
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 3u);
  const std::map<std::string, std::string> expected = {
      {"TICKER", "EURUSD"},
      {"ENTRY_DATETIME", "2024-03-05T09:05:07.000Z"},
      {"EXIT_DATETIME", "2024-03-05T11:35:07.000Z"},
      {"ENTRY_PRICE", "1.08512"},
      {"EXIT_PRICE", "1.08612"},
      {"QUANTITY", "1000.5"},
      {"DIRECTION", "Long"},
      {"COMMISSIONS", "-5"},
      {"SWAP", "-2"},
      {"PNL_GROSS", "100"},
      {"PNL_NET", "93"},
      {"HOLDING_TIME", "2h 30m"},
  };
  // Compares the whole map, so an extra cell fails the test as much as a wrong one. Swap and
  // commission keep their minus signs, and net is the page's profit: 100 - 5 - 2 = 93.
  EXPECT_EQ(trades[0].cells, expected);
  EXPECT_EQ(trades[0].externalId, "mt:42@2024-03-05T11:35:07.000Z");
  EXPECT_EQ(trades[0].sourceLabel, "Match-Trader Closed");
  // This position is still open, so its id ends in its zero-based place in the list, and it has no
  // holding time.
  EXPECT_EQ(trades[2].externalId, "mt:44@2");
  EXPECT_EQ(storedCell(trades[2], "HOLDING_TIME"), std::nullopt);

  const ImportResult again = run(content);
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 3);
  ASSERT_EQ(again.duplicateCandidates.size(), 3u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "mt_0");
  EXPECT_EQ(again.duplicateCandidates[2].key, "mt_2");
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "03/05 09:05 \u00B7 EURUSD \u00B7 Long \u00B7 1000.5 \u00B7 1.08512\u21921.08612 \u00B7 +93.00");
  EXPECT_EQ(liveColumns("s1"), 12);
}

TEST_F(MatchTraderTest, IdentityWithoutIdsOrCloseTimes) {
  // No id column: stored without external id and found again by fingerprint.
  std::vector<std::string> header(kMatchTraderHtmlHeader.begin() + 1, kMatchTraderHtmlHeader.end());
  std::vector<std::string> a = position("", "1.2.2024 10:00:00", "1.2.2024 11:00:00");
  a.erase(a.begin());
  const std::string noIds = page(row(header) + row(a) + row(a));
  const ImportResult first = run(noIds);
  // The same row appears twice on the page, so duplicates are also caught within one run and not
  // only against trades stored earlier.
  EXPECT_EQ(first.imported, 1);  // the second row is the first one again
  EXPECT_EQ(first.duplicates, 1);
  EXPECT_EQ(stored()[0].externalId, std::nullopt);
  // Both rows now match the one stored trade, so each of them counts as a duplicate.
  EXPECT_EQ(run(noIds).duplicates, 2);

  // A list position is no platform id: another position at the same place with the same
  // id is not taken for the stored one.
  makeSheet("open");
  // Both this position and the next have id 7 at place 0 and no close time, which gives the same
  // external id "mt:7@0". The volume, 1 against 2, is what tells them apart.
  run(page(row(kMatchTraderHtmlHeader) + row(position("7", "1.2.2024 10:00:00", "", "Buy", "1", "5"))), "open");
  const ImportResult other =
      run(page(row(kMatchTraderHtmlHeader) + row(position("7", "1.2.2024 10:00:00", "", "Buy", "2", "5"))), "open");
  EXPECT_EQ(other.imported, 1);
  EXPECT_EQ(other.duplicates, 0);
  const ImportResult same =
      run(page(row(kMatchTraderHtmlHeader) + row(position("7", "1.2.2024 10:00:00", "", "Buy", "2", "5"))), "open");
  EXPECT_EQ(same.duplicates, 1);
}

TEST_F(MatchTraderTest, RepeatedHeaderNamesStopTheReadWithTheRowAndColumn) {
  std::vector<std::string> header = kMatchTraderHtmlHeader;
  // The second "Swap" moves profit to index 11 while the distinct names still number 11. The row
  // below also has 11 cells: enough by the count of names, yet without a profit cell.
  header.insert(header.begin() + 1, "Swap");  // 12 cells, 11 names; profit at 11
  std::vector<std::string> shortRow = position("1", "1.2.2024 10:00:00");
  shortRow.insert(shortRow.begin() + 1, "0");
  shortRow.pop_back();
  const std::string content = page(row(header) + row(shortRow));
  try {
    MatchTraderHtmlImporter::extractTrades(content, "UTC");
    ADD_FAILURE() << "no error";
  } catch (const StatementRowError& e) {
    // The message counts rows and columns from 1, so index 11 is reported as column 12.
    EXPECT_NE(std::string(e.what()).find("Row 1 after the header has 11 cells"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("\"profit\" cell (column 12)"), std::string::npos) << e.what();
  }
  EXPECT_THROW(run(content), StatementRowError);
  EXPECT_EQ(liveColumns("s1"), 0);  // the read fails before any column is written
  EXPECT_TRUE(stored().empty());
}

TEST_F(MatchTraderTest, BadInput) {
  const std::string full = readForexFixture("match_trader_closed_positions.html");
  // Cuts the page five characters after the XAUUSD cell, inside the second position. The first one
  // is complete and must still be imported.
  const std::string cut = full.substr(0, full.find("<td>XAUUSD</td>") + 20);
  EXPECT_EQ(run(cut).imported, 1);  // the cut row is repaired and too short

  // The length 8 is given because the literal contains NUL bytes and would otherwise end at the
  // first one.
  const std::string noTrades[] = {"", page(row(kMatchTraderHtmlHeader)), readForexFixture("ctrader_statement.html"),
                                  std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(300, '\x9c')};
  int n = 0;
  for (const std::string& content : noTrades) {
    // Each case gets its own sheet: s1 already has columns from the cut page, which would spoil
    // the check that a failed import adds none.
    const std::string sheet = "none" + std::to_string(n++);
    makeSheet(sheet);
    try {
      run(content, sheet);
      ADD_FAILURE() << sheet;
    } catch (const BadStateError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Bad state: ") + MatchTraderHtmlImporter::kHelpText);
    }
    EXPECT_EQ(liveColumns(sheet), 0);
  }
  std::string deep;
  // The spans are never closed, so they nest 300,000 deep. This must surface as its own error and
  // not as the help text for a page without trades.
  for (int i = 0; i < 300'000; ++i) deep += "<span>";
  EXPECT_THROW(MatchTraderHtmlImporter::extractTrades(page(deep), "UTC"), HtmlNestingError);
}

}  // namespace
}  // namespace vp::import_tests
