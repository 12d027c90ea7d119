// What the stock and options importers make of files written by other programs, of
// damaged and foreign files, and (those that keep fees beside the executions) of two
// files imported one after another.
#include <functional>

#include "domain/models/bad_state_error.h"
#include "services/import/importers/etrade_power_csv_importer.h"
#include "services/import/importers/moomoo_csv_importer.h"
#include "services/import/importers/questrade_csv_importer.h"
#include "services/import/importers/silexx_csv_importer.h"
#include "services/import/importers/tastytrade_csv_importer.h"
#include "services/import/importers/tefs_evolution_csv_importer.h"
#include "services/import/importers/thinkorswim_csv_importer.h"
#include "services/import/importers/tradezero_csv_importer.h"
#include "services/import/reading/import_file_decoder.h"
#include "statement_import_fixture.h"
#include "support/line_ends.h"

namespace vp::import_tests {
namespace {

using RunFn = std::function<ImportResult(db::AppDatabase&, const std::string&, const std::string& sheetId)>;

// Wraps an importer class in a plain function type, so that unrelated classes fit into one table.
// The importer is created inside the call and dropped after it, so nothing kept in the object can
// reach a later run.
template <typename Importer>
RunFn runnerOf() {
  return [](db::AppDatabase& db, const std::string& c, const std::string& s) {
    return Importer(db).run(c, {}, s, "u1");
  };
}

// One importer's entry in the table that every test below walks through. A new importer is covered
// by all of them once it has an entry here, but its texts must keep to the rules given at the
// fields.
struct Case {
  const char* name;
  const char* fixture;
  const char* rewrite;  // every field quoted, a byte-order mark, CR LF
  RunFn run;
  std::function<bool(std::string_view)> validate;
  // Ends with a newline, so that rows can be appended as they are. It may also hold a title line
  // that the importer needs to find its section.
  std::string header;  // enough to read rows
  // Has to be a complete line that opens and never closes, because tests repeat it and expect no
  // trade. Where the format has a reference or order id, it is left blank, so that repeated rows
  // do not share one.
  std::string buyRow;  // opens a position
  // One round trip without fees, over the same row ids or references as the fixture's
  // first trade; empty for the importers whose amounts travel with the executions.
  std::string feeless;
  bool semicolonVariant = true;  // false: the file is semicolon-separated already
};

const std::vector<Case>& cases() {
  // Built on the first call and then shared by all tests, which is why callers get it by const
  // reference.
  static const std::vector<Case> list = {
      {"thinkorswim", "thinkorswim_account_statement.csv", "thinkorswim_account_statement_quote_all.csv",
       runnerOf<ThinkorSwimCsvImporter>(), ThinkorSwimCsvImporter::validate,
       "Cash Balance\nDATE,TIME,TYPE,REF #,DESCRIPTION,Misc Fees,Commissions & Fees,AMOUNT\n",
       "1/5/24,09:30:00,TRD,,BOT +100 XYZ @ 12.50,-0.01,-0.65,-1250\n",
       "Cash Balance\nDATE,TIME,TYPE,REF #,DESCRIPTION,AMOUNT\n"
       "1/5/24,09:30:00,TRD,1001,BOT +100 XYZ @ 12.50,-1250\n1/5/24,10:00:00,TRD,1002,SOLD -100 XYZ @ 13.00,1300\n"},
      {"silexx", "silexx_trades.csv", "silexx_trades_quote_all.csv", runnerOf<SilexxCsvImporter>(),
       SilexxCsvImporter::validate, "Trade Date,Market Symbol,Buy/Sell,QTY,Price,Comm,Reg Fee\n",
       "3/7/2024 9:31:05,AAPL,B,100,10,-1.00,0.02\n",
       "Trade Date,Market Symbol,Buy/Sell,QTY,Price\n3/7/2024 9:31:05,AAPL,B,100,170\n"
       "3/7/2024 9:40:00,AAPL,S,100,170.5\n"},
      {"tastytrade", "tastytrade_transactions.csv", "tastytrade_transactions_quote_all.csv",
       runnerOf<TastytradeCsvImporter>(), TastytradeCsvImporter::validate,
       "Date,Type,Action,Symbol,Quantity,Average Price,Commissions,Fees,Order #\n",
       "2024-01-15T14:30:00Z,Trade,BUY_TO_OPEN,SPY,1,-123.00,-1,-0.14,\n",
       "Date,Type,Action,Symbol,Quantity,Average Price,Multiplier,Order #\n"
       "2024-01-15T14:30:00-0500,Trade,BUY_TO_OPEN,SPY   240119C00470000,1,-235.00,100,1001\n"
       "2024-01-15T15:00:00-0500,Trade,SELL_TO_CLOSE,SPY   240119C00470000,1,285.00,100,1002\n"},
      {"tradezero", "tradezero_trades.csv", "tradezero_trades_quote_all.csv", runnerOf<TradeZeroCsvImporter>(),
       TradeZeroCsvImporter::validate, "T/D,Side,Symbol,Qty,Price,Exec Time,Comm,SEC\n",
       "5/3/24,B,AAPL,100,10,9:30:05,1,0.01\n",
       "T/D,Side,Symbol,Qty,Price,Exec Time,Comm\n5/3/24,B,AAPL,100,180,9:30:05,0\n5/3/24,S,AAPL,100,181,9:45:00,0\n"},
      {"tefs", "tefs_orders_history.csv", "tefs_orders_history_quote_all.csv", runnerOf<TefsEvolutionCsvImporter>(),
       TefsEvolutionCsvImporter::validate, "Date/Time;Symbol;Side;Quantity;Price;Execution fee;Net P/L\n",
       "05/03/2024 14:30:00;SAP;Buy;10;100,50;1,00;\n", "", false},
      {"moomoo", "moomoo_filled_history.csv", "moomoo_filled_history_quote_all.csv", runnerOf<MoomooCsvImporter>(),
       MoomooCsvImporter::validate, "Side,Symbol,Status,Fill Qty,Fill Price,Fill Time,OCC Fees\n",
       "Buy,AAPL,Filled,100,185.00,\"Jan 5, 2024 09:30:15 ET\",0.02\n", ""},
      {"questrade", "questrade_orders.csv", "questrade_orders_quote_all.csv", runnerOf<QuestradeCsvImporter>(),
       QuestradeCsvImporter::validate, "Symbol,Status,Action,Fill qty,Fill price,Time placed,Total fees,Order ID\n",
       "AAPL,Executed,BTO,100,185.00,15 Jan 2024 09:30:15 AM,-4.95,\n", ""},
      {"etrade", "etrade_power_orders.csv", "etrade_power_orders_quote_all.csv", runnerOf<EtradePowerCsvImporter>(),
       EtradePowerCsvImporter::validate, "Orders\nSymbol,Status,Fill,Description,Time,ID\n",
       "AAPL,Filled,100 @ 170.00,Buy 100 AAPL,\"03/01/2024, 09:30:00 AM\",\n", ""},
  };
  return list;
}

using vp::test::withCrLineEnds;

// Turns a comma-separated text into a semicolon-separated one and leaves commas inside quotes
// alone: "1,000",b becomes "1,000";b. A doubled quote inside a field flips the flag twice and so
// changes nothing. Semicolons already outside quotes would become separators too, so the text must
// not contain any there.
std::string withSemicolons(const std::string& text) {
  std::string out = text;
  bool quoted = false;
  for (char& c : out) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ',') c = ';';
  }
  return out;
}

class StockStatementInputsTest : public StatementImportTest {
 protected:
  // Gives one line of text per trade, so that two sheets can be compared with a single check.
  // Trades come in insertion order and cells sorted by type, which makes equal imports give equal
  // lines. The trade's own id and its fingerprint are left out.
  std::vector<std::string> summary(const std::string& sheet) {
    std::vector<std::string> out;
    for (const auto& t : stored(sheet)) {
      std::string line = t.externalId.value_or("-") + " " + std::to_string(t.fills);
      for (const auto& [type, value] : t.cells) line += " " + type + "=" + value;
      out.push_back(line);
    }
    return out;
  }
  // Returns the message of the failure, or an empty text when the run succeeded. Tests therefore
  // compare with "" to demand success and search for a phrase to demand a certain failure.
  std::string errorOf(const Case& c, const std::string& content, const std::string& sheet) {
    try {
      c.run(*db, content, sheet);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Rows marked as deleted count as well, since the query does not filter them. The -1 keeps a
  // query without an answer from passing as zero trades.
  int64_t tradesIn(const std::string& sheet) {
    return conn().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ?", sheet).value_or(-1);
  }
};

TEST_F(StockStatementInputsTest, OtherWritersLineEndsAndDelimitersGiveTheSameTrades) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string content = readStatementFixture(c.fixture);
    const std::string base = std::string("base ") + c.name;
    makeSheet(base);
    c.run(*db, content, base);
    // Two empty summaries would be equal, so without this check the comparisons below could pass
    // with nothing imported.
    ASSERT_FALSE(summary(base).empty());
    // The order matters: index 2 is the semicolon text, and the exception below goes by that
    // index. A file that uses semicolons already is simply imported once more unchanged.
    const std::string variants[] = {readStatementFixture(c.rewrite), withCrLineEnds(content),
                                    c.semicolonVariant ? withSemicolons(content) : content};
    int k = 0;
    for (const std::string& text : variants) {
      SCOPED_TRACE(k);
      const std::string sheet = std::string(c.name) + " variant " + std::to_string(k);
      makeSheet(sheet);
      // The increment stands first in the condition, so it happens for every variant and every
      // importer. Placed after the &&, it would be skipped whenever the left side failed. The
      // trace and the sheet name above have already used the old value.
      if (k++ == 2 && std::string(c.name) == "thinkorswim") {
        // Section titles are told by their trailing commas: a semicolon statement has none,
        // so its Cash Balance is not found; its one-fill Account Trade History is, and
        // closes nothing.
        EXPECT_TRUE(c.validate(text));
        EXPECT_NE(errorOf(c, text, sheet).find("No closed trades found"), std::string::npos);
        EXPECT_EQ(tradesIn(sheet), 0);
        continue;
      }
      EXPECT_TRUE(c.validate(text));
      EXPECT_EQ(errorOf(c, text, sheet), "");
      // Ids are part of the summary, so a variant must also number its rows as the original does.
      EXPECT_EQ(summary(sheet), summary(base));
    }
  }
}

TEST_F(StockStatementInputsTest, BrokenAndForeignFilesFailClearlyOrLoseOnlyTheirTail) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    int k = 0;
    // Each attempt gets a new sheet, numbered by the captured k, so the trade counts below belong
    // to one attempt alone.
    auto sheetFor = [&] {
      const std::string s = std::string(c.name) + " " + std::to_string(k++);
      makeSheet(s);
      return s;
    };
    // From no content at all to a readable file that only opens positions. The binary text needs
    // its explicit length: built from the bare literal, the string would end at its leading NUL
    // and be empty like the first entry.
    const std::string foreign[] = {
        "",
        std::string("\x00\x01\x02\xFF\xFE binary \x00\n\x89PNG\r\n\x1A\n", 24),
        std::string(c.header.size(), '\0'),
        c.header,
        c.header + c.buyRow + c.buyRow,
    };
    for (const std::string& text : foreign) {
      const std::string sheet = sheetFor();
      EXPECT_NE(errorOf(c, text, sheet).find("No closed trades found"), std::string::npos) << text;
      EXPECT_EQ(tradesIn(sheet), 0);
    }
    // Only the empty and the binary text are put to validate. A header without trades can be a
    // valid file, as a Silexx header is, so the others are judged by their import alone.
    EXPECT_FALSE(c.validate(foreign[0]));
    EXPECT_FALSE(c.validate(foreign[1]));

    for (const std::string& text : {readStatementFixture(c.fixture), readStatementFixture(c.rewrite)}) {
      // Cuts may fall inside a row, a number or a quoted field. The last one removes just seven
      // bytes, so it damages only the end of the file.
      for (size_t cut : {text.size() / 3, text.size() / 2, text.size() - 7}) {
        const std::string sheet = sheetFor();
        // Declared outside the try so that it can still be read after a failure. A run that threw
        // must then have stored no more trades than an untouched result reports.
        ImportResult r;
        try {
          r = c.run(*db, text.substr(0, cut), sheet);
        } catch (const BadStateError& e) {
          EXPECT_NE(std::string(e.what()).find("No closed trades found"), std::string::npos) << e.what();
        }
        EXPECT_EQ(tradesIn(sheet), r.imported);
        // Looks for trades with fewer than two fills: a cut file may lose whole trades, but may
        // not leave one without its opening or closing side.
        EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ? AND "
                                  "(SELECT COUNT(*) FROM trade_fills f WHERE f.trade_id = trades.id) < 2",
                                  sheet).value_or(-1),
                  0);
      }
    }

    // Latin-1 bytes through the decoder, and NUL bytes in a row of their own.
    const std::string content = readStatementFixture(c.fixture);
    const std::string base = sheetFor(), latin = sheetFor(), nul = sheetFor();
    c.run(*db, content, base);
    // The byte C9 followed by a plain t is not valid UTF-8, so the decoder has to treat the text
    // as another encoding. The extra line comes last and leaves the numbers of the real rows
    // alone.
    EXPECT_EQ(errorOf(c, decodeImportFile(content + "\xC9t\xE9\n"), latin), "");
    EXPECT_EQ(summary(latin), summary(base));
    // This text skips the decoder, so the importer itself meets the NUL bytes and must pass over
    // their line.
    EXPECT_EQ(errorOf(c, content + std::string("\0\0\0", 3) + "\n", nul), "");
    EXPECT_EQ(summary(nul), summary(base));
  }
}

TEST_F(StockStatementInputsTest, AFiftyMegabyteFileOfOpeningsWritesNoTrade) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Whole rows are added until the text reaches 52,428,800 bytes, so it never ends inside a row.
    // A Silexx row has 42 bytes, which makes about 1.25 million openings. Reserving first avoids
    // growing the buffer again and again.
    std::string big = c.header;
    big.reserve(50u << 20);
    while (big.size() < (50u << 20)) big += c.buyRow;
    const std::string sheet = std::string("big ") + c.name;
    makeSheet(sheet);
    EXPECT_NE(errorOf(c, big, sheet).find("No closed trades found"), std::string::npos);
    EXPECT_EQ(tradesIn(sheet), 0);
  }
}

TEST_F(StockStatementInputsTest, ALaterImportSeesOnlyItsOwnAmounts) {
  for (const Case& c : cases()) {
    // Importers without such a text carry their amounts on the executions and are left out.
    if (c.feeless.empty()) continue;
    SCOPED_TRACE(c.name);
    const std::string first = std::string("first ") + c.name, later = std::string("later ") + c.name;
    makeSheet(first);
    makeSheet(later);
    // Must run first: it puts real fees under the same ids that the second file uses. In the
    // Silexx case the ids are silexx:row2 and silexx:row3, so a commission left over from this run
    // would show up in the later trade.
    c.run(*db, readStatementFixture(c.fixture), first);
    const ImportResult r = c.run(*db, c.feeless, later);
    // Without a stored trade the loop below would check nothing and still pass.
    ASSERT_GE(r.imported, 1);
    for (const auto& t : stored(later)) {
      // TradeZero writes its zeros; the others write no cell for nothing.
      const std::optional<std::string> none = std::string(c.name) == "tradezero" ? std::optional<std::string>("0")
                                                                                 : std::nullopt;
      EXPECT_EQ(storedCell(t, "COMMISSIONS"), none);
      EXPECT_EQ(storedCell(t, "FEE"), none);
    }
  }
}

}  // namespace
}  // namespace vp::import_tests
