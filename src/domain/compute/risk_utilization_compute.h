#pragma once
// The share of the planned risk a trade actually deployed.
#include <optional>
#include <string>

#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

// RISK_DOLLARS / PLANNED_RISK_DOLLARS x 100, rounded, followed by "%" ("80%"); nullopt
// when either is missing or the planned risk is 0.
std::optional<std::string> computeRiskUtilizationString(CellsRef cells, const ColumnRefs& columns);

}  // namespace vp
