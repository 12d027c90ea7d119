/*
 * A thin front for the shared futures orders code: validation, reading, column specs and display
 * lines are all passed on to it. What is set here is the wording, the tags and the time zone that
 * run hands to the reader.
 */
#include "services/import/importers/tradovate_csv_importer.h"

#include "services/import/statement/futures_orders_import.h"

namespace vp {

bool TradovateCsvImporter::validate(std::string_view text) { return isOrdersTabReport(text); }

const std::vector<ColumnSpec>& TradovateCsvImporter::futuresColumnSpecs() { return futuresOrderColumnSpecs(); }

// Reads without a zone, unlike run, so the times can differ from the imported ones when a zone was
// chosen.
std::vector<Execution> TradovateCsvImporter::extractExecutions(std::string_view content) {
  return readOrdersTab(content);
}

std::string TradovateCsvImporter::displayLine(const PairedTrade& t) { return futuresOrderDisplayLine(t); }

ImportResult TradovateCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                       const std::string& sheetId, const std::string& userId) {
  // The empty zone selects the longer overload, which does the work.
  return run(content, onProgress, sheetId, "", userId);
}

ImportResult TradovateCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                       const std::string& sheetId, const std::string& timezone,
                                       const std::string& userId) {
  // The callback holds content as a view and timezone by reference, so both must stay alive until
  // the import returns.
  FuturesOrdersImport import;
  import.platform = "Tradovate";
  import.sourceLabel = "Tradovate Orders";
  import.noTradesMessage =
      "No closed Filled orders found in the Tradovate CSV. Make sure you exported the Orders tab with the right "
      "date range and that the file has rows with Status='Filled'.";
  import.debugTag = "tradovate";
  import.idPrefix = "tv";
  import.executions = [content, &timezone] { return readOrdersTab(content, timezone); };
  return runFuturesOrdersImport(_db, import, onProgress, sheetId, userId);
}

}  // namespace vp
