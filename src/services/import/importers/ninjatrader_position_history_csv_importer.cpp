/*
 * Binds the shared position-history code to this source's names, columns and commission rates.
 * Checking, reading and display lines go straight to the shared functions, after a zone id has
 * been turned into a StatementZone. An import run fills a PositionHistoryImport and passes it on
 * with the raw text and the zone id, so run itself parses nothing.
 */
#include "services/import/importers/ninjatrader_position_history_csv_importer.h"

namespace vp {

namespace {

// One constant serves the zone lookups and run's debugTag, so the two cannot drift apart.
constexpr const char* kNinjatraderPositionHistoryCsvTag = "ninjatrader-poshist";

}  // namespace

bool NinjaTraderPositionHistoryCsvImporter::validate(std::string_view text) { return isPositionHistoryReport(text); }

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. run copies it into its settings.
const std::vector<ColumnSpec>& NinjaTraderPositionHistoryCsvImporter::columnSpecs() {
  // The average prices go to the entry and exit price columns: no columns of their own.
  static const std::vector<ColumnSpec> specs = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", std::nullopt, 150},
      {"Ticker", "autocomplete", "TICKER", std::nullopt, 100},
      {"Direction", "dropdown", "DIRECTION", std::vector<std::string>{"Long", "Short"}, 100},
      {"Quantity", "number", "QUANTITY", std::nullopt, 100},
      {"Entry Price", "number", "ENTRY_PRICE", std::nullopt, 100},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME", std::nullopt, 150},
      {"Exit Price", "number", "EXIT_PRICE", std::nullopt, 100},
      {"Holding Time", "text", "HOLDING_TIME", std::nullopt, 110},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
      {"PnL Gross", "number", "PNL_GROSS", std::nullopt, 110},
      {"PnL Net", "number", "PNL_NET", std::nullopt, 110},
  };
  return specs;
}

std::vector<NtPosHistRoundTrip> NinjaTraderPositionHistoryCsvImporter::extractRoundTrips(
    std::string_view content, const std::string& timezoneId) {
  return readPositionHistory(content, StatementZone(timezoneId, kNinjatraderPositionHistoryCsvTag));
}

std::string NinjaTraderPositionHistoryCsvImporter::displayLine(const NtPosHistRoundTrip& t,
                                                               const std::string& timezoneId) {
  return positionHistoryDisplayLine(t, StatementZone(timezoneId, kNinjatraderPositionHistoryCsvTag).zone());
}

ImportResult NinjaTraderPositionHistoryCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                                        NinjaTraderPlan plan, const std::string& sheetId,
                                                        const std::string& timezoneId, const std::string& userId) {
  // Text and zone id travel beside these settings, not inside them.
  PositionHistoryImport import;
  import.platform = "NinjaTrader";
  import.debugTag = kNinjatraderPositionHistoryCsvTag;
  import.idPrefix = "ntposhist";
  import.noRoundTripsMessage =
      "No round-trips found in the NinjaTrader Position History CSV. Export from web platform \u2192 Positions "
      "\u2192 Position History \u2192 Download Report.";
  import.columns = columnSpecs();
  import.ratePerSide = [plan](const std::string& symbol) { return rateFor(symbol, plan); };
  // The rate callback holds its own copy of the plan and asks rateFor symbol by symbol, so one
  // file may mix instruments with different rates.
  return runPositionHistoryImport(_db, content, onProgress, import, sheetId, timezoneId, userId);
}

}  // namespace vp
