#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "domain/utils/unicode.h"
#include "services/import/reading/content_parser.h"
#include "services/import/reading/csv_reader.h"
#include "services/import/reading/import_file_decoder.h"
#include "services/import/reading/multi_section_csv.h"

namespace vp {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/import/reading/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const std::string kUtf8Text = "Date,Symbol,Note\n2024-03-07,AAPL,Caf\xC3\xA9\n";

TEST(DecodeImportFile, FixturesDecodeByTheirEncoding) {
  EXPECT_EQ(decodeImportFile(fixture("utf8.csv")), kUtf8Text);
  EXPECT_EQ(decodeImportFile(fixture("utf8_bom.csv")), "\xEF\xBB\xBF" + kUtf8Text);  // mark kept
  EXPECT_EQ(decodeImportFile(fixture("utf16le_bom.csv")), kUtf8Text);
  EXPECT_EQ(decodeImportFile(fixture("windows1252.csv")), kUtf8Text);  // 0xE9 read as Latin-1
  EXPECT_EQ(decodeImportFile(fixture("utf16be_bom.csv")), kUtf8Text);
  // Windows-1252's own letters in 0x80-0x9F: euro sign, curly quotes, en dash.
  EXPECT_EQ(decodeImportFile("\x80 5 \x93ok\x94 \x96"), "\xE2\x82\xAC 5 \xE2\x80\x9Cok\xE2\x80\x9D \xE2\x80\x93");
}

TEST(DecodeImportFile, BrokenInputNeverFails) {
  EXPECT_EQ(decodeImportFile(""), "");
  EXPECT_EQ(decodeImportFile("\xFF\xFE"), "");                         // only the mark
  EXPECT_EQ(decodeImportFile(std::string("\xFF\xFE" "A\0B\0C", 7)), "AB");  // odd last byte dropped
  EXPECT_EQ(decodeImportFile("caf\xC3(x"), "caf\xC3\x83(x");            // malformed UTF-8: Latin-1
  EXPECT_EQ(decodeImportFile("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");  // encoded surrogate: single bytes
  // A lone UTF-16 surrogate has no UTF-8 form.
  EXPECT_EQ(decodeImportFile(std::string("\xFF\xFE\x00\xD8" "A\0", 6)), "\xEF\xBF\xBD" "A");
  // FF FE followed by text without zero bytes is not UTF-16.
  EXPECT_EQ(decodeImportFile("\xFF\xFE" "abcdefgh"), "\xC3\xBF\xC3\xBE" "abcdefgh");
}

TEST(ParseContent, FindsHeaderBelowPreambleAndKeepsAllRows) {
  ImportPreview p = parseContent(decodeImportFile(fixture("preamble.csv")));
  EXPECT_EQ(p.headerRowIndex, 3u);
  ASSERT_EQ(p.headers.size(), 12u);
  EXPECT_EQ(p.headers[0], "Date");
  EXPECT_EQ(p.headers[11], "Currency");
  EXPECT_EQ(p.totalRows, 2);
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[1][2], "MSFT");
  ASSERT_EQ(p.allRows.size(), 6u);
  EXPECT_EQ(p.allRows[0][0], "Account:");
  EXPECT_EQ(p.allRows[1].size(), 3u);  // ragged rows stay ragged
  EXPECT_EQ(p.delimiter, ",");
}

TEST(ParseContent, EmptyAndDegenerateFiles) {
  EXPECT_EQ(parseContent(""), ImportPreview{});
  ImportPreview allEmpty = parseContent("\n\n;;\n\r\n");
  EXPECT_EQ(allEmpty, ImportPreview{});
  EXPECT_EQ(allEmpty.delimiter, ",");
  EXPECT_EQ(parseContent("\xEF\xBB\xBF"), ImportPreview{});  // a file that is only a BOM

  ImportPreview one = parseContent("a,b,c");
  EXPECT_EQ(one.headerRowIndex, 0u);
  EXPECT_EQ(one.totalRows, 0);
  EXPECT_EQ(one.headers, (std::vector<std::string>{"a", "b", "c"}));

  EXPECT_EQ(parseContent("alpha\nbeta\n").delimiter, "\t");  // one column: reports tab
  ImportPreview emptyHeader = parseContent(",Symbol,\n1,AAPL,2\n");
  EXPECT_EQ(emptyHeader.headers, (std::vector<std::string>{"", "Symbol", ""}));
}

TEST(ParseContent, HeaderSearch) {
  // A first data row is no header: only the ticker is label-like.
  ImportPreview p = parseContent("2024-01-05,AAPL,100,187.50\nDate,Symbol,Qty,Price\n");
  EXPECT_EQ(p.headerRowIndex, 1u);
  // A header below row 20 is not found.
  std::string deep;
  for (int i = 0; i < 21; ++i) deep += "1,2,3\n";
  deep += "Date,Symbol,Qty\n";
  EXPECT_EQ(parseContent(deep).headerRowIndex, 0u);
  EXPECT_EQ(parseContent("1,2\n03/07/2024,5%\n$1,000,2\n").headerRowIndex, 0u);
}

TEST(ParseContent, DelimiterChoiceAndSepLine) {
  ImportPreview sep = parseContent("sep=;\nDate;Price\n2024-03-07;1,5\n");
  EXPECT_EQ(sep.allRows.size(), 2u);
  EXPECT_EQ(sep.headers, (std::vector<std::string>{"Date", "Price"}));
  EXPECT_EQ(sep.rows[0][1], "1,5");
  // Decimal commas: rows split by semicolon; the reported delimiter counts the first lines.
  ImportPreview semi = parseContent("A;B\n1,5;2,5\n1,5;2,5\n");
  EXPECT_EQ(semi.rows[0], (std::vector<std::string>{"1,5", "2,5"}));
  EXPECT_EQ(semi.delimiter, ",");
  EXPECT_EQ(parseContent("A;B;C\n1,5;2,5;3,5\n").delimiter, ";");
  EXPECT_EQ(parseContent("a|b|c\n1|2|3\n").rows[0], (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(parseContent("a\tb\n1\t2\n").delimiter, "\t");
}

TEST(ParseContent, QuotingAndBom) {
  ImportPreview p = parseContent(
      "\xEF\xBB\xBF\"Date\",Note\r\n2024-03-07,\"He said \"\"hi\"\"\r\nand left\"\r2024-03-08,  x  \n");
  EXPECT_EQ(p.headers, (std::vector<std::string>{"Date", "Note"}));
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0][1], "He said \"hi\"\r\nand left");
  EXPECT_EQ(p.rows[1][1], "x");
  // A UTF-8 mark that was decoded as Latin-1 is skipped as well.
  EXPECT_EQ(parseContent("\xC3\xAF\xC2\xBB\xC2\xBF\"A\",B\n1,2\n").headers[0], "A");
  EXPECT_TRUE(p.warnings.empty());
}

TEST(ParseContent, UnclosedQuoteKeepsTheFollowingRows) {
  ImportPreview p = parseContent("Symbol,Note\nAAPL,\"oops\nMSFT,fine\nTSLA,ok\n");
  ASSERT_EQ(p.totalRows, 3);
  EXPECT_EQ(p.rows[0][1], "\"oops");
  EXPECT_EQ(p.rows[2][0], "TSLA");
  ASSERT_EQ(p.warnings.size(), 1u);
  EXPECT_NE(p.warnings[0].find("Unclosed quote"), std::string::npos);
}

TEST(ParseContent, KeepsOnlyTheFirstHundredRowsForDisplay) {
  std::string text = "Symbol,Qty\n";
  for (int i = 0; i < 250; ++i) text += "S" + std::to_string(i) + "," + std::to_string(i) + "\n";
  ImportPreview p = parseContent(text);
  EXPECT_EQ(p.rows.size(), 100u);
  EXPECT_EQ(p.totalRows, 250);
  EXPECT_EQ(p.allRows.size(), 251u);
  EXPECT_EQ(p.allRows[250][0], "S249");
}

// What readCsvTable must give: CsvReader's records, each cell trimmed as trimUtf8 trims.
std::vector<std::vector<std::string>> recordsOf(std::string_view text, char delimiter, bool trim,
                                                std::vector<std::string>& warnings) {
  CsvReader reader(text, delimiter);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string_view> cells;
  while (reader.next(cells)) {
    std::vector<std::string> row;
    for (auto c : cells) row.push_back(trim ? trimUtf8(c) : std::string(c));
    rows.push_back(std::move(row));
  }
  warnings = reader.warnings();
  return rows;
}

void expectTableMatchesReader(const std::string& text, char delimiter) {
  for (bool trim : {false, true}) {
    std::vector<std::string> expectedWarnings, warnings;
    auto expected = recordsOf(text, delimiter, trim, expectedWarnings);
    CsvTable table = readCsvTable(text, delimiter, 0, trim, &warnings);
    ASSERT_EQ(table.size(), expected.size()) << testing::PrintToString(text);
    for (size_t i = 0; i < table.size(); ++i)
      EXPECT_EQ(table.rowVector(i), expected[i]) << testing::PrintToString(text) << " row " << i;
    EXPECT_EQ(warnings, expectedWarnings) << testing::PrintToString(text);
  }
}

TEST(ReadCsvTable, GivesTheReadersRecordsTrimmed) {
  const std::string sixteen(16, 'a'), seventeen(17, 'b');
  const std::vector<std::string> cases = {
      "a,b\r\nc,d",
      "\"ab\"cd,e\n",                        // text after the closing quote belongs to the cell
      "\"ab\"\"\",x\n\"\"\"\",\"\"\n",        // doubled quotes, quoted empty cells
      "a,\"b\nc,d\ne,f\n",                   // a quote that never closes
      "\n\n,,\n a , b \n\r\n",               // empty records passed over, blank ones kept
      "a,b\rc,d\r",                          // CR alone ends a record
      "\xC2\xA0x\xC2\xA0,\xE3\x80\x80y \n",  // Unicode white space
      "\"  x  \",\" \"\"q\"\" \" \n",        // quoted cells are trimmed after unquoting
      "ab\"c,d\"\"e\n",                      // a quote inside a field is a plain character
      "a,",                                  // a last empty cell, no line end
      "\xFF" "a\xFF,\xEF\xBB\xBF" "b\n",     // broken bytes stay; a BOM is white space
      sixteen + "," + seventeen + "\n" + seventeen + sixteen + "," + sixteen + "\r\n,x",
      "\"" + seventeen + "\"\"" + sixteen + "\"" + seventeen + "," + sixteen + "\n",
  };
  for (const auto& text : cases) expectTableMatchesReader(text, ',');
  expectTableMatchesReader("a;b\tc\n1;\"2;3\"\n", ';');
  expectTableMatchesReader("a;b\tc\n1\t\"2\t3\"\n", '\t');

  // Generated texts over the characters the reader treats specially.
  std::mt19937 random(81);
  const std::vector<std::string> pieces = {"a", "bc", ",", "\"", "\"\"", "\n", "\r", "\r\n", " ", "\xC2\xA0", "\t",
                                           std::string(20, 'z')};
  for (int k = 0; k < 3000; ++k) {
    std::string text;
    int length = int(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    expectTableMatchesReader(text, ',');
    if (HasFailure()) break;
  }
}

TEST(ParseContent, AFiftyMegabyteQuotedCell) {
  // One note of 50 MB holding delimiters, line ends and doubled quotes.
  std::string note;
  note.reserve(50u << 20);
  while (note.size() < (50u << 20)) note += "a,b\n\"\"c ";
  std::string text = "Note,Qty\n\"" + note + "\",5\nshort,6\n";
  ImportPreview p = parseContent(text);
  ASSERT_EQ(p.totalRows, 2);
  EXPECT_TRUE(p.warnings.empty());
  std::string unquoted;
  for (size_t i = 0; i < note.size(); ++i) {
    unquoted.push_back(note[i]);
    if (note[i] == '"') ++i;
  }
  while (!unquoted.empty() && unquoted.back() == ' ') unquoted.pop_back();
  EXPECT_EQ(p.rows[0][0].size(), unquoted.size());
  EXPECT_TRUE(p.rows[0][0] == unquoted);
  EXPECT_EQ(p.rows[0][1], "5");
  EXPECT_EQ(p.rows[1], (std::vector<std::string>{"short", "6"}));

  // The same cell left open: one warning, and the lines after it are rows again.
  ImportPreview open = parseContent("Note,Qty\n\"" + note);
  EXPECT_EQ(open.warnings.size(), 1u);
  EXPECT_EQ(open.rows[0][0], "\"a");
  EXPECT_GT(open.totalRows, 1000000);
}

TEST(ExtractCsvSection, CutsTheTitledSection) {
  const std::string text =
      "Account Summary\nx,y\n1,2\n\n"
      "\"Trade History\",,,\r\nDate,Symbol,Qty\r\n2024-03-07,AAPL,10\r\n\r\n2024-03-08,MSFT,5\r\n"
      "Options,Qty\n\n\nCash Balance\n1,2\n";
  auto s = extractCsvSection(text, " trade history ");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, "Date,Symbol,Qty\n2024-03-07,AAPL,10\n2024-03-08,MSFT,5\nOptions,Qty");
  EXPECT_EQ(*extractCsvSection("Trade History\nA,B\n1,2\nOptions,,,\n3,4\n", "Trade History"), "A,B\n1,2");
  EXPECT_EQ(*extractCsvSection("Trade History\nA,B\n1,2\nCash Balance\n3,4\n", "Trade History"), "A,B\n1,2");
  // The next title quoted, as the wanted one may be, ends the section too.
  EXPECT_EQ(*extractCsvSection("\"Completed Orders\",,\nA,B\n1,2\n\"Working Orders\",,,\nA,B\n3,4\n", "Completed Orders"),
            "A,B\n1,2");
  EXPECT_EQ(*extractCsvSection("Completed Orders\nA,B\n1,2\n\"Working Orders\"\n3,4\n", "Completed Orders"), "A,B\n1,2");
  EXPECT_FALSE(extractCsvSection("Trade History\n\n  \n", "Trade History"));
  EXPECT_FALSE(extractCsvSection(text, "Working Orders"));
  EXPECT_FALSE(extractCsvSection("", "Trade History"));
  EXPECT_FALSE(extractCsvSection(text, ""));
}

}  // namespace
}  // namespace vp
