/*
 * Feeds literal HTML to HtmlDocument and checks which table rows and cells come out, and that
 * markup nested too deeply is refused. The table tests build a document, take rows(), select cells
 * with children() or descendants(), and compare their text through texts(). The nesting tests
 * check the static nestingDepth() count on its own, then the constructor, which throws
 * HtmlNestingError when the depth passes the limit.
 */
#include "services/import/reading/html_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vp {
namespace {

std::vector<std::string> texts(const std::vector<HtmlElement>& cells) {
  std::vector<std::string> out;
  for (const auto& c : cells) out.push_back(c.text());
  return out;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  // n must not be negative: the product is unsigned, so -1 would ask reserve for an enormous size.
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(HtmlDocumentTest, RowsCellsClassesAndText) {
  const HtmlDocument doc(
      "<table><tr><td>a</td><td class=\"x  hidden\">b&nbsp;c</td><th> h </th></tr>"
      "<tr><td> <b>x</b>\xC2\xA0y <i>z</i> </td><td><table><tr><td>in</td></tr></table></td></tr></table>");
  const auto rows = doc.rows();
  ASSERT_EQ(rows.size(), 3u);  // the nested table's row too, in document order
  EXPECT_EQ(texts(rows[0].children("td")), (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(texts(rows[0].descendants({"td", "th"})), (std::vector<std::string>{"a", "b c", "h"}));
  // The second argument caps the matches: this row has two td cells and one comes back.
  EXPECT_EQ(rows[0].descendants({"td"}, 1).size(), 1u);
  // "x  hidden" splits at single blanks into "x", "" and "hidden".
  EXPECT_TRUE(rows[0].children("td")[1].hasClass("hidden"));
  EXPECT_FALSE(rows[0].children("td")[0].hasClass("hidden"));
  EXPECT_EQ(rows[1].children("td")[0].text(), "x y z");
  // text(false) leaves the two bytes of the no-break space alone, where text() turns them into a
  // plain blank; both trim the ends.
  EXPECT_EQ(rows[1].children("td")[0].text(false), "x\xC2\xA0y z");
  EXPECT_EQ(texts(rows[1].children("td")), (std::vector<std::string>{"x y z", "in"}));
  // descendants() also enters the nested table, so "in" comes twice: as the outer cell's text and
  // from the inner td.
  EXPECT_EQ(texts(rows[1].descendants({"td"})), (std::vector<std::string>{"x y z", "in", "in"}));
  EXPECT_EQ(rows[2].tag(), "tr");
}

TEST(HtmlDocumentTest, ImplicitlyClosedMarkupReadsAsABrowserReadsIt) {
  // Unclosed td and tr, no tbody, stray end tags, th-only rows, void elements.
  const HtmlDocument doc(
      "<table><tr><td>1<td>2<br><td><b>3</table></span>"
      "<table><tr><th>only<tr><td>x<img src=a><td>y</div></table>");
  const auto rows = doc.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(texts(rows[0].children("td")), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(rows[1].descendants({"td"}).empty());
  EXPECT_EQ(texts(rows[1].descendants({"th"})), (std::vector<std::string>{"only"}));
  EXPECT_EQ(texts(rows[2].children("td")), (std::vector<std::string>{"x", "y"}));
}

TEST(HtmlDocumentTest, PreScanCountsOnlyRealNesting) {
  struct Case {
    const char* name;
    std::string html;
    size_t depth;
  };
  // Depth is the largest number of elements open at once. A new td or tr closes the open one, so
  // 5000 unclosed rows still reach only table, tr, td, b = 4. A slash closes an svg path but not a
  // div, hence 1 against 40.
  const Case cases[] = {
      {"flat", "<p>a</p><p>b</p>", 1},
      {"unclosed cells and rows", "<table>" + repeat("<tr><td>a<td><b>b<td>c", 5000) + "</table>", 4},
      {"unclosed paragraphs", repeat("<p>text", 5000), 1},
      {"void elements", "<div>" + repeat("<br><img src=x><hr>", 5000) + "</div>", 1},
      {"comments and scripts", "<div><!-- <div><div> --><script>if (a<b) '<div>';</script></div>", 1},
      {"quoted attribute", "<div title=\"<div><div>\">x</div>", 1},
      {"svg self-closing", "<svg>" + repeat("<path d=\"M0 0\"/>", 5000) + "</svg>", 1},
      {"nested divs", repeat("<div>", 50) + repeat("</div>", 50), 50},
      {"self-closing div still opens", repeat("<div/>", 40), 40},
      {"stray end tags", "</td></tr><div></span></div></p>", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlDocument::nestingDepth(c.html), c.depth) << c.name;
  }
}

TEST(HtmlDocumentTest, DeepNestingIsRefusedBeforeParsing) {
  const std::string deep = repeat("<span>", 300000) + "x";
  EXPECT_THROW(HtmlDocument{deep}, HtmlNestingError);
  const std::string divs = repeat("<div>", static_cast<int>(kMaxHtmlNesting) + 1);
  EXPECT_THROW(HtmlDocument{divs}, HtmlNestingError);
  const std::string fits = repeat("<div>", static_cast<int>(kMaxHtmlNesting)) + "<table><tr><td>x";
  EXPECT_THROW(HtmlDocument{fits}, HtmlNestingError);  // the table's own levels count
  // 1000 divs plus table, tr and td make 1003 levels, which must stay within the limit.
  const std::string justFits = repeat("<div>", 1000) + "<table><tr><td>deep</td></tr></table>";
  const HtmlDocument doc(justFits);
  ASSERT_EQ(doc.rows().size(), 1u);
  EXPECT_EQ(doc.rows()[0].children("td")[0].text(), "deep");
}

TEST(HtmlDocumentTest, EmptyBinaryAndTruncatedInput) {
  EXPECT_TRUE(HtmlDocument("").rows().empty());
  // The explicit length keeps the zero bytes; without it the string would end after 8 bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20);
  EXPECT_TRUE(HtmlDocument(png).rows().empty());
  // The input stops inside a start tag, so that cell never exists, while the unclosed row and its
  // finished cell 3 are kept.
  const HtmlDocument cut("<table><tr><td>1</td><td>2</td></tr><tr><td>3</td><td cla");
  const auto rows = cut.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(texts(rows[0].children("td")), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(texts(rows[1].children("td")), (std::vector<std::string>{"3"}));
}

}  // namespace
}  // namespace vp
