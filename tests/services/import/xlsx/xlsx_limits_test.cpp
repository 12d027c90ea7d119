// Workbooks that inflate far beyond their size, lie about their sizes or hold too much:
// each is refused with the limit it passed, never read whole and never taken for a file
// of another kind.
#include <gtest/gtest.h>

#include "raw_zip.h"
#include "services/import/importers/atas_xlsx_importer.h"
#include "services/import/importers/cqg_desktop_xlsx_importer.h"
#include "services/import/xlsx/xlsx_error.h"
#include "services/import/xlsx/xlsx_reader.h"

namespace vp::xlsx_tests {
namespace {

constexpr uint64_t kMiB = 1 << 20;

std::string sheetPart(int n) { return "xl/worksheets/sheet" + std::to_string(n) + ".xml"; }

// A workbook of one sheet whose cell A1 is an inline text of `mib` MiB of "A".
std::string oneCellBomb(uint64_t mib) {
  auto parts = workbookFrame(1);
  parts.push_back(repeatedEntry(sheetPart(1),
                                std::string(kRawSheetHead) + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
                                std::string(kMiB, 'A'), mib, std::string("</t></is></c></row>") + kRawSheetTail));
  return rawZip(parts);
}

// `rows` rows of `cellsPerRow` small number cells, about 1 MiB of XML per 1,000 rows of
// 40 cells.
std::string rowsXml(int rows, int cellsPerRow) {
  std::string xml;
  for (int r = 1; r <= rows; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < cellsPerRow; ++c) xml += "<c><v>" + std::to_string(r * 100 + c) + "</v></c>";
    xml += "</row>";
  }
  return xml;
}

std::string limitMessage(const std::function<void()>& read) {
  try {
    read();
  } catch (const XlsxLimitError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("not a limit: ") + e.what();
  }
  return "read through";
}

TEST(XlsxLimitsTest, AGibibyteCellInAMegabyteFileIsRefusedAsTooLarge) {
  const std::string bomb = oneCellBomb(1024);
  EXPECT_LT(bomb.size(), 3 * kMiB);
  const std::string message = limitMessage([&] { decodeXlsx(bomb); });
  EXPECT_EQ(message.rfind("Workbook too large: xl/worksheets/sheet1.xml holds a ", 0), 0u) << message;
  EXPECT_NE(message.find("longer than 1,000,000 characters, the most one cell may hold"), std::string::npos)
      << message;

  // A smaller one of the same make is a sound workbook: it reads whole where the limits
  // let it.
  XlsxLimits roomy;
  roomy.cellChars = 8 * kMiB;
  roomy.cellsBytes = 64 * kMiB;
  const XlsxWorkbook read = decodeXlsx(oneCellBomb(8), roomy);
  EXPECT_EQ(read.sheets.at(0).rows.at(0).at(0)->text.size(), 8 * kMiB);
  roomy.cellChars = 1'000'000;
  EXPECT_EQ(limitMessage([&] { decodeXlsx(oneCellBomb(8), roomy); }).rfind("Workbook too large: ", 0), 0u);

  // The importers' checks pass the refusal on instead of calling the file another kind.
  EXPECT_THROW(CqgDesktopXlsxImporter::validate(bomb), XlsxLimitError);
  EXPECT_THROW(AtasXlsxImporter::validate(bomb), XlsxLimitError);
  // A damaged file still just is not theirs.
  EXPECT_FALSE(CqgDesktopXlsxImporter::validate(bomb.substr(0, bomb.size() / 2)));
  EXPECT_FALSE(AtasXlsxImporter::validate("not a workbook"));
}

TEST(XlsxLimitsTest, PartsAreCountedAsTheyInflateWhateverTheirHeadersSay) {
  XlsxLimits small;
  small.zip.entryBytes = kMiB;
  small.zip.totalBytes = 3 * kMiB;
  const std::string head = kRawSheetHead, tail = kRawSheetTail;
  struct Case {
    const char* name;
    std::vector<RawZipEntry> sheets;
    XlsxLimits limits;
    const char* message;
  };
  std::vector<Case> cases;
  {
    // 1.6 MB of cells in one sheet, which says it holds 100 bytes.
    RawZipEntry lying = deflatedEntry(sheetPart(1), head + rowsXml(2000, 40) + tail);
    lying.size = 100;
    cases.push_back({"declared size too small", {lying}, small,
                     "Workbook too large: xl/worksheets/sheet1.xml inflates to more than 1 MB, the most one part "
                     "may hold"});
  }
  {
    // Honest sizes, each part below the part limit (0.74 MB), together past the workbook's.
    std::vector<RawZipEntry> sheets;
    for (int i = 1; i <= 5; ++i) sheets.push_back(deflatedEntry(sheetPart(i), head + rowsXml(900, 40) + tail));
    cases.push_back({"parts adding up", sheets, small,
                     "Workbook too large: its parts inflate to more than 3 MB in all, the most a workbook may hold"});
  }
  {
    // 12.5 MiB of white space between two tags: no cell is long, but the XML reader would
    // hold the run whole.
    cases.push_back({"a run without markup",
                     {repeatedEntry(sheetPart(1), head + "<row r=\"1\">", std::string(64 * 1024, ' '), 200,
                                    "</row>" + tail)},
                     XlsxLimits{},
                     "Workbook too large: xl/worksheets/sheet1.xml holds a value longer than 1,000,000 characters"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parts = workbookFrame(static_cast<int>(c.sheets.size()));
    parts.insert(parts.end(), c.sheets.begin(), c.sheets.end());
    const std::string bytes = rawZip(parts);
    const std::string message = limitMessage([&] { decodeXlsx(bytes, c.limits); });
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }

  // The ZIP reader alone: the header says 100 bytes, the entry inflates to 2 MiB.
  RawZipEntry lying = deflatedEntry("a.txt", std::string(2 * kMiB, 'a'));
  lying.size = 100;
  ZipLimits zipLimits;
  zipLimits.entryBytes = kMiB;
  const std::string bytes = rawZip({lying});
  ZipReader reader(bytes, zipLimits);
  EXPECT_EQ(reader.entries().at(0).size, 100u);
  EXPECT_EQ(limitMessage([&] { reader.read(0); }),
            "Workbook too large: a.txt inflates to more than 1 MB, the most one part may hold");
}

TEST(XlsxLimitsTest, ManyCellsAddingUpPastTheCellsLimitAreRefused) {
  // One shared string of 900,000 characters named by a million cells: 20 MB of sheet
  // that would be 900 GB of cells. Refused at the default limit of 256 MB.
  auto parts = workbookFrame(1, true);
  parts.push_back(deflatedEntry("xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst><si><t>" +
                                                            std::string(900'000, 'S') + "</t></si></sst>"));
  std::string cells;
  while (cells.size() < 64 * 1024) cells += "<c t=\"s\"><v>0</v></c>";
  parts.push_back(repeatedEntry(sheetPart(1), std::string(kRawSheetHead) + "<row r=\"1\">", cells, 300,
                                std::string("</row>") + kRawSheetTail));
  const std::string bytes = rawZip(parts);
  EXPECT_LT(bytes.size(), kMiB);
  EXPECT_EQ(limitMessage([&] { decodeXlsx(bytes); }),
            "Workbook too large: its cells take more than 256 MB once read, the most a workbook may hold");

  // Medium inline cells over several sheets, under a smaller limit.
  XlsxLimits limits;
  limits.cellsBytes = 4 * kMiB;
  auto medium = workbookFrame(3);
  for (int s = 1; s <= 3; ++s) {
    std::string xml = kRawSheetHead;
    for (int r = 1; r <= 60; ++r)
      xml += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>" + std::string(30'000, 'm') +
             "</t></is></c></row>";
    medium.push_back(deflatedEntry(sheetPart(s), xml + kRawSheetTail));
  }
  EXPECT_EQ(limitMessage([&] { decodeXlsx(rawZip(medium), limits); }),
            "Workbook too large: its cells take more than 4 MB once read, the most a workbook may hold");
  limits.cellsBytes = 8 * kMiB;
  EXPECT_EQ(decodeXlsx(rawZip(medium), limits).sheets.size(), 3u);  // 5.4 MB of cells
}

TEST(XlsxLimitsTest, TooManyEntriesAndOneCellTooLong) {
  auto parts = workbookFrame(1);
  parts.push_back(deflatedEntry(sheetPart(1), std::string(kRawSheetHead) + kRawSheetTail));
  for (int i = 0; parts.size() <= 10'000; ++i) parts.push_back({"x/" + std::to_string(i), "", false, 0, 0});
  EXPECT_EQ(limitMessage([&] { decodeXlsx(rawZip(parts)); }),
            "Workbook too large: it holds more than 10,000 entries, the most a workbook may hold");
  parts.pop_back();
  EXPECT_EQ(decodeXlsx(rawZip(parts)).sheets.size(), 1u);

  // A shared string and a cell value of 1,001 characters against a limit of 1,000.
  XlsxLimits limits;
  limits.cellChars = 1000;
  const std::string text(1001, 'x');
  auto shared = workbookFrame(1, true);
  shared.push_back(deflatedEntry("xl/sharedStrings.xml", "<sst><si><r><t>" + text.substr(0, 500) + "</t></r><r><t>" +
                                                             text.substr(500) + "</t></r></si></sst>"));
  shared.push_back(deflatedEntry(sheetPart(1), std::string(kRawSheetHead) + kRawSheetTail));
  EXPECT_EQ(limitMessage([&] { decodeXlsx(rawZip(shared), limits); }),
            "Workbook too large: xl/sharedStrings.xml holds a cell longer than 1,000 characters, the most one cell "
            "may hold");
  auto value = workbookFrame(1);
  value.push_back(deflatedEntry(sheetPart(1), std::string(kRawSheetHead) + "<row><c t=\"str\"><v>" + text +
                                                  "</v></c></row>" + kRawSheetTail));
  EXPECT_EQ(limitMessage([&] { decodeXlsx(rawZip(value), limits); }),
            "Workbook too large: xl/worksheets/sheet1.xml holds a cell longer than 1,000 characters, the most one "
            "cell may hold");
  limits.cellChars = 1001;
  EXPECT_EQ(decodeXlsx(rawZip(value), limits).sheets.at(0).rows.at(0).at(0)->text, text);
}

}  // namespace
}  // namespace vp::xlsx_tests
