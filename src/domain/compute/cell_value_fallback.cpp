/*
 * Picks the compute function that matches a column's semantic type and returns its outcome as one
 * optional variant. The comparisons run from top to bottom, and the first match returns at once,
 * with a value or nullopt. Nothing is stored or written back, so each call computes again from the
 * cells it is given.
 */
#include "domain/compute/cell_value_fallback.h"

#include "domain/compute/holding_time_compute.h"
#include "domain/compute/net_r_compute.h"
#include "domain/compute/pnl_compute.h"
#include "domain/compute/risk_load_compute.h"
#include "domain/compute/risk_utilization_compute.h"

namespace vp {

namespace {

// T decides which alternative the variant holds: a double stays a number, microseconds a duration,
// a std::string a ready text.
template <typename T>
std::optional<FallbackValue> wrap(std::optional<T> v) {
  if (!v) return std::nullopt;
  return FallbackValue(std::move(*v));
}

}  // namespace

std::optional<FallbackValue> resolveCellValueFallback(const ColumnRef& column, CellsRef cells,
                                                      const ColumnRefs& columns, std::optional<double> activeRisk,
                                                      const std::set<std::string>& excludedFeeSems) {
  const std::string& type = column.semanticType;
  if (type.empty()) return std::nullopt;
  if (type == "PNL_GROSS") return wrap(computePnlGross(cells, columns));
  if (type == "PNL_NET") return wrap(computePnlNet(cells, columns, excludedFeeSems));
  if (type == "NET_RISK_RESULT") return wrap(computeNetR(cells, columns, excludedFeeSems));
  if (type == "TOTAL_FEE") return wrap(computeTotalFee(cells, columns));
  if (type == "HOLDING_TIME") return wrap(computeHoldingDuration(cells, columns));
  if (type == "RISK_UTILIZATION") return wrap(computeRiskUtilizationString(cells, columns));
  if (type == "UTILIZATION" || type == "RISK_LOAD") {
    // A missing active risk ends here; one of 0 or less goes through and is turned down by
    // computeRiskLoadFor.
    if (!activeRisk) return std::nullopt;
    auto load = computeRiskLoadFor(cells, columns, *activeRisk);
    if (!load) return std::nullopt;
    return FallbackValue(type == "UTILIZATION" ? formatUtilizationCell(*load) : formatRiskLoadCell(*load));
  }
  return std::nullopt;
}

}  // namespace vp
