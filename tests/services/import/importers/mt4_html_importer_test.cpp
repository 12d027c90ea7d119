/*
 * Takes MetaTrader 4 HTML statements from text to stored trades and tests the stages one by one:
 * recognising the file, reading tickets from the closed transactions, grouping them into position
 * cycles, and storing one trade per cycle. A ticket already holds both its open and its close, so
 * cycles are built from overlapping times, not from running quantities. Wall times are read in a
 * named zone or, without a usable name, in the local zone, which the tests override. The database
 * tests also show that a file with no closed trades leaves no columns or trades behind.
 */
#include "services/import/importers/mt4_html_importer.h"

#include "domain/models/bad_state_error.h"
#include "forex_import_fixture.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/reading/html_document.h"
#include "services/import/reading/import_file_decoder.h"
#include "services/import/statement/forex_statement.h"

namespace vp::import_tests {
namespace {

constexpr int64_t kJan15 = 1'705'276'800'000;  // 2024-01-15T00:00:00Z
constexpr int64_t kMinute = 60'000;

class Mt4Test : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1", const std::string& zone = "") {
    return Mt4HtmlImporter(*db).run(content, {}, sheet, zone, "u1");
  }
};

// openMin and closeMin are minutes after midnight of kJan15, so 600 is 10:00 and 720 is 12:00. An
// absent closeMin or size stays unset, which is how the cases below make tickets that grouping
// must drop.
Mt4Trade ticket(const std::string& id, const std::string& symbol, const std::string& type, int openMin,
                std::optional<int> closeMin, std::optional<double> size, double openPrice = 1.0) {
  Mt4Trade t;
  t.ticket = id;
  t.symbol = symbol;
  t.type = type;
  t.openTime = kJan15 + openMin * kMinute;
  if (closeMin) t.closeTime = kJan15 + *closeMin * kMinute;
  t.size = size;
  t.openPrice = openPrice;
  t.closePrice = openPrice;
  return t;
}

std::vector<std::vector<std::string>> ticketsOf(const std::vector<Mt4PositionCycle>& cycles) {
  std::vector<std::vector<std::string>> out;
  for (const auto& c : cycles) out.push_back(c.tickets);
  return out;
}

TEST(Mt4HtmlImporterTest, Validate) {
  const std::string fixture = readForexFixture("mt4_detailed_statement.htm");
  EXPECT_TRUE(Mt4HtmlImporter::validate(fixture));
  // Both marker texts are present, so the length alone decides: 199 is refused, and one more space
  // makes 200 and passes.
  std::string short199 = "<title>statement: closed transactions:";
  short199.resize(199, ' ');
  EXPECT_FALSE(Mt4HtmlImporter::validate(short199));
  EXPECT_TRUE(Mt4HtmlImporter::validate(short199 + " "));
  // 199 characters but more bytes: the length counts UTF-16 units.
  std::string wide = "<title>statement: closed transactions:";
  while (utf16Length(wide) < 199) wide += "\u00E9";
  // The marker text is 38 units long and 161 accented letters bring it to 199. In UTF-8 those take
  // two bytes each, 360 bytes in all, so a count of bytes would accept this text.
  EXPECT_FALSE(Mt4HtmlImporter::validate(wide));
  EXPECT_FALSE(Mt4HtmlImporter::validate(readForexFixture("mt5_trade_history.html")));
  // The 400 zero bytes take it past the minimum length, so that cannot be what refuses it.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png.append(400, '\0');
  EXPECT_FALSE(Mt4HtmlImporter::validate(png));
  // UTF-16 taken for Latin-1 has a zero byte between letters.
  std::string utf16 = "\xFF\xFE";
  // Writes little-endian units by hand, a zero after each byte. Adding the char '\0' appends one
  // byte, while the string literal "\0" would append nothing.
  for (char ch : fixture) utf16 += std::string(1, ch) + '\0';
  EXPECT_FALSE(Mt4HtmlImporter::validate(utf16));
  EXPECT_TRUE(Mt4HtmlImporter::validate(decodeImportFile(utf16)));
}

TEST(Mt4HtmlImporterTest, FormatDuration) {
  struct Case {
    int64_t seconds;
    std::optional<std::string> text;
  };
  // Seconds are cut off, not rounded, so 59 gives 0m. Parts that are zero are left out, as in 1d
  // 5m without hours, and 0m appears when no other part is left. An end before the start gives no
  // text.
  const Case cases[] = {{59, "0m"},       {30, "0m"},          {2 * 3600, "2h"}, {86400 + 300, "1d 5m"},
                        {26 * 3600 + 180, "1d 2h 3m"}, {86400, "1d"}, {90 * 60, "1h 30m"}, {-1, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(Mt4HtmlImporter::_formatDuration(kJan15, kJan15 + c.seconds * 1000), c.text) << c.seconds;
  }
}

TEST(Mt4HtmlImporterTest, ReadsTheClosedTransactionsOfTheStatement) {
  // The empty zone name below means the local zone, so it is pinned to UTC; otherwise the expected
  // open times would vary with the machine.
  setLocalZoneForTesting(utcZone());
  const auto tickets = Mt4HtmlImporter::extractTrades(readForexFixture("mt4_detailed_statement.htm"), "");
  std::vector<std::string> ids;
  for (const auto& t : tickets) ids.push_back(t.ticket);
  // Balance, buy limit, Buy Stop, 13 and 15 cells and the open and working sections give
  // nothing; size 0 (1007) and no close time (1008) are dropped only when cycles are built.
  EXPECT_EQ(ids, (std::vector<std::string>{"1001", "1002", "1003", "1004", "1007", "1008"}));
  ASSERT_EQ(tickets.size(), 6u);
  const Mt4Trade& unclosedCell = tickets[1];
  EXPECT_EQ(unclosedCell.openPrice, 1.104);
  EXPECT_EQ(unclosedCell.closePrice, 1.106);
  EXPECT_EQ(unclosedCell.swap, -0.5);
  const Mt4Trade& upper = tickets[3];
  EXPECT_EQ(upper.type, "buy");  // BUY
  EXPECT_EQ(upper.symbol, "XAUUSD");
  // 24 hours plus 9 hours after kJan15, which is 16 January, 09:00.
  EXPECT_EQ(upper.openTime, kJan15 + (24 * 60 + 9 * 60) * kMinute);  // no seconds
  EXPECT_EQ(upper.openPrice, 2030.5);
  EXPECT_EQ(upper.profit, 1234.5);  // "1 234.50"
  EXPECT_FALSE(tickets[5].closeTime);
  setLocalZoneForTesting(nullptr);
}

TEST(Mt4HtmlImporterTest, PositionCycles) {
  struct Case {
    const char* name;
    std::vector<Mt4Trade> tickets;
    std::vector<std::vector<std::string>> cycles;
  };
  // A ticket joins the latest cycle of its symbol if the side matches and it opens no later than
  // the cycle's end. That end is the latest close so far: 1002 closes at 690, but 1001 keeps it at
  // 720, so an opening at 720 joins and one at 721 does not. After a sell in between, a buy at 630
  // starts a new cycle although the first buy is open until 720.
  const Case cases[] = {
      {"overlapping buys",
       {ticket("1001", "EURUSD", "buy", 600, 720, 1), ticket("1002", "EURUSD", "buy", 660, 690, 3)},
       {{"1001", "1002"}}},
      {"a buy at the running end joins",
       {ticket("1001", "EURUSD", "buy", 600, 720, 1), ticket("1002", "EURUSD", "buy", 660, 690, 3),
        ticket("1003", "EURUSD", "buy", 720, 750, 1)},
       {{"1001", "1002", "1003"}}},
      {"a buy a minute later starts a cycle",
       {ticket("1001", "EURUSD", "buy", 600, 720, 1), ticket("1003", "EURUSD", "buy", 721, 750, 1)},
       {{"1001"}, {"1003"}}},
      {"the other side starts a cycle, and a buy after it another",
       {ticket("1001", "EURUSD", "buy", 600, 720, 1), ticket("1002", "EURUSD", "sell", 610, 620, 1),
        ticket("1003", "EURUSD", "buy", 630, 640, 1)},
       {{"1001"}, {"1002"}, {"1003"}}},
      {"symbols never share",
       {ticket("1001", "EURUSD", "buy", 600, 720, 1), ticket("1002", "GBPUSD", "buy", 610, 620, 1)},
       {{"1001"}, {"1002"}}},
      {"sorted by open time within a symbol and overall",
       {ticket("2", "GBPUSD", "buy", 700, 710, 1), ticket("3", "EURUSD", "buy", 650, 655, 1),
        ticket("1", "GBPUSD", "buy", 600, 620, 1)},
       {{"1"}, {"3"}, {"2"}}},
      {"size 0, no size and no close time are dropped",
       {ticket("1", "EURUSD", "buy", 600, 620, 0), ticket("2", "EURUSD", "buy", 600, 620, std::nullopt),
        ticket("3", "EURUSD", "buy", 600, std::nullopt, 1), ticket("4", "EURUSD", "buy", 600, 620, -1)},
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ticketsOf(Mt4HtmlImporter::aggregatePositionCycles(c.tickets)), c.cycles) << c.name;
  }
  // The entry price is weighted by size: (1 x 1.1 + 3 x 1.104) / 4 = 1.103. It is compared as
  // text, which avoids a mismatch in the last binary digits. The close time is that of 1001, the
  // latest, not that of the ticket opened last.
  const auto combined = Mt4HtmlImporter::aggregatePositionCycles(
      {ticket("1001", "EURUSD", "buy", 600, 720, 1, 1.1), ticket("1002", "EURUSD", "buy", 660, 690, 3, 1.104)});
  ASSERT_EQ(combined.size(), 1u);
  EXPECT_EQ(combined[0].openTime, kJan15 + 600 * kMinute);
  EXPECT_EQ(combined[0].closeTime, kJan15 + 720 * kMinute);
  EXPECT_EQ(combined[0].volume, 4);
  EXPECT_EQ(fiveDecimalText(combined[0].entryPrice), "1.103");
  EXPECT_EQ(combined[0].direction, "Long");
}

TEST_F(Mt4Test, ImportsTheStatementCycleByCycle) {
  std::vector<std::string> labels;
  const ImportResult r = Mt4HtmlImporter(*db).run(
      readForexFixture("mt4_detailed_statement.htm"),
      [&](int, int, const std::string& label) { labels.push_back(label); }, "s1", "", "u1");
  EXPECT_EQ(r.total, 3);
  EXPECT_EQ(r.imported, 3);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(labels.back(), "Complete");
  EXPECT_EQ(labels[1], "Importing trade 1\u2026");
  EXPECT_EQ(liveColumns("s1"), 12);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 3u);

  const auto& cycle = trades[0];
  // The id joins the first and last ticket of the cycle; a cycle of one ticket repeats its number,
  // as in 1003_1003 below.
  EXPECT_EQ(cycle.externalId, "mt4_cycle_1001_1002");
  EXPECT_EQ(cycle.sourceLabel, "MT4 Statement");
  EXPECT_EQ(cycle.fills, 0);
  // Costs are stored with their sign, so net is a plain sum: 110 + -8 + -0.5 = 101.50. Net is
  // written with two decimals, gross without trailing zeros.
  const std::map<std::string, std::string> expected = {
      {"TICKER", "EURUSD"},
      {"ENTRY_DATETIME", "2024-01-15T10:00:00.000Z"},
      {"EXIT_DATETIME", "2024-01-15T12:00:00.000Z"},
      {"ENTRY_PRICE", "1.103"},
      {"EXIT_PRICE", "1.10575"},
      {"QUANTITY", "4"},
      {"DIRECTION", "Long"},
      {"COMMISSIONS", "-8"},
      {"SWAP", "-0.5"},
      {"PNL_GROSS", "110"},
      {"PNL_NET", "101.50"},
      {"HOLDING_TIME", "2h"},
  };
  EXPECT_EQ(cycle.cells, expected);
  // The fingerprint takes the gross P&L, 110, and the averaged prices of the cycle, so a change to
  // the averaging would change fingerprints too.
  EXPECT_EQ(cycle.fingerprint, FingerprintService::computeStrict("EURUSD", "Long", kJan15 + 600 * kMinute, 1.103,
                                                                 kJan15 + 720 * kMinute, 1.10575, 110.0, 4.0));

  // Zero costs: no COMMISSIONS or SWAP, but the P&L cells.
  const auto& flat = trades[1];
  EXPECT_EQ(flat.externalId, "mt4_cycle_1003_1003");
  EXPECT_EQ(storedCell(flat, "DIRECTION"), "Short");
  EXPECT_EQ(storedCell(flat, "COMMISSIONS"), std::nullopt);
  EXPECT_EQ(storedCell(flat, "SWAP"), std::nullopt);
  EXPECT_EQ(storedCell(flat, "PNL_GROSS"), "0");
  EXPECT_EQ(storedCell(flat, "PNL_NET"), "0.00");
  EXPECT_EQ(storedCell(flat, "QUANTITY"), "0.5");
  EXPECT_EQ(storedCell(flat, "HOLDING_TIME"), "1h 30m");

  EXPECT_EQ(storedCell(trades[2], "PNL_NET"), "1234.50");
  EXPECT_EQ(storedCell(trades[2], "ENTRY_PRICE"), "2030.5");
  EXPECT_EQ(namespacesOf("trades"), std::vector<std::string>(3, "general"));

  // Again: nothing inserted, every cycle handed back under its first ticket.
  const ImportResult again = run(readForexFixture("mt4_detailed_statement.htm"));
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 3);
  ASSERT_EQ(again.duplicateCandidates.size(), 3u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "mt4_1001");
  EXPECT_EQ(again.duplicateCandidates[0].externalId, "mt4_cycle_1001_1002");
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "01/15 10:00 \u00B7 EURUSD \u00B7 Long \u00B7 4 \u00B7 1.103\u21921.10575 \u00B7 +101.50");
  EXPECT_EQ(again.duplicateCandidates[1].key, "mt4_1003");
  EXPECT_EQ(again.duplicateCandidates[2].key, "mt4_1004");
  EXPECT_EQ(stored().size(), 3u);
  EXPECT_EQ(liveColumns("s1"), 12);
}

TEST_F(Mt4Test, WallTimesInTheChosenZoneOrTheComputers) {
  const std::string statement =
      mt4Statement(mt4Row("1", "2024.07.01 10:00:00", "buy", "1", "EURUSD", "1.1", "2024.07.01 11:00", "1.2"));
  struct Case {
    const char* zone;
    const char* local;
    const char* entry;
  };
  // July is summer time: 10:00 in Athens (+3) is 07:00 UTC and in New York (-4) 14:00; in Tokyo
  // (+9) it is 01:00. An empty name, auto and an unknown name use the local zone, while the first
  // row shows a valid name overriding it.
  const Case cases[] = {
      {"Europe/Athens", "Asia/Tokyo", "2024-07-01T07:00:00.000Z"},
      {"", "Asia/Tokyo", "2024-07-01T01:00:00.000Z"},
      {"auto", "America/New_York", "2024-07-01T14:00:00.000Z"},
      {"No/Zone", "America/New_York", "2024-07-01T14:00:00.000Z"},
  };
  for (const Case& c : cases) {
    setLocalZoneForTesting(findZone(c.local).zone);
    const auto tickets = Mt4HtmlImporter::extractTrades(statement, c.zone);
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(isoUtcMs(tickets[0].openTime), c.entry) << c.zone;
  }
}

TEST_F(Mt4Test, ColumnsOfATemplateThatHasSome) {
  addColumn("c_ticker", "TICKER", 0);
  addColumn("c_net", "PNL_NET", 1);
  const ImportResult r =
      run(mt4Statement(mt4Row("1", "2024.01.15 10:00", "buy", "1", "EURUSD", "1.1", "2024.01.15 11:00", "1.2")));
  EXPECT_EQ(r.imported, 1);
  const auto names = conn().queryText(
      "SELECT group_concat(display_name || ':' || sort_order, ',') FROM "
      "(SELECT * FROM template_columns WHERE deleted_at IS NULL ORDER BY sort_order)");
  // A template that has columns gains Commissions and Swap when it lacks them, and nothing else:
  // entry price and quantity stay out.
  EXPECT_EQ(names, "c_ticker:0,c_net:1,Commissions:2,Swap:3");
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 1u);
  // Zero costs leave Commissions and Swap without cells. Net is 0.00 although the price went from
  // 1.1 to 1.2, so the P&L is not worked out from the prices.
  EXPECT_EQ(trades[0].cells, (std::map<std::string, std::string>{{"TICKER", "EURUSD"}, {"PNL_NET", "0.00"}}));
}

TEST_F(Mt4Test, StatementsWithoutClosedTradesFailAfterTheColumnStep) {
  const std::string row = mt4Row("1", "2024.01.15 10:00", "buy", "1", "EURUSD", "1.1", "2024.01.15 11:00", "1.2");
  struct Case {
    const char* name;
    std::string content;
  };
  // The first content holds a ticket that imports under the English heading, so the heading alone
  // makes it fail. The binary text is given its length, 16, because otherwise the string would end
  // at the first zero byte.
  const Case cases[] = {
      {"a heading in another language", mt4Statement(row, "Geschlossene Transaktionen:")},
      {"every ticket dropped", mt4Statement(mt4Row("1", "2024.01.15 10:00", "buy", "0", "EURUSD", "1.1",
                                                   "2024.01.15 11:00", "1.2"))},
      {"empty", ""},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
  };
  for (const Case& c : cases) {
    const std::string sheet = std::string("sheet_") + c.name;
    makeSheet(sheet);
    try {
      run(c.content, sheet);
      ADD_FAILURE() << c.name;
    } catch (const BadStateError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Bad state: ") + Mt4HtmlImporter::kHelpText) << c.name;
    }
    EXPECT_EQ(liveColumns(sheet), 0) << c.name;  // nothing is seeded for a file without trades
    EXPECT_TRUE(stored(sheet).empty());
  }
  const int64_t columnsBefore = count("SELECT COUNT(*) FROM template_columns");
  try {
    // The statement itself is good, so the unknown sheet is the cause. The count covers the whole
    // table, as there is no sheet to ask for its columns.
    run(mt4Statement(row), "nope");
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    EXPECT_EQ(std::string(e.what()), "Bad state: Sheet not found: nope");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), columnsBefore);
}

TEST_F(Mt4Test, BrokenFilesImportWhatIsWhole) {
  const std::string full = readForexFixture("mt4_detailed_statement.htm");
  // Cut in the middle of ticket 1003's row: its cells so far are fewer than fourteen.
  const std::string cut = full.substr(0, full.find("<td>GBPUSD</td>"));
  // Tickets 1001 and 1002 stand before the cut, and their cycle is stored even though the document
  // stops in the middle of a row.
  const ImportResult r = run(cut);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(stored()[0].externalId, "mt4_cycle_1001_1002");

  // Nested far too deep: the reader's error, and no trade.
  makeSheet("deep");
  std::string deep = mt4Statement("");
  for (int i = 0; i < 300000; ++i) deep += "<span>";
  // The nesting error reaches the caller as its own type and is not turned into the BadStateError
  // of a file without trades.
  EXPECT_THROW(run(deep, "deep"), HtmlNestingError);
  EXPECT_TRUE(stored("deep").empty());
}

}  // namespace
}  // namespace vp::import_tests
