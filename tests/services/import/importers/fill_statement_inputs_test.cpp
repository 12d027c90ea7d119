// What the fill-statement importers make of files that other programs wrote differently,
// of damaged files and of files that are not statements at all: the same trades, or a
// clear error with nothing of a trade written.
#include <functional>

#include "domain/models/bad_state_error.h"
#include "services/import/importers/motivewave_csv_importer.h"
#include "services/import/importers/quantower_csv_importer.h"
#include "services/import/importers/rithmic_csv_importer.h"
#include "services/import/importers/sierra_chart_txt_importer.h"
#include "services/import/importers/sterling_trader_txt_importer.h"
#include "services/import/importers/tc2000_csv_importer.h"
#include "services/import/importers/td_direct_csv_importer.h"
#include "services/import/importers/tickblaze_csv_importer.h"
#include "services/import/reading/import_file_decoder.h"
#include "statement_import_fixture.h"
#include "support/line_ends.h"

namespace vp::import_tests {
namespace {

using RunFn = std::function<ImportResult(db::AppDatabase&, const std::string&, const std::string& sheetId)>;

// One importer with the inputs that suit it. Every test here walks the whole list, so a new entry
// is put through all of them.
struct Importer {
  // Has to be unique, since the tests build their sheet IDs from it. One test also picks out
  // "rithmic" by this text, so renaming that entry changes which branch it takes.
  const char* name;
  const char* fixture;
  const char* rewrite;  // the fixture as another program writes it (quoted cells)
  char delimiter;
  // The importers are separate classes, so each is wrapped in a function of one type. The importer
  // is built inside the call and keeps nothing from one run to the next.
  RunFn run;
  std::function<bool(std::string_view)> validate;
  std::string header;   // enough to read rows
  std::string buyRow;   // a row that opens a position, to build one-sided files
  // validate reads the first line split at commas only, so other delimiters fail it
  // (the run still reads them).
  bool commaOnlyValidate = false;
};

const std::vector<Importer>& importers() {
  // Built on the first call and shared by reference from then on.
  static const std::vector<Importer> list = {
      {"sierra chart", "sierra_trade_activity.txt", "sierra_trade_activity_excel_tab.txt", '\t',
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return SierraChartTxtImporter(db).run(c, {}, s, "u1");
       },
       SierraChartTxtImporter::validate,
       "ActivityType\tDateTime\tSymbol\tBuySell\tFillPrice\tFilledQuantity\tInternalOrderID\n",
       "Fills\t2024-03-05 14:30:00\tESZ4\tBuy\t5120\t1\t\n"},
      {"rithmic", "rithmic_order_history.csv", "rithmic_order_history_quote_all.csv", ',',
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return RithmicCsvImporter(db).run(c, {}, s, "u1");
       },
       RithmicCsvImporter::validate,
       "Completed Orders\nStatus,Buy/Sell,Symbol,Avg Fill Price,Qty Filled,Update Time (EDT),Order Number\n",
       "Filled,B,ESZ4,5120,1,2024-03-15 09:30:05,\n"},
      {"quantower", "quantower_trades.csv", "quantower_trades_bom_crlf.csv", ',',
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return QuantowerCsvImporter(db).run(c, {}, s, "u1");
       },
       QuantowerCsvImporter::validate, "Date/Time,Symbol,Side,Quantity,Price,Fee,Trade ID\n",
       "3/15/2024 9:30:05 AM,ESZ4,Buy,1,5120,0,\n"},
      {"motivewave", "motivewave_trades.csv", "motivewave_trades_quote_all.csv", ',',
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return MotiveWaveCsvImporter(db).run(c, {}, s, "u1");
       },
       MotiveWaveCsvImporter::validate, "Ticket,Symbol,Exchange,Time,Action,Quantity,Price,Commission\n",
       ",ESZ4,CME,3/15/2024 9:30:05,BOT,1,5120,0\n"},
      {"tickblaze", "tickblaze_filled_orders.csv", "tickblaze_filled_orders_quote_all.csv", ',',
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return TickblazeCsvImporter(db).run(c, {}, s, "u1");
       },
       TickblazeCsvImporter::validate, "Symbol,Action Type,Qty. Filled,Price,Update Date/Time (E),Commission\n",
       "ESZ4,Buy,1,5120,3/15/2024 14:30:05,0\n"},
      {"tc2000", "tc2000_trade_history.csv", "tc2000_trade_history_quote_all.csv", ',',
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return Tc2000CsvImporter(db).run(c, {}, s, "u1");
       },
       Tc2000CsvImporter::validate, "Sym,Time,Bot/Sld,Price,Quantity,Commision\n",
       "AAPL,3/5/2024 9:30 AM,Bot,10,100,1\n"},
      {"sterling", "sterling_fills.txt", "sterling_fills_quote_all.txt", ',',
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return SterlingTraderTxtImporter(db).run(c, {}, s, "u1");
       },
       SterlingTraderTxtImporter::validate, "", "03/05/2024,09:30:01,AAPL,100,187.25,BOT\n"},
      {"td direct", "td_direct_dashboard.csv", "td_direct_dashboard_minimal.csv", ',',
       [](db::AppDatabase& db, const std::string& c, const std::string& s) {
         return TdDirectCsvImporter(db).run(c, {}, s, "u1");
       },
       TdDirectCsvImporter::validate, "Ticker,C,Action,Qty,Avg Fill Price,Status,Order Date\n",
       "AAPL,US,Buy,100,1.5,Filled,03/05/2024 09:30:00 AM\n", true},
  };
  return list;
}

using vp::test::withCrLineEnds;

// The delimiter outside quotes replaced.
std::string withDelimiter(const std::string& text, char from, char to) {
  std::string out = text;
  bool quoted = false;
  for (char& c : out) {
    // The state flips before the test, so a doubled quote inside a cell flips it twice and leaves
    // it quoted. With ',' to ';' the line a,"1,000",b becomes a;"1,000";b and the amount stays
    // whole.
    if (c == '"') quoted = !quoted;
    if (!quoted && c == from) c = to;
  }
  return out;
}

class FillStatementInputsTest : public StatementImportTest {
 protected:
  // The stored trades of a sheet as comparable lines.
  std::vector<std::string> summary(const std::string& sheet) {
    std::vector<std::string> out;
    for (const auto& t : stored(sheet)) {
      // Holds the external ID (or "-"), the number of fills and every cell, but not the sheet, so
      // that the same trades on two sheets give equal lines.
      std::string line = t.externalId.value_or("-") + " " + std::to_string(t.fills);
      for (const auto& [type, value] : t.cells) line += " " + type + "=" + value;
      out.push_back(line);
    }
    return out;
  }
  // The run's error text, "" when it returned.
  std::string errorOf(const Importer& c, const std::string& content, const std::string& sheet) {
    try {
      c.run(*db, content, sheet);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  int64_t tradesIn(const std::string& sheet) {
    // Counts rows in the table itself. The -1 for a query without a result can match no expected
    // count, so it can't pass for an empty sheet.
    return conn().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ?", sheet).value_or(-1);
  }
};

TEST_F(FillStatementInputsTest, LineEndsAndDelimitersOfOtherWritersGiveTheSameTrades) {
  for (const Importer& c : importers()) {
    SCOPED_TRACE(c.name);
    const std::string content = readStatementFixture(c.fixture);
    const std::string base = std::string("base ") + c.name, cr = std::string("cr ") + c.name,
                      semi = std::string("semicolon ") + c.name;
    // One sheet per variant: on a shared sheet the second run would find the first one's trades
    // and hold its own back as duplicates.
    for (const auto& s : {base, cr, semi}) makeSheet(s);
    c.run(*db, content, base);
    // Without this, two empty summaries would be equal and the comparisons below would prove
    // nothing.
    ASSERT_FALSE(summary(base).empty());

    const std::string crText = withCrLineEnds(content);
    EXPECT_TRUE(c.validate(crText));
    EXPECT_EQ(errorOf(c, crText, cr), "");
    EXPECT_EQ(summary(cr), summary(base));

    // Only the delimiter changes, so the run has to find out from the text itself which one is in
    // use.
    const std::string semiText = withDelimiter(content, c.delimiter, ';');
    if (c.commaOnlyValidate) {
      EXPECT_FALSE(c.validate(semiText));
      EXPECT_EQ(errorOf(c, semiText, semi), "");
      EXPECT_EQ(summary(semi), summary(base));
    } else if (std::string(c.name) == "rithmic") {
      // Its section titles are found by their trailing commas: a semicolon report has none.
      EXPECT_FALSE(c.validate(semiText));
      // The run and validate agree here: a report whose sections can't be found yields no trades,
      // and the error comes before any trade is written.
      EXPECT_NE(errorOf(c, semiText, semi).find("No closed trades found"), std::string::npos);
      EXPECT_EQ(tradesIn(semi), 0);
    } else {
      EXPECT_TRUE(c.validate(semiText));
      EXPECT_EQ(errorOf(c, semiText, semi), "");
      EXPECT_EQ(summary(semi), summary(base));
    }
  }
}

TEST_F(FillStatementInputsTest, BrokenAndForeignFilesFailClearlyOrLoseOnlyTheirTail) {
  for (const Importer& c : importers()) {
    SCOPED_TRACE(c.name);
    const std::string content = readStatementFixture(c.fixture);
    int k = 0;
    // Gives every input a new sheet, "tc2000 0", then "tc2000 1" and so on, so the counts below
    // see only the trades of that one input.
    auto sheetFor = [&] {
      const std::string s = std::string(c.name) + " " + std::to_string(k++);
      makeSheet(s);
      return s;
    };
    // Not a statement: the no-trades error, nothing written, validate false.
    const std::string foreign[] = {
        "",
        std::string("\x00\x01\x02\xFF\xFE binary \x00\n\x89PNG\r\n\x1A\n", 24),
        std::string(c.header.size(), '\0'),
        c.header,
        c.header + c.buyRow + c.buyRow,  // one side only
    };
    // The binary texts are built with explicit lengths, which keeps their NUL bytes. The last text
    // gets as far as reading fills, but two equal buys only enlarge the open position and nothing
    // closes it.
    for (const std::string& text : foreign) {
      const std::string sheet = sheetFor();
      EXPECT_NE(errorOf(c, text, sheet).find("No closed trades found"), std::string::npos) << text;
      EXPECT_EQ(tradesIn(sheet), 0);
    }
    // Only the first two texts are put to validate; what it says of those made from the header is
    // left open here.
    EXPECT_FALSE(c.validate(foreign[0]));
    EXPECT_FALSE(c.validate(foreign[1]));

    // Cut anywhere, mid-row or mid-quote: the whole trades before the cut, or the error;
    // never a trade without its fills.
    const std::string quoted = readStatementFixture(c.rewrite);
    for (const std::string* text : {&content, &quoted}) {
      // A text of 900 bytes is cut at 300, 450 and 893. The last cut takes only the end of the
      // file, so most of its trades should be complete by then.
      for (size_t cut : {text->size() / 3, text->size() / 2, text->size() - 7}) {
        const std::string sheet = sheetFor();
        // Declared outside the try: when the run throws, imported keeps its initial value and the
        // count below then demands that no trade was written.
        ImportResult r;
        try {
          r = c.run(*db, text->substr(0, cut), sheet);
        } catch (const BadStateError& e) {
          EXPECT_NE(std::string(e.what()).find("No closed trades found"), std::string::npos) << e.what();
        }
        EXPECT_EQ(tradesIn(sheet), r.imported);
        // A closed trade needs at least an opening and a closing fill, so one with fewer than two
        // was stored incomplete.
        EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ? AND "
                                  "(SELECT COUNT(*) FROM trade_fills f WHERE f.trade_id = trades.id) < 2",
                                  sheet).value_or(-1),
                  0);
      }
    }
  }
}

TEST_F(FillStatementInputsTest, Latin1AndNulBytes) {
  for (const Importer& c : importers()) {
    SCOPED_TRACE(c.name);
    std::string content = readStatementFixture(c.fixture);
    // Latin-1 bytes decode to text first, as the handler reads every file.
    const std::string latin = content + "\xC9t\xE9\n";
    const std::string decoded = decodeImportFile(latin);
    const std::string a = std::string("latin ") + c.name, b = std::string("nul ") + c.name,
                      base = std::string("base ") + c.name;
    for (const auto& s : {a, b, base}) makeSheet(s);
    c.run(*db, content, base);
    EXPECT_EQ(errorOf(c, decoded, a), "");
    EXPECT_EQ(summary(a), summary(base));
    // A NUL inside a row is part of its cell: that row fails its tests, the rest read.
    const std::string withNul = content + std::string("\0\0\0", 3) + "\n";
    EXPECT_EQ(errorOf(c, withNul, b), "");
    EXPECT_EQ(summary(b), summary(base));
  }
}

TEST_F(FillStatementInputsTest, AFiftyMegabyteFileOfOpeningsFailsWholeAndWritesNoTrade) {
  for (const Importer& c : importers()) {
    SCOPED_TRACE(c.name);
    std::string big = c.header;
    // 50u << 20 is 52,428,800 bytes, reserved at once so that the string isn't copied again and
    // again while it grows. At 40 bytes a row that makes about 1.3 million fills.
    big.reserve(50u << 20);
    while (big.size() < (50u << 20)) big += c.buyRow;
    const std::string sheet = std::string("big ") + c.name;
    makeSheet(sheet);
    // Every row opens in the same direction, so the position grows to the end of the file and
    // never closes. The outcome is known only after all rows are read, and it has to be the
    // ordinary no-trades error.
    EXPECT_NE(errorOf(c, big, sheet).find("No closed trades found"), std::string::npos);
    EXPECT_EQ(tradesIn(sheet), 0);
  }
}

}  // namespace
}  // namespace vp::import_tests
