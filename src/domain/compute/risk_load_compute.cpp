/*
 * Sizes a futures position from a risk budget and a stop distance in ticks, and formats the
 * outcome for two kinds of cell. computeRiskLoadFor checks the trade's cells and passes plain
 * numbers to computeRiskLoad, which does the arithmetic. resolveAutoComputeContext runs the same
 * computation and adds a flag for each precondition. The formatters only read a finished result.
 */
#include "domain/compute/risk_load_compute.h"

#include <cmath>

#include "domain/broker/contract_specs.h"
#include "domain/compute/cell_readers.h"
#include "domain/compute/pnl_compute.h"
#include "domain/utils/number_text.h"

namespace vp {

std::optional<RiskLoadResult> computeRiskLoad(std::string_view symbol, double budget, double stopTicks) {
  // Written as !(x > 0) so that NaN, for which every comparison is false, is refused as well.
  if (!(budget > 0) || !(stopTicks > 0) || !std::isfinite(budget) || !std::isfinite(stopTicks))
    return std::nullopt;
  auto tickValue = futuresTickDollarValue(symbol);
  if (!tickValue || !(*tickValue > 0)) return std::nullopt;
  double perContract = stopTicks * *tickValue;
  if (!(perContract > 0) || !std::isfinite(perContract)) return std::nullopt;
  // Rounds down so that the cost stays within the budget. With a budget of 600, 20 ticks and a
  // tick value of 12.5, one contract risks 250 and 600 / 250 = 2.4 gives 2.
  double safe = std::floor(budget / perContract);
  // Beyond 2^53 contracts the count is no longer a whole number anyway.
  if (!(safe < 9007199254740992.0)) return std::nullopt;
  RiskLoadResult r;
  // Has to follow the bound check above, because casting a double that int64_t cannot hold is
  // undefined.
  r.safeContracts = static_cast<int64_t>(safe);
  r.aggressiveContracts = r.safeContracts + 1;
  // The example gives costs of 500 and 750, a utilization of 83.3 percent and an overrun of 150. A
  // budget below one contract gives 0 safe contracts at cost 0, and 1 aggressive one.
  r.safeCost = static_cast<double>(r.safeContracts) * perContract;
  r.aggressiveCost = static_cast<double>(r.aggressiveContracts) * perContract;
  r.utilizationPercent = r.safeCost / budget * 100;
  r.aggressiveOverrun = r.aggressiveCost - budget;
  return r;
}

std::optional<RiskLoadResult> computeRiskLoadFor(CellsRef cells, const ColumnRefs& columns, double activeRisk) {
  if (!(activeRisk > 0)) return std::nullopt;
  auto ticker = readTypeString(cells, columns, "TICKER");
  if (!ticker || !isUsFuturesSymbol(*ticker)) return std::nullopt;
  // A ticker can match a futures symbol while the asset class says otherwise; the asset class
  // wins.
  if (!assetClassAllowsContractLookup(cells, columns)) return std::nullopt;
  auto stopTicks = readTypeDouble(cells, columns, "STOP_TICKS");
  if (!stopTicks) return std::nullopt;
  return computeRiskLoad(*ticker, activeRisk, *stopTicks);
}

AutoComputeContext resolveAutoComputeContext(CellsRef cells, const ColumnRefs& columns, double activeRisk) {
  AutoComputeContext ctx;
  auto tickerColumn = findColumnId(columns, "TICKER");
  auto stopColumn = findColumnId(columns, "STOP_TICKS");
  ctx.hasTickerColumn = tickerColumn.has_value();
  ctx.hasStopTicksColumn = stopColumn.has_value();
  auto ticker = readCellString(cells, tickerColumn);
  ctx.isUsFutures = ticker && isUsFuturesSymbol(*ticker);
  // Tests only for text that is not blank, so the flag can be true while the result is empty
  // because the text is not a positive number.
  ctx.hasStopTicks = readCellString(cells, stopColumn).has_value();
  ctx.hasPropRisk = activeRisk > 0;
  ctx.result = computeRiskLoadFor(cells, columns, activeRisk);
  return ctx;
}

std::string formatRiskLoadCell(const RiskLoadResult& r) {
  // The sign is written before the "$" and the amount without one. The example reads "83% (2) /
  // +$150 (3)".
  return fixedText(r.utilizationPercent, 0) + "% (" + std::to_string(r.safeContracts) + ") / " +
         (r.aggressiveOverrun >= 0 ? "+" : "-") + "$" + fixedText(std::fabs(r.aggressiveOverrun), 0) + " (" +
         std::to_string(r.aggressiveContracts) + ")";
}

std::string formatUtilizationCell(const RiskLoadResult& r) {
  // Safe cost first, aggressive cost second: "$500 / $750" in the same example.
  return "$" + fixedText(r.safeCost, 0) + " / $" + fixedText(r.aggressiveCost, 0);
}

}  // namespace vp
