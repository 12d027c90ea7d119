/*
 * Checks how statement files are taken apart: text into rows, rows into cells found by header
 * name, and cells into times and numbers, plus the commission table for Tradovate. The row reader
 * keeps cells as they are, and trimming happens later, when a cell is read through cellAt or a
 * header name is compared. Readers answer unusable text with no value, not with an exception. The
 * tests share no state, so their order does not matter.
 */
#include "services/import/statement/statement_csv.h"

#include <gtest/gtest.h>

#include "services/import/reading/csv_rows.h"
#include "services/import/tradovate_rates.h"

namespace vp {
namespace {

TEST(StatementCsv, ReadsEveryRowFromTheFirstLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> rows;
  };
  // A "sep=" line sets the delimiter and is not returned as a row. With semicolons as delimiter
  // "2,5" stays one cell. Quoted text keeps its inner commas and blanks, while a quote that is
  // never closed stays in the cell as a plain character.
  const Case cases[] = {
      {"empty", "", {}},
      {"header only", "a,b\n", {{"a", "b"}}},
      // A short first line is still the header: no preamble hunt.
      {"short first line", "x\na,b,c\n1,2,3\n", {{"x"}, {"a", "b", "c"}, {"1", "2", "3"}}},
      {"bom crlf quotes", "\xEF\xBB\xBF\"a\",\"b\"\r\n\"1,5\",\" 2 \"\r\n", {{"a", "b"}, {"1,5", " 2 "}}},
      {"sep line", "sep=;\na;b\n1;2\n", {{"a", "b"}, {"1", "2"}}},
      {"semicolons", "a;b;c\n1;2,5;3\n", {{"a", "b", "c"}, {"1", "2,5", "3"}}},
      {"blank rows dropped", "a,b\n,\n\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"cut mid-quote", "a,b\n1,\"open", {{"a", "b"}, {"1", "\"open"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CsvTable table = readCsvRows(c.text);
    // ASSERT, because the loop below indexes the table by the expected number of rows.
    ASSERT_EQ(table.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(table.rowVector(i), c.rows[i]);
  }
}

TEST(StatementCsv, HeaderTestAndCells) {
  // Only the first line counts. Its delimiter may be a semicolon, tab or comma, and names are
  // compared after trimming; further columns do no harm.
  EXPECT_TRUE(headerHasAll(" ID ; contractName \nx", {"Id", "ContractName"}));
  EXPECT_TRUE(headerHasAll("\xEF\xBB\xBFId\tContractName\tExtra", {"Id", "ContractName"}));
  EXPECT_FALSE(headerHasAll("Id,Contract", {"Id", "ContractName"}));
  EXPECT_FALSE(headerHasAll("", {"Id"}));
  EXPECT_FALSE(headerHasAll("\n\n", {"Id"}));
  // The length is given because the text starts with a zero byte: built from the bare literal, the
  // string would end there and merely repeat the empty case.
  EXPECT_FALSE(headerHasAll(std::string("\0\x01\x02garbage", 10), {"Id"}));

  const CsvTable table = readCsvRows("Name, name ,Other\n a ,b\n");
  const StatementHeader header(table.row(0));
  // The first of two equal names wins here, whereas HeaderPositions for the HTML statements keeps
  // the last.
  EXPECT_EQ(header.indexOf("NAME"), 0);  // the first occurrence
  EXPECT_EQ(header.indexOf("missing"), -1);
  EXPECT_EQ(cellAt(table.row(1), 0), "a");
  EXPECT_EQ(cellAt(table.row(1), 2), "");  // beyond a short row
  // -1 is what indexOf gives for a missing column, so its result can go straight into cellAt and
  // reads as empty.
  EXPECT_EQ(cellAt(table.row(1), -1), "");
  // Beyond ordinary blanks, the no-break space (C2 A0) and the byte order mark (EF BB BF) are
  // trimmed as well.
  EXPECT_EQ(trimCell("\xC2\xA0 x\xEF\xBB\xBF "), "x");
}

TEST(StatementCsv, SlashDateTimeAndNumbers) {
  struct Case {
    const char* text;
    std::optional<DateTimeFields> fields;
  };
  // Only the shape is checked, not the calendar: month 13 and hour 25 are accepted as they stand.
  // The year needs four digits and the seconds must be present.
  const Case cases[] = {
      {"1/5/2024 9:30:00", DateTimeFields{2024, 1, 5, 9, 30, 0}},
      {" 12/31/2024  23:59:59 ", DateTimeFields{2024, 12, 31, 23, 59, 59}},
      {"12/31/2024 25:00:00", DateTimeFields{2024, 12, 31, 25, 0, 0}},
      {"13/1/2024 10:00:00", DateTimeFields{2024, 13, 1, 10, 0, 0}},
      {"1/5/2024 9:30:00 AM", std::nullopt},
      {"1-5-2024 9:30:00", std::nullopt},
      {"1/5/2024 9:30:00.5", std::nullopt},
      {"1/5/24 9:30:00", std::nullopt},
      {"1/5/2024T9:30:00", std::nullopt},
      {"1/5/2024 9:30", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSlashDateTime(c.text), c.fields) << c.text;
  // Past their range the fields carry over.
  EXPECT_EQ(isoUtcMs(epochMsFromUtcFields(*parseSlashDateTime("12/31/2024 25:00:00"))), "2025-01-01T01:00:00.000Z");
  // Month 13 of 2024 is read as January 2025.
  EXPECT_EQ(isoUtcMs(epochMsFromUtcFields(*parseSlashDateTime("13/1/2024 10:00:00"))), "2025-01-01T10:00:00.000Z");

  // A sign and an exponent are accepted, but thousands separators, currency signs and brackets for
  // negatives are not. The whole text has to be a number, so "12abc" does not count as 12.
  const std::pair<const char*, std::optional<double>> numbers[] = {
      {"4512.25", 4512.25}, {" -1.5 ", -1.5}, {"+2", 2.0},          {"1e3", 1000.0}, {"1,234.50", std::nullopt},
      {"$12.50", std::nullopt}, {"(5)", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"12abc", std::nullopt}, {"=1+1", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [text, value] : numbers) EXPECT_EQ(parseStatementNumber(text), value) << text;
}

TEST(TradovateRates, TableAndPlans) {
  // Pins the number of roots, so an entry dropped or added by accident shows up even if no case
  // below names it.
  EXPECT_EQ(kTradovateRates().size(), 108u);
  struct Case {
    const char* root;
    TradovatePlan plan;
    std::optional<double> rate;
  };
  // Roots match exactly, including case, so a full contract such as "ESZ4" has to be cut down to
  // "ES" before the lookup. The skip plan gives no rate even for a known root, which differs from
  // a rate of 0.
  const Case cases[] = {
      {"ES", TradovatePlan::free, 2.88},      {"ES", TradovatePlan::monthly, 2.58},
      {"ES", TradovatePlan::lifetime, 2.18},  {"ES", TradovatePlan::skip, std::nullopt},
      {"SPK", TradovatePlan::free, 0.37},     {"SPK", TradovatePlan::lifetime, 0.37},
      {"LBS", TradovatePlan::monthly, 3.30},  {"6E", TradovatePlan::free, 3.10},
      {"MJY", TradovatePlan::lifetime, 0.54}, {"10Y", TradovatePlan::monthly, 0.80},
      {"ESZ4", TradovatePlan::free, std::nullopt}, {"es", TradovatePlan::free, std::nullopt},
      {"", TradovatePlan::monthly, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rateFor(c.root, c.plan), c.rate) << c.root;
}

}  // namespace
}  // namespace vp
