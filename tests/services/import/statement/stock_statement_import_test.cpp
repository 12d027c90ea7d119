// What the stock importers share: their columns, the times of their files, the display
// line, the byte-order mark, and executions that share an id within one file.
#include "services/import/statement/stock_statement_import.h"

#include "../importers/statement_import_fixture.h"
#include "services/import/importers/rithmic_csv_importer.h"
#include "services/import/importers/sterling_trader_txt_importer.h"
#include "services/import/importers/tc2000_csv_importer.h"
#include "services/import/importers/td_direct_csv_importer.h"

namespace vp::import_tests {
namespace {

class StockStatementImportTest : public StatementImportTest {};

// Pins names, types, widths and order together, since the specs are compared by position with the
// table below.
TEST_F(StockStatementImportTest, TheStandardColumns) {
  struct Spec {
    const char *name, *type, *semantic;
    int64_t width;
  };
  const Spec expected[] = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", 150}, {"Ticker", "autocomplete", "TICKER", 100},
      {"Direction", "dropdown", "DIRECTION", 100},            {"Quantity", "number", "QUANTITY", 100},
      {"Entry Price", "number", "ENTRY_PRICE", 100},          {"Exit Date, Time", "datetime", "EXIT_DATETIME", 150},
      {"Exit Price", "number", "EXIT_PRICE", 100},            {"Holding Time", "text", "HOLDING_TIME", 110},
      {"Commissions", "number", "COMMISSIONS", 100},          {"Fee", "number", "FEE", 80},
      {"PnL Gross", "number", "PNL_GROSS", 110},              {"PnL Net", "number", "PNL_NET", 110},
  };
  const auto& specs = standardSeedColumns();
  // Has to be fatal: the loop runs to specs.size(), and a thirteenth spec would read past the end
  // of expected.
  ASSERT_EQ(specs.size(), 12u);
  for (size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(specs[i].displayName, expected[i].name);
    EXPECT_EQ(specs[i].dataType, expected[i].type);
    EXPECT_EQ(specs[i].semanticType, expected[i].semantic);
    EXPECT_EQ(specs[i].width, expected[i].width);
    // Only Direction, at index 2, is a dropdown with fixed choices; the other columns must have no
    // options at all, not an empty list.
    EXPECT_EQ(specs[i].options.has_value(), i == 2);
  }
  EXPECT_EQ(specs[2].options, (std::vector<std::string>{"Long", "Short"}));
  // The types are asked for as FEE, COMMISSIONS but come back in the standard order, where
  // Commissions stands before Fee.
  const auto ensure = standardColumnsOf({"FEE", "COMMISSIONS"});
  ASSERT_EQ(ensure.size(), 2u);
  EXPECT_EQ(ensure[0].displayName, "Commissions");
  EXPECT_EQ(ensure[1].displayName, "Fee");
}

// The clock in the file is taken over as UTC without a zone shift, so 9:30 pm becomes 21:30Z. An
// empty iso means the parser must refuse the text.
TEST_F(StockStatementImportTest, TimesOfTheFiles) {
  struct Time {
    const char* importer;
    const char* text;  // Sterling: date and time split at the first blank
    std::optional<std::string> iso;
  };
  // Numbers out of range carry over instead of failing: for Sterling, 13/1/2024 24:00:00 goes to 1
  // January 2025 and then, by hour 24, to 2 January. On the 12-hour clock 12 AM is hour 0 and 12
  // PM stays 12. The formats are strict about their parts: tc2000 takes no seconds and needs the
  // blank before AM or PM, while td needs seconds and the AM or PM mark but not the blank.
  // Two-digit years are accepted by Sterling alone and count from 2000, so 99 is 2099.
  const Time times[] = {
      {"tc2000", "3/5/2024 12:05 AM", "2024-03-05T00:05:00.000Z"},
      {"tc2000", "3/5/2024 12:05 PM", "2024-03-05T12:05:00.000Z"},
      {"tc2000", " 03/05/2024   9:30 pm ", "2024-03-05T21:30:00.000Z"},
      {"tc2000", "13/5/2024 9:30 AM", "2025-01-05T09:30:00.000Z"},  // month 13 rolls over
      {"tc2000", "3/5/2024 9:30PM", std::nullopt},
      {"tc2000", "3/5/2024 9:30:00 AM", std::nullopt},
      {"tc2000", "3/5/24 9:30 AM", std::nullopt},
      {"tc2000", "3/5/2024 9:30", std::nullopt},
      {"sterling", "3/5/24 9:30:01", "2024-03-05T09:30:01.000Z"},
      {"sterling", "03/05/2024 09:30:01", "2024-03-05T09:30:01.000Z"},
      {"sterling", "3/5/99 0:0:0", "2099-03-05T00:00:00.000Z"},
      {"sterling", "13/1/2024 24:00:00", "2025-01-02T00:00:00.000Z"},
      {"sterling", "3/5 9:30:01", std::nullopt},
      {"sterling", "3/5/24 9:30", std::nullopt},
      {"sterling", "3/5/24 9:30:01 PM", std::nullopt},
      {"td", "03/05/2024 01:02:03PM", "2024-03-05T13:02:03.000Z"},
      {"td", "03/05/2024 01:02:03 pm", "2024-03-05T13:02:03.000Z"},
      {"td", "03/05/2024 12:00:00 AM", "2024-03-05T00:00:00.000Z"},
      {"td", "13/05/2024 01:02:03 PM", "2025-01-05T13:02:03.000Z"},
      {"td", "03/05/2024 13:02", std::nullopt},
      {"td", "03/05/2024 13:02:03", std::nullopt},
      {"td", "03/05/24 01:02:03 PM", std::nullopt},
  };
  for (const Time& t : times) {
    SCOPED_TRACE(std::string(t.importer) + " " + t.text);
    std::optional<int64_t> ms;
    const std::string importer = t.importer;
    if (importer == "tc2000") {
      ms = Tc2000CsvImporter::parseDateTime(t.text);
    } else if (importer == "td") {
      ms = TdDirectCsvImporter::parseDateTimeUs(t.text);
    } else {
      const std::string text = t.text;
      // Only the first blank splits the text, so "3/5/24 9:30:01 PM" hands "9:30:01 PM" to the
      // time argument and the parser itself has to refuse the extra mark. Each Sterling row needs
      // a blank: without one, npos + 1 wraps to 0 and the whole text would be passed as both date
      // and time.
      const size_t blank = text.find(' ');
      ms = SterlingTraderTxtImporter::parseDateTime(text.substr(0, blank), text.substr(blank + 1));
    }
    // Comparing optionals covers both outcomes in one check: a refused text must equal nullopt,
    // and a parsed one must match to the millisecond. The explicit optional type is needed because
    // a string and nullopt have no common type in a conditional expression.
    EXPECT_EQ(ms ? std::optional<std::string>(isoUtcMs(*ms)) : std::nullopt, t.iso);
  }
  // A year above 99 stays as written.
  const auto old = SterlingTraderTxtImporter::parseDateTime("3/5/124", "0:00:00");
  // Stops the test before an empty optional is dereferenced.
  ASSERT_TRUE(old);
  EXPECT_EQ(utcFields(*old).year, 124);
}

TEST_F(StockStatementImportTest, DisplayLineInThePinnedZone) {
  // On 5 March New York is still on winter time, UTC-5, so the entry at 14:30Z must show as 09:30.
  // Without a pinned zone the expected line would depend on the machine running the test.
  setLocalZoneForTesting(findZone("America/New_York").zone);
  PairedTrade t;
  t.symbol = "AAPL";
  t.direction = "Long";
  t.quantity = 100;
  t.entryTime = 1'709'649'000'000;  // 2024-03-05T14:30:00Z
  // The exit time does not appear in the display line, which shows only the entry time.
  t.exitTime = t.entryTime + 60'000;
  t.avgEntryPrice = 1.5;
  // The whole price must print as 2 and the other as 1.5, with no padding zeros.
  t.avgExitPrice = 2;
  const std::string line = "03/05 09:30 \u00B7 AAPL \u00B7 Long \u00B7 100 \u00B7 1.5\u21922";
  EXPECT_EQ(standardDisplayLine(t), line);
  EXPECT_EQ(Tc2000CsvImporter::displayLine(t), line);
  EXPECT_EQ(SterlingTraderTxtImporter::displayLine(t), line);
  EXPECT_EQ(TdDirectCsvImporter::displayLine(t), line);
}

// The mark is the three bytes EF BB BF and is removed only at the very start, once. A second mark,
// one after other text, and a cut-off mark of two bytes all stay as they are.
TEST_F(StockStatementImportTest, StripBomRemovesOneMark) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {{bom + "a", "a"}, {bom + bom + "a", bom + "a"}, {"a" + bom, "a" + bom}, {"", ""}, {bom, ""},
                        {"\xEF\xBB", "\xEF\xBB"}};
  for (const Case& c : cases) EXPECT_EQ(std::string(stripBom(c.in)), c.out) << c.in;
}

TEST_F(StockStatementImportTest, IdsSharedWithinAFileAreMarkedPositional) {
  std::vector<Execution> ex(5);
  ex[0].externalId = "a";
  ex[1].externalId = "b";
  ex[2].externalId = "a";
  ex[3].externalId = "";  // empty ids are no ids
  ex[4].externalId = std::nullopt;
  ex[1].positionalId = false;
  // Works on the list in place and has to mark every holder of a repeated id, the first included:
  // both ex[0] and ex[2] carry "a", while the single "b" keeps its flag.
  markRepeatedExecutionIds(ex);
  EXPECT_TRUE(ex[0].positionalId);
  EXPECT_FALSE(ex[1].positionalId);
  EXPECT_TRUE(ex[2].positionalId);
  EXPECT_FALSE(ex[3].positionalId);
  EXPECT_FALSE(ex[4].positionalId);

  // Two Rithmic round trips sharing both order numbers but not their prices are two
  // trades; a later file with those numbers and another trade is imported too.
  const std::string section =
      "Completed Orders,\nStatus,Buy/Sell,Symbol,Avg Fill Price,Qty Filled,Update Time (EDT),Order Number,Commission\n";
  // Both round trips use orders 1 and 2, so they get the same external id. As the ids repeat in
  // the file they count as positional, and the fingerprint has to agree before a trade is a
  // duplicate. The prices 10 to 11 and 12 to 13 differ, so both are imported.
  const ImportResult r = RithmicCsvImporter(*db).run(
      section + "Filled,B,ES,10,1,2024-03-15 09:30:05,1,\nFilled,S,ES,11,1,2024-03-15 09:31:05,2,\n"
                "Filled,B,ES,12,1,2024-03-15 09:40:05,1,\nFilled,S,ES,13,1,2024-03-15 09:41:05,2,\n",
      {}, "s1", "u1");
  EXPECT_EQ(r.imported, 2);
  EXPECT_EQ(r.duplicates, 0);
  // The second trade still stores the shared id, built from its entry and exit executions; being
  // positional changes how the id is matched, not whether it is kept.
  EXPECT_EQ(stored().at(1).externalId, "rithmic:rithmic:1-rithmic:2");
  // A single use of the numbers in another file still matches them by id.
  const ImportResult once = RithmicCsvImporter(*db).run(
      section + "Filled,B,ES,20,1,2024-03-16 09:30:05,7,\nFilled,S,ES,21,1,2024-03-16 09:31:05,8,\n", {}, "s1", "u1");
  EXPECT_EQ(once.imported, 1);
  // Orders 7 and 8 return on another day at 30 and 31 instead of 20 and 21, so the duplicate found
  // here can come only from the id.
  const ImportResult renamed = RithmicCsvImporter(*db).run(
      section + "Filled,B,ES,30,1,2024-03-17 09:30:05,7,\nFilled,S,ES,31,1,2024-03-17 09:31:05,8,\n", {}, "s1", "u1");
  EXPECT_EQ(renamed.duplicates, 1);
}

}  // namespace
}  // namespace vp::import_tests
