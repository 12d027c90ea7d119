#pragma once
// The forex importers' test bench: the statement importers' database and readers, the
// fixtures of tests/fixtures/import/forex, and small MT4 statements built from rows.
#include <string>
#include <vector>

#include "statement_import_fixture.h"

namespace vp::import_tests {

inline std::string readForexFixture(const std::string& name) {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/import/forex/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One closed-transactions row of 14 cells.
inline std::string mt4Row(const std::string& ticket, const std::string& open, const std::string& type,
                          const std::string& size, const std::string& symbol, const std::string& openPrice,
                          const std::string& close, const std::string& closePrice,
                          const std::string& commission = "0.00", const std::string& taxes = "0.00",
                          const std::string& swap = "0.00", const std::string& profit = "0.00") {
  const std::vector<std::string> cells = {ticket, open,       type,       size,  symbol, openPrice, "0.00000",
                                          "0.00000", close,   closePrice, commission, taxes, swap, profit};
  std::string row = "<tr align=right>";
  for (const auto& c : cells) row += "<td>" + c + "</td>";
  return row + "</tr>\n";
}

// A detailed statement around the rows, headed `heading`.
inline std::string mt4Statement(const std::string& rows, const std::string& heading = "Closed Transactions:") {
  return "<html><head><title>Statement: 7 - Test</title></head><body><table>\n"
         "<tr><td colspan=14><b>Account: 7 Name: Test Currency: USD</b></td></tr>\n"
         "<tr align=left><td colspan=13><b>" +
         heading + "</b></td></tr>\n" + rows +
         "<tr align=left><td colspan=13><b>Open Trades:</b></td></tr>\n</table></body></html>\n"
         "<!-- closed transactions: padding so that a tiny statement still passes the length test -->";
}

}  // namespace vp::import_tests
