/*
 * Decodes workbook fixtures into sheets, rows and cells and compares them with recorded openpyxl
 * readings and with tables written by hand. One test checks all the cells listed in a JSON file,
 * others pin row layout, text forms and the parsing of cell references. The failure cases and the
 * large-sheet case start from one good workbook and change a single part of it, so the outcome can
 * be traced to that part. Rows and columns are counted from zero in the decoded model, while
 * references in the XML count rows from one.
 */
#include "services/import/xlsx/xlsx_reader.h"

#include <nlohmann/json.hpp>

#include "domain/utils/number_text.h"
#include "services/import/xlsx/xlsx_error.h"
#include "xlsx_fixtures.h"

namespace vp::xlsx_tests {
namespace {

// Turns zero-based indexes into an A1 reference. Letters have no zero digit, so each step
// subtracts one before dividing. Column 27 starts as c = 28, where 27 % 26 puts B in front and 27
// / 26 leaves 1, which puts A before it; with row 0 the result is AB1.
std::string reference(int column, size_t row) {
  std::string letters;
  for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

// Our cell in the terms of openpyxl's reading: [type, value].
nlohmann::json asOpenpyxl(const XlsxCell& c) {
  // The type tag is compared along with the value because nlohmann treats the numbers 2 and 2.0 as
  // equal. Without the tag, a whole number read as a real would go unnoticed.
  switch (c.kind) {
    case XlsxCellKind::text: return {"str", c.text};
    case XlsxCellKind::whole: return {"int", c.integer};
    case XlsxCellKind::real: return {"float", c.real};
    // Booleans are kept in the integer field, so the value has to be turned into a JSON boolean
    // here to match true or false.
    case XlsxCellKind::boolean: return {"bool", c.integer != 0};
    case XlsxCellKind::date:
    case XlsxCellKind::dateTime: {
      // Both kinds are brought to one length with milliseconds. The date 2024-03-05 first gains a
      // midnight time, which makes 19 characters, and then .000. A text such as
      // 2024-03-05T14:30:15.250 already has 23 characters and stays as it is.
      std::string iso = c.textForm();
      if (c.kind == XlsxCellKind::date) iso += "T00:00:00";
      if (iso.size() == 19) iso += ".000";
      return {"datetime", iso};
    }
    case XlsxCellKind::other:
      // Errors are text to openpyxl; times of day are times.
      return {c.text.rfind('#', 0) == 0 ? "str" : "time", c.text};
    // An empty cell gives JSON null in place of a pair, so it cannot equal a recorded type and
    // value.
    case XlsxCellKind::empty: break;
  }
  return nullptr;
}

TEST(XlsxReaderTest, EveryFixtureReadsAsOpenpyxlReadsIt) {
  // The JSON maps a file name to a list of sheets, and each sheet has a name and a map from
  // reference to the type and value pair.
  const auto readings = nlohmann::json::parse(readXlsxFixture("cells.json"));
  // The lower bound keeps the test from passing on an empty or shortened list, where the loop
  // would have little or nothing to compare.
  ASSERT_GE(readings.size(), 12u);
  for (const auto& [file, sheets] : readings.items()) {
    SCOPED_TRACE(file);
    const XlsxWorkbook book = decodeXlsx(readXlsxFixture(file));
    // Sheets are paired by position, so the counts must agree before either side is indexed.
    ASSERT_EQ(book.sheets.size(), sheets.size());
    for (size_t s = 0; s < sheets.size(); ++s) {
      const XlsxSheet& sheet = book.sheets[s];
      const auto& expected = sheets[s]["cells"];
      EXPECT_EQ(sheet.name, sheets[s]["name"].get<std::string>());
      // The comparison runs both ways. A decoded cell that is not expected fails the lookup, and
      // the count at the end reveals expected cells that were not decoded.
      size_t seen = 0;
      for (size_t r = 0; r < sheet.rows.size(); ++r) {
        for (const XlsxCell& c : sheet.rows[r].cells()) {
          const std::string ref = reference(c.column, r);
          ++seen;
          // This has to stop the test before the lookup below, because operator[] on a const JSON
          // object has undefined behaviour when the key is absent.
          ASSERT_TRUE(expected.contains(ref)) << sheet.name << "!" << ref << " is " << asOpenpyxl(c).dump();
          EXPECT_EQ(asOpenpyxl(c), expected[ref]) << sheet.name << "!" << ref;
        }
      }
      EXPECT_EQ(seen, expected.size()) << sheet.name;
    }
  }
}

TEST(XlsxReaderTest, KindsRowsAndTextForms) {
  const XlsxWorkbook book = decodeXlsx(readXlsxFixture("reader_hand_edited.xlsx"));
  // The flag moves the start of the calendar, and the dates in the table below depend on it.
  // Serial 45000 is 2027-03-16 in the 1904 system but 2023-03-15 in the 1900 system.
  EXPECT_TRUE(book.date1904);
  ASSERT_EQ(book.sheets.size(), 2u);
  const XlsxSheet& hand = book.sheets[0];
  // Rows from row 1, the missing row 3 empty, the empty row 6 there; the second sheet
  // (reached through a relative target with "..") starts with two empty rows.
  ASSERT_EQ(hand.rows.size(), 6u);
  EXPECT_TRUE(hand.rows[2].cells().empty());
  EXPECT_TRUE(hand.rows[5].cells().empty());
  ASSERT_EQ(book.sheets[1].rows.size(), 3u);
  // Width counts columns and not stored cells: column 1 holds nothing, as the null pointer shows,
  // yet the row is 3 wide.
  EXPECT_EQ(book.sheets[1].rows[2].width(), 3);
  EXPECT_EQ(book.sheets[1].rows[2].at(1), nullptr);

  // Row and column are zero-based, so {3, 1} stands for B4. The kind is checked as well as the
  // text, since the text 2 alone would not tell a number from a string.
  struct Case {
    size_t row;
    int column;
    XlsxCellKind kind;
    const char* textForm;
  };
  const Case cases[] = {
      {0, 1, XlsxCellKind::text, "Bold and plain"},  // runs joined, phonetic run left out
      {0, 3, XlsxCellKind::text, "inline"},
      {1, 0, XlsxCellKind::boolean, "true"},
      {1, 2, XlsxCellKind::other, "#N/A"},
      {1, 3, XlsxCellKind::dateTime, "2024-03-05T14:30:00"},
      {1, 4, XlsxCellKind::text, "xy"},                // cached formula text
      {1, 5, XlsxCellKind::whole, "2"},                // cached formula number
      {3, 1, XlsxCellKind::date, "2027-03-16"},        // 1904 system
      {3, 2, XlsxCellKind::dateTime, "2027-03-16T18:00:00"},
      {3, 3, XlsxCellKind::whole, "45000"},            // style names a format that is not there
      {3, 4, XlsxCellKind::real, "1000.0"},            // "1E3"
      {4, 4, XlsxCellKind::whole, "9"},
      {4, 5, XlsxCellKind::whole, "10"},               // after E5 without a reference
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(reference(c.column, c.row));
    const XlsxCell* cell = hand.rows[c.row].at(c.column);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->kind, c.kind);
    EXPECT_EQ(cell->textForm(), c.textForm);
  }
  // A formula without a cached value and a cell with only a style hold nothing.
  EXPECT_EQ(hand.rows[1].at(6), nullptr);
  EXPECT_EQ(hand.rows[1].at(7), nullptr);

  const XlsxWorkbook kinds = decodeXlsx(readXlsxFixture("reader_kinds.xlsx"));
  const XlsxSheet* dates = kinds.sheetNamed("Dates");
  ASSERT_NE(dates, nullptr);
  // Expected texts for column A, one for each row from the top. As a serial, 45356.5 is noon on
  // 2024-03-05, but the two rows that hold it must come out as plain numbers, and 13:05:07 must
  // come out as a time without a date.
  const char* const dateTexts[] = {"2024-03-05",          "2024-03-05T14:30:00", "2024-03-05T14:30:15.250",
                                   "2024-03-05",          "13:05:07",            "45356.5",
                                   "45356.5",             "1900-02-10T06:00:00"};
  for (size_t r = 0; r < std::size(dateTexts); ++r) EXPECT_EQ(dates->rows[r].at(0)->textForm(), dateTexts[r]) << r;
  EXPECT_EQ(dates->rows[1].at(0)->fields(), (DateTimeFields{2024, 3, 5, 14, 30, 0, 0, 2}));
  const XlsxRow& first = kinds.sheets[0].rows[0];
  // Very large and very small reals use an exponent with a written plus sign and no padding zero,
  // so it is 1.5e-7 and not the 1.5e-07 that printf gives. The value 1E3 in the table above still
  // reads 1000.0.
  EXPECT_EQ(first.at(8)->textForm(), "1e+21");
  EXPECT_EQ(first.at(9)->textForm(), "1.5e-7");
}

TEST(XlsxReaderTest, CellReferences) {
  // The parsed column is zero-based but the row stays one-based, so b12 gives 1 and 12. XFD is 24
  // * 676 + 6 * 26 + 4 = 16384, which makes index 16383 the last column; XFE and row 1048577 lie
  // one step outside the sheet.
  struct Case {
    const char* ref;
    bool ok;
    int column, row;
  };
  const Case cases[] = {{"A1", true, 0, 1},         {"b12", true, 1, 12},   {"XFD1048576", true, 16383, 1048576},
                        {"XFE1", false, 0, 0},      {"A1048577", false, 0, 0}, {"A0", false, 0, 0},
                        {"1A", false, 0, 0},        {"A", false, 0, 0},      {"", false, 0, 0},
                        {"A1:B2", false, 0, 0}};
  for (const Case& c : cases) {
    int column = -1, row = -1;
    EXPECT_EQ(parseCellReference(c.ref, column, row), c.ok) << c.ref;
    // The outputs are compared only when parsing succeeds, so the zeros in the table for refused
    // references are fillers and not expected values.
    if (c.ok) {
      EXPECT_EQ(std::pair(column, row), std::pair(c.column, c.row)) << c.ref;
    }
  }
}

// Leaves both worksheet and sheetData open. A case that is meant to be well-formed must close them
// itself, and the cases about broken XML rely on their staying open.
const char* const kSheetHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";

TEST(XlsxReaderTest, DamagedWorkbooksFailWithOneClearError) {
  const std::string good = readXlsxFixture("reader_hand_edited.xlsx");
  const std::string sheet1 = "xl/worksheets/sheet1.xml";
  const std::string rels = "xl/_rels/workbook.xml.rels";
  // The bytes are a std::string because the PNG case contains NUL characters and would end early
  // as a C string. Its length of 16 is given by hand: 8 signature bytes, 4 length bytes and the 4
  // letters of IHDR.
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty bytes", "", "Invalid workbook: empty file"},
      {"a CSV", "Account,B/S,Qty\n1,BUY,2\n", "Invalid workbook: not a ZIP archive"},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "Invalid workbook: not a ZIP archive"},
      {"truncated", readXlsxFixture("cqg_truncated.xlsx"), "Invalid workbook: not a ZIP archive"},
      {"no workbook", withoutPart(good, "xl/workbook.xml"), "Invalid workbook: missing xl/workbook.xml"},
      {"no relationships", withoutPart(good, rels), "Invalid workbook: broken relationship: sheet \"Hand\" names rId1"},
      {"relationship to nowhere",
       withPart(good, rels,
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet9.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"x/worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>"),
       "Invalid workbook: missing xl/worksheets/sheet9.xml"},
      {"relationship out of the package",
       withPart(good, rels,
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"../../../etc/passwd\"/></Relationships>"),
       "Invalid workbook: broken relationship: sheet \"Hand\" points outside the workbook"},
      {"sheet not well-formed", withPart(good, sheet1, std::string(kSheetHead) + "<row r=\"1\"><c r=\"A1\"><v>1</c>"),
       "Invalid workbook: xl/worksheets/sheet1.xml is not well-formed XML"},
      {"sheet cut short", withPart(good, sheet1, std::string(kSheetHead) + "<row r=\"1\">"),
       "Invalid workbook: xl/worksheets/sheet1.xml is not well-formed XML"},
      {"external entity",
       withPart(good, sheet1,
                "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t></is></c></row>"
                "</sheetData></worksheet>"),
       "Invalid workbook: xl/worksheets/sheet1.xml declares a DTD"},
      {"entity expansion",
       withPart(good, "xl/sharedStrings.xml",
                "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                "<sst><si><t>&b;</t></si></sst>"),
       "Invalid workbook: xl/sharedStrings.xml declares a DTD"},
      {"undeclared entity",
       withPart(good, sheet1,
                std::string(kSheetHead) + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t></is></c></row>"
                                          "</sheetData></worksheet>"),
       "Invalid workbook: xl/worksheets/sheet1.xml is not well-formed XML"},
      {"malformed UTF-8 in a sheet",
       withPart(good, sheet1,
                std::string(kSheetHead) + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xC3\x28</t></is></c>"
                                          "</row></sheetData></worksheet>"),
       "Invalid workbook: xl/worksheets/sheet1.xml holds malformed UTF-8"},
      {"malformed UTF-8 in the styles",
       withPart(good, "xl/styles.xml", "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"\xFF\"/>"
                                       "</numFmts></styleSheet>"),
       "Invalid workbook: xl/styles.xml holds malformed UTF-8"},
      {"missing shared string",
       withPart(good, sheet1, std::string(kSheetHead) + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row>"
                                                        "</sheetData></worksheet>"),
       "Invalid workbook: xl/worksheets/sheet1.xml refers to a missing shared string 99"},
      {"row beyond the sheet",
       withPart(good, sheet1, std::string(kSheetHead) + "<row r=\"2000000\"/></sheetData></worksheet>"),
       "Invalid workbook: xl/worksheets/sheet1.xml has a bad row number 2000000"},
      {"elements nested too deep",
       withPart(good, sheet1, std::string(kSheetHead) + "<row r=\"1\">" + [] {
         // None of these 100,000 elements is closed, so the text is also not well-formed. The
         // expected message is the one about depth, which means the reader has to give up at its
         // limit before it reaches the end of the part.
         std::string deep;
         for (int i = 0; i < 100'000; ++i) deep += "<x>";
         return deep;
       }()),
       "Invalid workbook: xl/worksheets/sheet1.xml nests elements more than 256 deep, which a workbook never does"},
      {"cell beyond the sheet",
       withPart(good, sheet1, std::string(kSheetHead) + "<row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row>"
                                                        "</sheetData></worksheet>"),
       "Invalid workbook: xl/worksheets/sheet1.xml has a bad cell reference ZZZZ1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decodeXlsx(c.bytes);
      // Reached only when the damaged bytes decode without an exception, which would otherwise
      // pass silently.
      ADD_FAILURE() << "decoded";
    } catch (const XlsxError& e) {
      // Only the start of the text is compared, so an error may add details after the expected
      // message.
      EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message) << e.what();
    }
  }
}

TEST(XlsxReaderTest, SheetPartsAreReadInChunks) {
  // A sheet far larger than one inflated chunk, with multi-byte text cut at every chunk
  // boundary somewhere: it reads whole and in order.
  std::string xml = kSheetHead;
  // Each row contains its number five times, so rows grow by five bytes at 10, 100, 1000 and
  // 10000. That shifts where the two-byte letters and the three-byte snowman fall.
  const int rows = 20'000;
  for (int r = 1; r <= rows; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
           "\" t=\"inlineStr\"><is><t>Журнал ☃ " + std::to_string(r) + "</t></is></c><c r=\"B" +
           std::to_string(r) + "\"><v>" + std::to_string(r) + ".5</v></c></row>";
  }
  xml += "</sheetData></worksheet>";
  const XlsxWorkbook book =
      decodeXlsx(withPart(readXlsxFixture("reader_hand_edited.xlsx"), "xl/worksheets/sheet1.xml", xml));
  const XlsxSheet& sheet = book.sheets[0];
  ASSERT_EQ(sheet.rows.size(), static_cast<size_t>(rows));
  // Samples the start, the middle and the end. Index 4999 is sheet row 5000, so its text ends in
  // 5000 and its number is 4999 + 1.5 = 5000.5. Halves are exact in binary, which allows an exact
  // comparison.
  for (int r : {0, 1, 4999, rows - 1}) {
    EXPECT_EQ(sheet.rows[r].at(0)->text, "Журнал ☃ " + std::to_string(r + 1));
    EXPECT_EQ(sheet.rows[r].at(1)->real, r + 1.5);
  }
}

}  // namespace
}  // namespace vp::xlsx_tests
