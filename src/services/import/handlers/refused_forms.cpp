#include "services/import/handlers/refused_forms.h"

#include <vector>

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

}  // namespace vp
