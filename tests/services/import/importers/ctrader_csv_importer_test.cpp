/*
 * Checks the import of cTrader statements in CSV form, from the first look at the text to the
 * stored trades. The text is split into sections, the Deals section's header decides which column
 * means what and which UTC offset applies, and the rows below it become trades that run writes to
 * a sheet. The static parsers are tested without a database, through plain TEST cases. The
 * database tests use a fixture class, and there a second import of the same file must recognise
 * its own trades. Most texts are built around one shared header, so its column order governs the
 * sample rows too.
 */
#include "services/import/importers/ctrader_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "forex_bad_inputs.h"
#include "forex_import_fixture.h"

namespace vp::import_tests {
namespace {

// Fourteen columns, and the sample rows below fill them by position. The time columns name no
// offset.
const std::string kCtraderCsvHeader =
    "Deal ID,Order ID,Symbol,Opening direction,Opening time,Closing time,Entry price,Closing price,"
    "Closing Quantity,Swap,Commissions,Pips,Net USD,Gross USD\n";

// Puts the section banner in front, since rows are read as deals only below it. A test can pass
// another header to rename, drop or shift columns while it keeps the same rows.
std::string deals(const std::string& body, const std::string& header = kCtraderCsvHeader) {
  return "Deals,,,,,\n" + header + body;
}

class CtraderCsvTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return CtraderCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST(CtraderCsvImporterTest, Validate) {
  const std::string fixture = readForexFixture("ctrader_statement.csv");
  const std::string header = "Deal ID,Order ID,Symbol,Opening direction,Opening time (UTC+3),Closing time";
  struct Case {
    const char* name;
    std::string content;
    bool valid;
  };
  // The first line that isn't blank must be the Deals banner, in either case. This is stricter
  // than extractTrades, which finds a Deals section after Positions. The zip bytes need an
  // explicit length because they contain zeros that would end a C string. The byte-order mark is a
  // literal of its own because the D, e and a of "Deals" are hex digits and would extend its last
  // escape.
  const Case cases[] = {
      {"fixture", fixture, true},
      {"blank lines first, CR line ends", "\r\n  \r\nDEALS,,\r\n\r\n" + header + "\r\n1,2,3", true},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "Deals,,,,,\n" +
           header + "\n",
       true},
      {"quoted header", "Deals,,,,,\n\"Deal ID\",\"Order ID\",\"Symbol\",\"Opening direction\",\"Opening time\"\n",
       false},
      {"positions first", "Positions,,,,,\n" + header + "\nDeals,,,,,\n" + header + "\n", false},
      {"no order id", "Deals,,,,,\nDeal ID,Symbol,Opening direction,Opening time (UTC+3),Closing time,Entry\n", false},
      {"html statement", readForexFixture("ctrader_statement.html"), false},
      {"zip renamed", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(200, '\x9c'), false},
      {"utf-16 read as latin-1", utf16AsLatin1(fixture), false},
      {"one banner line", "Deals,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,",
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(CtraderCsvImporter::validate(c.content), c.valid) << c.name;
  // Finds the minimum length: 79 bytes fail and 80 pass with the same beginning. The text starts
  // out shorter than 79, so resize pads it with commas and cuts nothing. These three column names
  // are enough for a header.
  std::string short79 = "Deals\nDeal ID,Order ID,Opening direction";
  short79.resize(79, ',');
  EXPECT_FALSE(CtraderCsvImporter::validate(short79));
  EXPECT_TRUE(CtraderCsvImporter::validate(short79 + ","));
}

TEST(CtraderCsvImporterTest, ReadsTheDealsSection) {
  const auto trades = CtraderCsvImporter::extractTrades(readForexFixture("ctrader_statement.csv"));
  // The dashed date and the unknown month pass over; the Transactions section is not read.
  ASSERT_EQ(trades.size(), 3u);
  const CtraderCsvTrade& a = trades[0];
  EXPECT_EQ(a.id, "1001");
  // Each time column is shifted by the offset in its own header. Opening at 14:30:05 in UTC+3 is
  // 11:30:05 UTC, and closing at 14:30:05 in UTC-4:30 is 19:00:05 UTC.
  EXPECT_EQ(isoUtcMs(a.openTime), "2024-01-15T11:30:05.000Z");           // UTC+3
  EXPECT_EQ(isoUtcMs(a.closeTime.value()), "2024-01-15T19:00:05.000Z");  // UTC-4:30
  EXPECT_EQ(a.quantity, 0.01);
  // The sign stays as the statement has it; a positive amount, as in the next deal, stays
  // positive.
  EXPECT_EQ(a.commission, -0.6);
  EXPECT_EQ(a.netPnl, 9.13);  // the EUR columns of "Balance EUR"
  EXPECT_EQ(a.grossPnl, 10.06);
  EXPECT_EQ(a.pips, 10.0);
  const CtraderCsvTrade& b = trades[1];
  EXPECT_EQ(isoUtcMs(b.openTime), "2024-09-16T06:00:00.000Z");  // "Sept"
  EXPECT_EQ(isoUtcMs(b.closeTime.value()), "2024-09-16T16:30:00.000Z");
  EXPECT_EQ(b.direction, "Short");
  EXPECT_EQ(b.quantity, 1000.0);
  EXPECT_EQ(b.commission, 1.0);  // "EUR 1.00"
  const CtraderCsvTrade& c = trades[2];
  EXPECT_EQ(isoUtcMs(c.openTime), "2024-07-01T07:00:00.000Z");  // 31 June rolls over
  // A missing closing time doesn't drop the deal; the trade is kept without an exit.
  EXPECT_FALSE(c.closeTime);
  EXPECT_EQ(c.quantity, 5.0);
  EXPECT_EQ(c.netPnl, 1234.5);
  EXPECT_EQ(c.grossPnl, 12.5);
  EXPECT_EQ(c.swap, std::nullopt);
}

TEST(CtraderCsvImporterTest, OffsetsDatesAndNumbers) {
  // A parsed offset may still be invalid, so there are three outcomes: none found, found and
  // usable, found but out of range. The valid column is compared just for rows where an offset was
  // found.
  struct Offset {
    const char* header;
    std::optional<int> minutes;
    bool valid;
  };
  // Hours and minutes are added before the sign applies: -4:30 is -(4 * 60 + 30) = -270. A sign
  // must follow UTC directly, so a bare "UTC" is passed over and the search goes on to a later
  // "UTC+2". Offsets of a whole day or more are reported with their minutes but marked invalid.
  const Offset offsets[] = {
      {"Opening time (UTC+3)", 180, true},
      {"Opening time (UTC-4:30)", -270, true},
      {"opening time utc+05:45", 345, true},
      {"Opening time", std::nullopt, true},
      {"Opening time (UTC)", std::nullopt, true},
      {"Opening time (UTC 3)", std::nullopt, true},
      {"Opening time (UTC+25)", 1500, false},
      {"Opening time (UTC-24:00)", -1440, false},
      {"UTC, then UTC+2", 120, true},
  };
  for (const Offset& o : offsets) {
    const auto parsed = CtraderCsvImporter::parseTzOffset(o.header);
    EXPECT_EQ(parsed ? std::optional<int>(parsed->minutes) : std::nullopt, o.minutes) << o.header;
    if (parsed) { EXPECT_EQ(parsed->valid, o.valid) << o.header; }
  }

  struct Date {
    const char* text;
    int offset;
    const char* instant;  // "" when it does not read
  };
  // The offset is subtracted to reach UTC: 14:30:05 at 180 gives 11:30:05, and 00:00:00 at -270
  // gives 04:30:00. Fractions of a second are cut off, not rounded. A day beyond the month carries
  // over, so 32 December becomes 1 January of the next year. Month names may be short or full, but
  // "Ja" is too short and "Septembers" too long.
  const Date dates[] = {
      {"15 Jan 2024 14:30:05", 0, "2024-01-15T14:30:05.000Z"},
      {" 15 january  2024 14:30:05.999 ", 180, "2024-01-15T11:30:05.000Z"},
      {"5 SEPTEMBER 2024 00:00:00", -270, "2024-09-05T04:30:00.000Z"},
      {"32 Dec 2024 10:00:00", 0, "2025-01-01T10:00:00.000Z"},
      {"15 Ja 2024 14:30:05", 0, ""},
      {"15 Foo 2024 14:30:05", 0, ""},
      {"15 Septembers 2024 14:30:05", 0, ""},
      {"2024-01-15 14:30:05", 0, ""},
      {"15 Jan 2024 14:30", 0, ""},
      {"15 Jan 24 14:30:05", 0, ""},
      {"", 0, ""},
  };
  for (const Date& d : dates) {
    const auto t = CtraderCsvImporter::parseDateTime(d.text, d.offset);
    EXPECT_EQ(t ? isoUtcMs(*t) : "", d.instant) << d.text;
  }

  struct Number {
    const char* text;
    std::optional<double> value;
    std::optional<double> quantity;
  };
  // A currency code in front is dropped and commas count as thousands separators. "1 000 Stakes"
  // loses its unit, then its blank, and reads as 1000. One unit word is trimmed at most, so "2
  // lots stakes" leaves "2 lots" and fails.
  const Number numbers[] = {
      {"12.5", 12.5, 12.5},
      {"USD 12.50", 12.5, 12.5},
      {"1,234.50", 1234.5, 1234.5},
      {"1 000", 1000, 1000},
      {"1\u00A0000.5", 1000.5, 1000.5},
      {"1\u202F000", 1000, 1000},
      {"-0.42", -0.42, -0.42},
      {"1e3", 1000, 1000},
      // Blanks go first, so only the quantity's own trimming reads a unit word.
      {"0.01 Lots", std::nullopt, 0.01},
      {"1 000 Stakes", std::nullopt, 1000},
      {"5 LOTS", std::nullopt, 5},
      {"2 lots stakes", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"USD", std::nullopt, std::nullopt},
  };
  for (const Number& n : numbers) {
    EXPECT_EQ(CtraderCsvImporter::parseNum(n.text), n.value) << n.text;
    EXPECT_EQ(CtraderCsvImporter::parseQuantity(n.text), n.quantity) << n.text;
  }
}

TEST(CtraderCsvImporterTest, SectionsHeadersAndCurrencies) {
  // The two rows differ in id, direction and opening minute, so the list of ids tells which of
  // them were read.
  const std::string row1 = "1,11,EURUSD,Buy,15 Jan 2024 14:30:05,15 Jan 2024 15:30:05,1.1,1.2,1,0,0,5,3,4\n";
  const std::string row2 = "2,12,EURUSD,Sell,15 Jan 2024 14:31:05,15 Jan 2024 15:30:05,1.1,1.2,1,0,0,5,3,4\n";
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> ids;
  };
  // The section ends at the next banner, even when that stands in the second cell, but blank rows
  // don't end it. After it ends, a later Deals banner opens nothing. A header without the opening
  // direction, or with an offset of 25 hours, yields no deals and no error. The substr(7) cuts
  // "Deal ID" off the header to leave a plain "ID" in its place.
  const Case cases[] = {
      {"two deals", deals(row1 + row2), {"1", "2"}},
      // A deal without an id is a deal all the same (matched by its fingerprint).
      {"empty id", deals(row1 + ",13,EURUSD,Buy,15 Jan 2024 14:30:05,,1,1,1,0,0,0,0,0\n" + row2), {"1", "", "2"}},
      {"empty id first", deals(",13,EURUSD,Buy,15 Jan 2024 14:30:05,,1,1,1,0,0,0,0,0\n" + row1), {"", "1"}},
      {"transactions banner", deals(row1 + "Transactions,,,\n" + row2), {"1"}},
      {"banner in the second cell", deals(row1 + ",Transactions,,\n" + row2), {"1"}},
      {"pending orders banner", deals(row1 + "PENDING ORDERS\n" + row2), {"1"}},
      {"blank rows", deals(row1 + " , , \n\n" + row2), {"1", "2"}},
      {"short row", deals("3,13,EURUSD\n" + row1), {"1"}},
      {"header first cell empty", deals(row1, "," + kCtraderCsvHeader), {}},
      {"header after a blank row", "Deals\n,,,\n" + kCtraderCsvHeader + row1, {"1"}},
      {"plain id header", deals(row1, "ID" + kCtraderCsvHeader.substr(7)), {"1"}},
      {"positions first", "Positions\n" + kCtraderCsvHeader + row2 + "Deals\n" + kCtraderCsvHeader + row1, {"1"}},
      {"second deals ignored", deals(row1 + "Summary\nDeals\n" + kCtraderCsvHeader + row2), {"1"}},
      {"no direction column", deals(row1, "Deal ID,Order ID,Symbol,Side,Opening time,Closing time\n"), {}},
      {"offset of a day", deals(row1, "Deal ID,Order ID,Symbol,Opening direction,Opening time (UTC+25),Closing\n"), {}},
      {"one banner line", "Deals,,,,,", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const auto& t : CtraderCsvImporter::extractTrades(c.content)) ids.push_back(t.id);
    EXPECT_EQ(ids, c.ids) << c.name;
  }

  // Net and gross: the currency of "Balance XXX", else of a "Gross XXX" other than USD,
  // then "net usd" and "gross usd" for what is still missing.
  struct Pick {
    const char* names;
    std::optional<double> net, gross;
  };
  // The five columns hold 1 to 5 from left to right, so an expected value is also a position. With
  // "Gross USD,Gross EUR,Net USD,Net EUR" the currency is EUR, hence net 4 and gross 2. With a GBP
  // balance but no "Gross GBP", gross falls back to "Gross USD" at 4. For JPY neither JPY nor USD
  // columns exist, and EUR is not taken instead.
  const Pick picks[] = {
      {"Balance EUR,Net EUR,Gross EUR,Net USD,Gross USD", 2, 3},
      {"Net USD,Gross USD,Balance,Net EUR,Gross EUR", 4, 5},
      {"Net USD,Gross USD,Balance,Net EUR,Pad", 1, 2},
      {"Gross USD,Gross EUR,Net USD,Net EUR,Pad", 4, 2},
      {"Balance GBP,Net GBP,Net USD,Gross USD,Pad", 2, 4},
      {"Balance JPY,Net EUR,Gross EUR,Pad,Pad2", std::nullopt, std::nullopt},
  };
  for (const Pick& p : picks) {
    const std::string header =
        std::string("Deal ID,Order ID,Symbol,Opening direction,Opening time,Closing time,") + p.names + "\n";
    // The closing time is left empty, and the row has no prices or quantity; the deal is read all
    // the same.
    const auto trades =
        CtraderCsvImporter::extractTrades(deals("1,11,EURUSD,Buy,15 Jan 2024 14:30:05,,1,2,3,4,5\n", header));
    ASSERT_EQ(trades.size(), 1u) << p.names;
    EXPECT_EQ(trades[0].netPnl, p.net) << p.names;
    EXPECT_EQ(trades[0].grossPnl, p.gross) << p.names;
  }
}

TEST_F(CtraderCsvTest, ImportsAndRecognisesTheStatementAgain) {
  std::vector<std::string> labels;
  const ImportResult r = CtraderCsvImporter(*db).run(
      readForexFixture("ctrader_statement.csv"), [&](int, int, const std::string& l) { labels.push_back(l); }, "s1",
      "u1");
  EXPECT_EQ(r.imported, 3);
  EXPECT_EQ(labels.front(), "Parsing cTrader statement\u2026");
  EXPECT_EQ(labels.back(), "Complete");
  EXPECT_EQ(liveColumns("s1"), 13);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 3u);
  EXPECT_EQ(trades[0].externalId, "1001");
  EXPECT_EQ(trades[0].sourceLabel, "cTrader Statement");
  EXPECT_EQ(storedCell(trades[0], "ENTRY_DATETIME"), "2024-01-15T11:30:05.000Z");
  EXPECT_EQ(storedCell(trades[0], "HOLDING_TIME"), "7h 30m");
  EXPECT_EQ(storedCell(trades[0], "QUANTITY"), "0.01");
  // The pips column has no semantic type, so its cell is looked up under the empty name.
  EXPECT_EQ(storedCell(trades[0], ""), "10");  // pips
  EXPECT_EQ(storedCell(trades[2], "PNL_NET"), "1234.5");
  // A value missing from the statement gives no cell at all, not a zero.
  EXPECT_EQ(storedCell(trades[2], "SWAP"), std::nullopt);

  // The second run reports the three deals as duplicate candidates and adds no rows. A candidate's
  // key is "ct_" followed by the deal id.
  const ImportResult again = run(readForexFixture("ctrader_statement.csv"));
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 3);
  ASSERT_EQ(again.duplicateCandidates.size(), 3u);
  EXPECT_EQ(again.duplicateCandidates[1].key, "ct_1002");
  EXPECT_EQ(again.duplicateCandidates[1].externalId, "1002");
  EXPECT_EQ(stored().size(), 3u);
}

TEST_F(CtraderCsvTest, BadInput) {
  const std::string full = readForexFixture("ctrader_statement.csv");
  // Cut inside the quoted balance of the third deal: the reader warns, the two deals
  // before it import.
  const std::string cut = full.substr(0, full.find("\"9,996.63\",\"1,234") + 4);
  std::vector<std::string> warnings;
  // The cut leaves an open quote before "9,9". The unfinished row still has enough cells to count
  // as a deal, so extractTrades returns three and adds one warning about the quote.
  EXPECT_EQ(CtraderCsvImporter::extractTrades(cut, &warnings).size(), 3u);
  EXPECT_EQ(warnings.size(), 1u);
  // Here the third deal is reduced to "10", a single cell, and is passed over as a short row.
  const std::string cutEarlier = full.substr(0, full.find("1003,") + 2);
  EXPECT_EQ(run(cutEarlier).imported, 2);

  struct Case {
    const char* name;
    std::string content;
  };
  // Unreadable bytes, a wrong encoding and a statement without deals all end in the same
  // BadStateError with the help text.
  const Case noTrades[] = {
      {"empty", ""},
      {"one banner line", "Deals,,,,,"},
      {"header only", deals("")},
      {"zip renamed", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(300, '\x9c')},
      {"utf-16 read as latin-1", utf16AsLatin1(full)},
  };
  for (const Case& c : noTrades) {
    const std::string sheet = std::string("sheet ") + c.name;
    makeSheet(sheet);
    try {
      run(c.content, sheet);
      ADD_FAILURE() << c.name;
    } catch (const BadStateError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Bad state: ") + CtraderCsvImporter::kHelpText) << c.name;
    }
    EXPECT_EQ(liveColumns(sheet), 0) << c.name;  // a file without trades writes no column
    EXPECT_TRUE(stored(sheet).empty()) << c.name;
  }
}

}  // namespace
}  // namespace vp::import_tests
