#pragma once
// Gross P&L, total fee and net P&L of a trade from its cells. No result when an input is
// missing or unreadable.
#include <optional>
#include <set>
#include <string>

#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

// Fee types summed into net P&L when the template has no TOTAL_FEE column.
inline const std::set<std::string>& netPnlFeeTypes() {
  static const std::set<std::string> kTypes{"COMMISSIONS", "COMMISSION", "FEE", "FEES", "SWAP", "FUNDING_FEE"};
  return kTypes;
}

// The contract multiplier of a trade: the MULTIPLIER cell when set and not 0; else 1
// when an ASSET_CLASS cell names neither futures nor options (a stock whose ticker
// happens to equal a futures root); else the ticker's contract multiplier, 1 when unknown.
double tradeMultiplier(CellsRef cells, const ColumnRefs& columns);

// Whether the trade's ASSET_CLASS cell, when there is one, allows futures lookups
// ("Futures", "Options" and their singular, any case). True without such a cell.
bool assetClassAllowsContractLookup(CellsRef cells, const ColumnRefs& columns);

// (exit - entry) x quantity x multiplier x sign; long when the direction contains
// "long" or "buy", short otherwise. Needs entry, exit, quantity and direction.
std::optional<double> computePnlGross(CellsRef cells, const ColumnRefs& columns);

// Sum of |FEE|, |COMMISSIONS|, |SWAP|, |FUNDING_FEE|; nullopt when none is present.
std::optional<double> computeTotalFee(CellsRef cells, const ColumnRefs& columns);

// Gross (the PNL_GROSS cell, else computed) minus fees: the TOTAL_FEE cell (else the
// computed total) when the template has a TOTAL_FEE column, else the present cells of
// the six fee types that are not in `excludedFeeTypes`.
std::optional<double> computePnlNet(CellsRef cells, const ColumnRefs& columns,
                                    const std::set<std::string>& excludedFeeTypes);

}  // namespace vp
