#pragma once
// The Position History report that several futures web platforms download in one layout:
// every row is a closed round trip (one buy fill paired with one sell fill) in the wall
// clock of a zone the user picks. Nothing is paired and no fills are stored. Commissions
// come from the file when any round trip has one, else from the user's plan.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"
#include "services/import/statement/statement_zone.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

struct PosHistRoundTrip {
  std::string symbol;
  std::string direction;  // "Long" or "Short"
  double quantity = 0.0;
  int64_t entryTime = 0;  // epoch ms
  int64_t exitTime = 0;
  double entryPrice = 0.0;  // of the opening fill
  double exitPrice = 0.0;   // of the closing fill
  std::optional<double> avgEntryPrice;
  std::optional<double> avgExitPrice;
  std::optional<double> pnl;
  std::optional<double> commission;
  std::string buyFillId;
  std::string sellFillId;
  bool operator==(const PosHistRoundTrip&) const = default;
};

// The header holds the twelve report columns (any order and case, extra columns allowed).
bool isPositionHistoryReport(std::string_view text);

// Rows in file order; rows that fail a test are dropped. A bought time after the sold
// time makes a Short whose entry is the sell side.
std::vector<PosHistRoundTrip> readPositionHistory(std::string_view content, const StatementZone& zone);

// "MM/DD HH:MM · symbol · direction · quantity · entry→exit", on the zone's wall clock.
std::string positionHistoryDisplayLine(const PosHistRoundTrip& trip, const date::time_zone* zone);

// A plan's price of a round trip: the per-side rate for each contract on both sides,
// rounded half away from zero to cents.
double planCommission(double ratePerSide, double quantity);

struct PositionHistoryImport {
  std::string platform;  // "Tradovate": the labels' and messages' platform
  std::string debugTag;  // "tradovate-poshist"
  std::string idPrefix;  // "tvposhist": external ids "tvposhist:<buy>-<sell>", keys "tvposhist_<i>"
  std::string noRoundTripsMessage;
  std::vector<ColumnSpec> columns;
  // The per-side rate of a product under the user's plan; nullopt for none.
  std::function<std::optional<double>(const std::string& symbol)> ratePerSide;
};

ImportResult runPositionHistoryImport(db::AppDatabase& db, std::string_view content,
                                      const StatementProgress& onProgress, const PositionHistoryImport& import,
                                      const std::string& sheetId, const std::string& timezoneId,
                                      const std::string& userId);

}  // namespace vp
