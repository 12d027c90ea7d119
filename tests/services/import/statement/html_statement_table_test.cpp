// The header map and cell reads of the HTML statements, and the statement number reader.
#include "services/import/statement/html_statement_table.h"

#include <gtest/gtest.h>

#include "services/import/parsing/value_parser.h"

namespace vp {
namespace {

TEST(HtmlStatementTableTest, HeaderPositions) {
  // Header names are trimmed and lowercased, but the name searched for is taken as given, so
  // callers must pass lower case: find("Symbol") finds nothing.
  const HeaderPositions h({"ID", "Symbol", " x ", "symbol", "Opening time (UTC+3)", "Opening time"});
  EXPECT_EQ(h.size(), 5u);          // six cells, "symbol" twice
  EXPECT_EQ(h.find("symbol"), 3u);  // the later position
  EXPECT_EQ(h.find("Symbol"), std::nullopt);
  // The names are tried in the order given. "deal id" is absent, so "id" answers with position 0.
  EXPECT_EQ(h.findAny({"deal id", "id"}), 0u);
  EXPECT_EQ(h.findPrefix("opening time"), 4u);  // the first name in header order
  EXPECT_EQ(h.findPrefix("closing"), std::nullopt);

  const std::vector<std::string> cells = {"a", "b"};
  EXPECT_EQ(cellOrThrow(cells, 1, 7, "b"), "b");
  try {
    // The index counts from 0 while the message counts from 1, so index 4 is reported as column 5.
    cellOrThrow(cells, 4, 7, "profit");
    ADD_FAILURE();
  } catch (const StatementRowError& e) {
    // rfind from position 0 tests only how the message begins, so more text may follow it.
    EXPECT_EQ(std::string(e.what()).rfind("Row 7 after the header has 2 cells, so its \"profit\" cell (column 5) is "
                                          "missing.",
                                          0),
              0u)
        << e.what();
  }
}

TEST(HtmlStatementTableTest, NumbersReadAsTheCellReaderReadsThem) {
  const char* texts[] = {"1.09512", "-0.42", "0",         "-0",  "007",   "12345678901234567890",
                         "1.",      ".5",    "-",         "+1",  "1e3",   "1,234.50",
                         "0,5",     "1 000", "USD 12.50", "abc", "1.2.3", ""};
  for (const char* t : texts) {
    // The expected value comes from the general cell reader, so the two readers can't drift apart
    // unnoticed. The empty text is not passed to that reader; no value is expected for it
    // directly.
    const auto expected = *t ? readNumericCell(t) : std::nullopt;
    EXPECT_EQ(statementCellNumber(t), expected) << t;
  }
  EXPECT_TRUE(equalsCaseless("SeLL", "sell"));
  EXPECT_FALSE(equalsCaseless("sells", "sell"));
  EXPECT_FALSE(equalsCaseless("", "sell"));
}

}  // namespace
}  // namespace vp
