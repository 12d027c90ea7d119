#pragma once
// The computed value a read-only view shows for a derived column whose cell is empty.
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

// A number (P&L, fee, R), a holding duration (show it with formatDurationCompact) or a
// ready text (risk utilisation, utilisation, risk load).
using FallbackValue = std::variant<double, std::chrono::microseconds, std::string>;

// By the column's semantic type: PNL_GROSS, PNL_NET, NET_RISK_RESULT, TOTAL_FEE,
// HOLDING_TIME, RISK_UTILIZATION; UTILIZATION and RISK_LOAD only with an active risk
// above 0. nullopt for other types and missing inputs.
std::optional<FallbackValue> resolveCellValueFallback(const ColumnRef& column, CellsRef cells,
                                                      const ColumnRefs& columns,
                                                      std::optional<double> activeRisk = std::nullopt,
                                                      const std::set<std::string>& excludedFeeSems = {});

}  // namespace vp
