#include "services/import/xlsx/xlsx_styles_sanitizer.h"

#include "services/import/xlsx/xlsx_reader.h"
#include "xlsx_fixtures.h"

namespace vp::xlsx_tests {
namespace {

TEST(XlsxStylesSanitizerTest, OneLineNumberFormatsAreRemoved) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"<a/><numFmts count=\"1\"><numFmt numFmtId=\"164\"/></numFmts><b/>", "<a/><b/>"},
      // The shortest match each time.
      {"<numFmts>1</numFmts>x<numFmts>2</numFmts>", "x"},
      // Spread over lines: no match. The start tag may hold a line break.
      {"<numFmts>\n<numFmt/></numFmts>", "<numFmts>\n<numFmt/></numFmts>"},
      {"<numFmts\n count=\"1\"><numFmt/></numFmts>", ""},
      {"<numFmts>\r</numFmts>", "<numFmts>\r</numFmts>"},
      {"<numFmts>\u2028</numFmts>", "<numFmts>\u2028</numFmts>"},
      // A failed start does not stop a later one.
      {"<numFmts>\n</numFmts><numFmts>x</numFmts>", "<numFmts>\n</numFmts>"},
      {"<numFmts count=\"1\"/>", "<numFmts count=\"1\"/>"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(removeOneLineNumFmts(c.in), c.out) << c.in;
}

TEST(XlsxStylesSanitizerTest, RewritesOnlyWhatItChanges) {
  const std::string oneLine = readXlsxFixture("cqg_orders_filled.xlsx");
  const std::string repaired = sanitizeXlsxStyles(oneLine);
  ASSERT_NE(repaired, oneLine);
  ZipReader before(oneLine), after(repaired);
  ASSERT_EQ(after.entries().size(), before.entries().size());
  for (size_t i = 0; i < before.entries().size(); ++i) {
    SCOPED_TRACE(before.entries()[i].name);
    EXPECT_EQ(after.entries()[i].name, before.entries()[i].name);
    if (before.entries()[i].name == "xl/styles.xml") {
      EXPECT_NE(before.read(i).find("<numFmts"), std::string::npos);
      EXPECT_EQ(after.read(i).find("<numFmts"), std::string::npos);
    } else {
      EXPECT_EQ(after.read(i), before.read(i));
    }
  }
  // The prices' custom format is gone; their values are the same plain numbers.
  const XlsxWorkbook a = decodeXlsx(oneLine), b = decodeXlsx(repaired);
  EXPECT_EQ(b.sheets[0].rows[4].at(5)->textForm(), a.sheets[0].rows[4].at(5)->textForm());

  // Passed on untouched: styles over several lines, not a ZIP, malformed UTF-8 in the
  // styles, a workbook without styles.
  const std::string multiLine = readXlsxFixture("cqg_numfmts_multiline.xlsx");
  const std::string badUtf8 =
      withPart(oneLine, "xl/styles.xml", "<styleSheet><numFmts><numFmt formatCode=\"\xC3\"/></numFmts></styleSheet>");
  const std::string noStyles = withoutPart(oneLine, "xl/styles.xml");
  for (const std::string* bytes : {&multiLine, &badUtf8, &noStyles}) EXPECT_EQ(sanitizeXlsxStyles(*bytes), *bytes);
  EXPECT_EQ(sanitizeXlsxStyles("not,a,zip\n"), "not,a,zip\n");
  EXPECT_EQ(sanitizeXlsxStyles(""), "");
}

}  // namespace
}  // namespace vp::xlsx_tests
