/*
 * Hands the report text to the shared orders-tab functions for checking, reading and display
 * lines, and starts an import by filling a settings struct with this source's labels, ids and
 * reader.
 */
#include "services/import/importers/ninjatrader_orders_csv_importer.h"

#include "services/import/statement/futures_orders_import.h"

namespace vp {

bool NinjaTraderOrdersCsvImporter::validate(std::string_view text) { return isOrdersTabReport(text); }

std::vector<Execution> NinjaTraderOrdersCsvImporter::extractExecutions(std::string_view content) {
  return readOrdersTab(content);
}

std::string NinjaTraderOrdersCsvImporter::displayLine(const PairedTrade& t) { return futuresOrderDisplayLine(t); }

ImportResult NinjaTraderOrdersCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                               const std::string& sheetId, const std::string& userId) {
  // Its reader lambda copies the view, not the text behind it, so the caller's buffer must stay
  // alive until runFuturesOrdersImport returns.
  FuturesOrdersImport import;
  import.platform = "NinjaTrader";
  import.sourceLabel = "NinjaTrader Orders";
  import.noTradesMessage =
      "No closed Filled orders found in the NinjaTrader Orders CSV. Make sure you exported the Orders tab with the "
      "right date range and that the file has rows with Status='Filled'.";
  import.debugTag = "ntorders";
  import.idPrefix = "ntord";
  import.executions = [content] { return readOrdersTab(content); };
  return runFuturesOrdersImport(_db, import, onProgress, sheetId, userId);
}

}  // namespace vp
