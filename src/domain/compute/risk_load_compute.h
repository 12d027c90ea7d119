#pragma once
// How many futures contracts fit a risk budget at a given stop, and the two cell texts
// that show it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

struct RiskLoadResult {
  int64_t safeContracts = 0;        // floor(budget / risk per contract)
  int64_t aggressiveContracts = 0;  // safeContracts + 1
  double safeCost = 0;              // safeContracts x risk per contract
  double aggressiveCost = 0;        // aggressiveContracts x risk per contract
  double utilizationPercent = 0;    // safeCost / budget x 100
  double aggressiveOverrun = 0;     // aggressiveCost - budget
  bool operator==(const RiskLoadResult&) const = default;
};

// Risk per contract = stop ticks x the root's tick dollar value. nullopt unless the
// budget, the stop and that value are all above 0 (and the count fits 53 bits).
std::optional<RiskLoadResult> computeRiskLoad(std::string_view symbol, double budget, double stopTicks);

// computeRiskLoad for a trade: needs an active risk above 0, a TICKER that is a US
// futures root (and an ASSET_CLASS, when present, of futures or options) and STOP_TICKS.
std::optional<RiskLoadResult> computeRiskLoadFor(CellsRef cells, const ColumnRefs& columns, double activeRisk);

// computeRiskLoadFor with what the auto-calculation info dialog ticks.
struct AutoComputeContext {
  std::optional<RiskLoadResult> result;
  bool hasTickerColumn = false;
  bool hasStopTicksColumn = false;
  bool isUsFutures = false;   // the ticker cell holds a US futures symbol
  bool hasStopTicks = false;  // the stop-ticks cell holds a non-blank text
  bool hasPropRisk = false;   // the active risk per trade is above 0
  bool operator==(const AutoComputeContext&) const = default;
};
// The ticker and stop-ticks columns are the first of their type.
AutoComputeContext resolveAutoComputeContext(CellsRef cells, const ColumnRefs& columns, double activeRisk);

// "83% (2) / +$75 (3)": utilisation, safe contracts, overrun of the aggressive size.
std::string formatRiskLoadCell(const RiskLoadResult& result);
// "$250 / $375": safe cost and aggressive cost.
std::string formatUtilizationCell(const RiskLoadResult& result);

}  // namespace vp
