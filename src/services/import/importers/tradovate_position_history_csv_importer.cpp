/*
 * Connects a position history report to the shared position history import. The report already
 * holds round trips, so no executions are built or paired here. run supplies the columns, messages
 * and a commission rate chosen by plan, while extractRoundTrips and displayLine offer the reading
 * and the formatting on their own.
 */
#include "services/import/importers/tradovate_position_history_csv_importer.h"

namespace vp {

namespace {

// Used both for the import's debug tag and for each StatementZone, so the two carry the same name.
constexpr const char* kTradovatePositionHistoryCsvTag = "tradovate-poshist";

}  // namespace

bool TradovatePositionHistoryCsvImporter::validate(std::string_view text) { return isPositionHistoryReport(text); }

const std::vector<ColumnSpec>& TradovatePositionHistoryCsvImporter::columnSpecs() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. DIRECTION alone carries a list of choices, as its cells are limited to Long and Short.
  static const std::vector<ColumnSpec> specs = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", std::nullopt, 150},
      {"Ticker", "autocomplete", "TICKER", std::nullopt, 100},
      {"Direction", "dropdown", "DIRECTION", std::vector<std::string>{"Long", "Short"}, 100},
      {"Quantity", "number", "QUANTITY", std::nullopt, 100},
      {"Entry Price", "number", "ENTRY_PRICE", std::nullopt, 100},
      {"Avg Entry Price", "number", "ENTRY_PRICE_AVG", std::nullopt, 110},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME", std::nullopt, 150},
      {"Exit Price", "number", "EXIT_PRICE", std::nullopt, 100},
      {"Avg Exit Price", "number", "EXIT_PRICE_AVG", std::nullopt, 110},
      {"Holding Time", "text", "HOLDING_TIME", std::nullopt, 110},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
      {"PnL Gross", "number", "PNL_GROSS", std::nullopt, 110},
      {"PnL Net", "number", "PNL_NET", std::nullopt, 110},
  };
  return specs;
}

std::vector<PosHistRoundTrip> TradovatePositionHistoryCsvImporter::extractRoundTrips(std::string_view content,
                                                                                     const std::string& timezoneId) {
  return readPositionHistory(content, StatementZone(timezoneId, kTradovatePositionHistoryCsvTag));
}

std::string TradovatePositionHistoryCsvImporter::displayLine(const PosHistRoundTrip& t, const std::string& timezoneId) {
  // Pass the same zone id as for the reading, or the line shows other clock times than the report.
  // The temporary StatementZone lives until the full expression ends, so its zone is still there
  // while the line is built.
  return positionHistoryDisplayLine(t, StatementZone(timezoneId, kTradovatePositionHistoryCsvTag).zone());
}

ImportResult TradovatePositionHistoryCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                                      TradovatePlan plan, const std::string& sheetId,
                                                      const std::string& timezoneId, const std::string& userId) {
  // The plan is captured by value and used only in ratePerSide, which looks the rate up by symbol
  // each time it is called.
  PositionHistoryImport import;
  import.platform = "Tradovate";
  import.debugTag = kTradovatePositionHistoryCsvTag;
  import.idPrefix = "tvposhist";
  import.noRoundTripsMessage =
      "No round-trips found in the Tradovate Position History CSV. Export from web platform \u2192 Position "
      "History \u2192 Download Report.";
  import.columns = columnSpecs();
  import.ratePerSide = [plan](const std::string& symbol) { return rateFor(symbol, plan); };
  return runPositionHistoryImport(_db, content, onProgress, import, sheetId, timezoneId, userId);
}

}  // namespace vp
