#pragma once
// The auto-computed columns: which outputs exist, which inputs feed them, and the pure
// recomputation of one trade's cells. Values written here are texts, and each written
// column is marked in the cell map's "_auto" map so a later pass may refresh it; a value
// the user typed or an importer wrote is never overwritten.
//
// Outputs are computed in dependency order (holding time, gross P&L, total fee, net P&L,
// net R, then utilisation, risk load, risk utilisation), each reading the values
// refreshed before it in the same pass, so one pass leaves no output stale.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

// HOLDING_TIME, PNL_GROSS, PNL_NET, TOTAL_FEE, NET_RISK_RESULT, UTILIZATION, RISK_LOAD,
// RISK_UTILIZATION (the order in which callers list them).
const std::vector<std::string>& autoOutputs();
bool isAutoOutput(std::string_view semanticType);

// The outputs a change of this input type feeds directly (empty for other types).
const std::vector<std::string>& directOutputsAffectedBy(std::string_view inputType);
// Every output a change of this type reaches, directly or through other outputs (a fee
// edit reaches net P&L and through it net R), in computation order.
std::vector<std::string> outputsAffectedBy(std::string_view inputType);
// The auto outputs among `outputs`, once each, in computation order.
std::vector<std::string> inComputationOrder(const std::vector<std::string>& outputs);

// True when the cell map's "_auto" map marks the column with true, 1, "1" or "true".
bool wasAutoComputed(CellsRef cells, std::string_view columnId);
// Not null and, for text, not blank. Numbers, booleans and lists always count.
bool isPresentValue(const Json& value);

// Semantic type -> id of the last column of that type (the column an output is written to).
std::map<std::string, std::string> outputColumnsByType(const ColumnRefs& columns);

// The stored text of one output for these cells: "2h 5m", "250.0", "$250 / $375",
// "83% (2) / +$75 (3)", "80%"; nullopt when the inputs give no result. Numbers are
// rounded to 10 decimals first (roundStatementAmount). `activeRisk` at or below 0
// disables UTILIZATION and RISK_LOAD.
std::optional<std::string> formatComputedValue(const ColumnRefs& columns, const std::set<std::string>& excludedFeeTypes,
                                               std::string_view output, CellsRef cells, double activeRisk);

// Recomputes the given outputs of one trade (in computation order). Returns the new cell
// map when anything changed, nullopt when nothing did. A column holding a present value
// that is not marked auto is left alone; an output without a result keeps its cell.
std::optional<Json> backfillForTrade(const ColumnRefs& columns, const std::set<std::string>& excludedFeeTypes,
                                     const std::vector<std::string>& outputs,
                                     const std::map<std::string, std::string>& typeToColumn, CellsRef cells,
                                     double activeRisk);

// After an edit of a cell of `changedType` (nullopt or empty for a free column: all
// eight outputs), the trade's cell map with its affected auto values refreshed; the
// given map itself when nothing changed.
Json recomputeAffectedAutoValues(const ColumnRefs& columns, std::optional<std::string_view> changedType,
                                 const std::set<std::string>& excludedFeeTypes, const Json& cells,
                                 double activeRisk);
Json recomputeAffectedAutoValues(const ColumnRefs& columns, std::optional<std::string_view> changedType,
                                 const std::set<std::string>& excludedFeeTypes, const TradeCells& cells,
                                 double activeRisk);

// A user's edit of the column: its "_auto" mark goes (the "_auto" key too once no mark is
// left), so the typed value wins from now on. Cells without that mark are left alone.
void clearAutoComputedMarker(Json& cells, std::string_view columnId);

}  // namespace vp
