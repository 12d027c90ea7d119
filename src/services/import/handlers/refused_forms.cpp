#include "services/import/handlers/refused_forms.h"

#include <vector>

#include "domain/utils/unicode.h"
#include "services/import/reading/html_document.h"
#include "services/import/statement/forex_statement.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

std::optional<std::string> tradovateFormRefusal(std::string_view content) {
  static const std::vector<std::string_view> performance = {"symbol",   "buyFillId",       "sellFillId", "qty",
                                                            "buyPrice", "sellPrice",       "pnl",
                                                            "boughtTimestamp", "soldTimestamp"};
  if (!headerHasAll(content, performance)) return std::nullopt;
  return "This is Tradovate's Performance export: it pairs buy and sell fills itself and has no order ids, order "
         "status or positions, which the Orders and Position History exports carry. Export from the web platform "
         "\u2192 Position History \u2192 Download Report, or use the desktop Orders tab, and import that file.";
}

std::optional<std::string> ninjaTraderFormRefusal(std::string_view content) {
  static const std::vector<std::string_view> executions = {"Instrument", "Action", "Quantity", "Price",
                                                           "Time",       "E/X",    "Position"};
  if (!headerHasAll(content, executions)) return std::nullopt;
  return "This is NinjaTrader's Executions grid: it lists single fills and has no trades (no market position, "
         "entry and exit prices and times, or profit per trade). Export the Trades grid instead: Control Center "
         "\u2192 Trade Performance \u2192 Trades \u2192 Generate \u2192 Right-click Export, or use the web Orders "
         "report.";
}

namespace {

// A row of the Positions table by shape alone: open time, position, symbol, buy or sell,
// and the close time in the ninth visible cell (an order row has no such close time).
bool isMt5PositionRow(const std::vector<HtmlElement>& all) {
  std::vector<std::string> cells;
  for (const HtmlElement& cell : all) {
    if (cell.hasClass("hidden")) continue;
    cells.push_back(cell.text());
  }
  if (cells.size() < 13) return false;
  const std::string type = toLowerUtf8(cells[3]);
  return parseDottedDateTime(cells[0]) && parseDottedDateTime(cells[8]) && !cells[1].empty() &&
         !cells[2].empty() && (type == "buy" || type == "sell");
}

}  // namespace

std::optional<std::string> mt5FormRefusal(std::string_view content) {
  if (!containsCaseless(content, "<title>") || !containsCaseless(content, "<tr")) return std::nullopt;
  bool section = false;
  try {
    const HtmlDocument doc(content);
    for (const HtmlElement& row : doc.rows()) {
      if (row.descendants({"th"}, 2).size() == 1) section = true;
      if (!section) continue;
      if (isMt5PositionRow(row.descendants({"td"}))) {
        return "This is a MetaTrader 5 trade history report in another language: it has no English \"Trade "
               "History\" title and \"Positions\" heading, by which the importer finds the closed positions. "
               "Switch MetaTrader 5 to English (View \u2192 Languages \u2192 English, then restart it), save the "
               "report again from the History tab \u2192 right-click \u2192 Report \u2192 HTML, and import that "
               "file.";
      }
    }
  } catch (const HtmlNestingError&) {
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vp
