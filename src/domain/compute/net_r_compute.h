#pragma once
// The fee-inclusive R multiple of a trade.
#include <optional>
#include <set>
#include <string>

#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

// Net P&L (the PNL_NET cell, else computed) divided by, in this order of preference:
// RISK_DOLLARS when not 0; |entry - stop| x size x MULTIPLIER (1 when missing; the size
// is ENTRY_POSITION_SIZE when the template has that column, else QUANTITY) when not 0;
// else planned R (RISK_RESULT) x net / gross when gross is not 0. nullopt otherwise.
std::optional<double> computeNetR(CellsRef cells, const ColumnRefs& columns,
                                  const std::set<std::string>& excludedFeeTypes);

// computeNetR with what the net R info dialog ticks: which inputs the template and the
// trade have.
struct NetRContext {
  std::optional<double> value;
  bool hasPnlNetColumn = false;  // the template has a PNL_NET column
  bool hasPnlNet = false;        // net P&L is stored or computable
  bool hasRiskColumn = false;    // the template has a RISK_DOLLARS column
  bool hasNonZeroRisk = false;   // RISK_DOLLARS holds a number other than 0
  bool hasStopInputs = false;    // entry, stop-loss and position size are all present
  bool operator==(const NetRContext&) const = default;
};
NetRContext resolveNetRContext(CellsRef cells, const ColumnRefs& columns,
                               const std::set<std::string>& excludedFeeTypes);

}  // namespace vp
