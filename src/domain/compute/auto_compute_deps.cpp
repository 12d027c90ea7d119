/*
 * Keeps the computed columns of a trade in step with their inputs. A changed input type is looked
 * up in a dependency table and followed through to every output it reaches; those outputs are
 * sorted so that each is computed after the ones it reads. backfillForTrade then formats them one
 * by one against a working copy of the cells, and writes only where the cell is blank or carries
 * an "_auto" mark. That mark is the shared state: the pass sets it, and clearAutoComputedMarker
 * has to remove it after a user's edit, or the next pass may replace the typed value.
 */
#include "domain/compute/auto_compute_deps.h"

#include <algorithm>
#include <array>
#include <utility>

#include "domain/compute/cell_readers.h"
#include "domain/compute/computed_number_text.h"
#include "domain/compute/duration_format.h"
#include "domain/compute/holding_time_compute.h"
#include "domain/compute/net_r_compute.h"
#include "domain/compute/pnl_compute.h"
#include "domain/compute/risk_load_compute.h"
#include "domain/compute/risk_utilization_compute.h"
#include "domain/utils/import_format.h"
#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

// Outputs that feed others come first.
const std::array<std::string_view, 8> kComputationOrder{"HOLDING_TIME", "PNL_GROSS",   "TOTAL_FEE",
                                                        "PNL_NET",      "NET_RISK_RESULT", "UTILIZATION",
                                                        "RISK_LOAD",    "RISK_UTILIZATION"};

using Deps = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Lists direct effects; outputsAffectedBy follows the rest. TICKER, for instance, does not name
// NET_RISK_RESULT but reaches it through PNL_NET. The table is static, so the references that
// directOutputsAffectedBy hands out stay valid.
const Deps& dependencyTable() {
  static const Deps kTable{
      {"ENTRY_PRICE", {"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT"}},
      {"EXIT_PRICE", {"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT"}},
      {"QUANTITY", {"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT"}},
      {"ENTRY_POSITION_SIZE", {"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT"}},
      {"DIRECTION", {"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT"}},
      {"MULTIPLIER", {"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT"}},
      {"TICKER", {"PNL_GROSS", "PNL_NET", "UTILIZATION", "RISK_LOAD"}},
      // The asset class also decides whether the risk load applies at all.
      {"ASSET_CLASS", {"PNL_GROSS", "PNL_NET", "UTILIZATION", "RISK_LOAD"}},
      {"STOP_TICKS", {"UTILIZATION", "RISK_LOAD"}},
      {"STOP_LOSS_PRICE", {"NET_RISK_RESULT"}},
      {"RISK_DOLLARS", {"NET_RISK_RESULT", "RISK_UTILIZATION"}},
      {"RISK_RESULT", {"NET_RISK_RESULT"}},
      {"PNL_GROSS", {"PNL_NET", "NET_RISK_RESULT"}},
      {"PNL_NET", {"NET_RISK_RESULT"}},
      {"FEE", {"PNL_NET", "TOTAL_FEE"}},
      {"COMMISSIONS", {"PNL_NET", "TOTAL_FEE"}},
      {"SWAP", {"PNL_NET", "TOTAL_FEE"}},
      {"FUNDING_FEE", {"PNL_NET", "TOTAL_FEE"}},
      // Summed into net P&L when the template has no TOTAL_FEE column.
      {"COMMISSION", {"PNL_NET"}},
      {"FEES", {"PNL_NET"}},
      {"TOTAL_FEE", {"PNL_NET"}},
      {"PLANNED_RISK_DOLLARS", {"RISK_UTILIZATION"}},
      {"ENTRY_DATETIME", {"HOLDING_TIME"}},
      {"EXIT_DATETIME", {"HOLDING_TIME"}},
  };
  return kTable;
}

bool isAutoMark(const Json& mark) {
  if (mark.is_boolean()) return mark.get<bool>();
  // Reading as double lets both 1 and 1.0 count as a mark; other numbers do not.
  if (mark.is_number()) return mark.get<double>() == 1;
  if (mark.is_string()) {
    const auto& s = mark.get_ref<const std::string&>();
    return s == "1" || s == "true";
  }
  return false;
}

}  // namespace

const std::vector<std::string>& autoOutputs() {
  static const std::vector<std::string> kOutputs{"HOLDING_TIME",    "PNL_GROSS",   "PNL_NET",   "TOTAL_FEE",
                                                 "NET_RISK_RESULT", "UTILIZATION", "RISK_LOAD", "RISK_UTILIZATION"};
  return kOutputs;
}

bool isAutoOutput(std::string_view semanticType) {
  // Searches the same array that sets the order, so an output missing there would be neither
  // recognised nor computed.
  return std::find(kComputationOrder.begin(), kComputationOrder.end(), semanticType) != kComputationOrder.end();
}

const std::vector<std::string>& directOutputsAffectedBy(std::string_view inputType) {
  static const std::vector<std::string> kNone;
  for (const auto& [input, outputs] : dependencyTable())
    if (input == inputType) return outputs;
  return kNone;
}

// Walks the table with a work list. FEE starts with PNL_NET and TOTAL_FEE; TOTAL_FEE adds PNL_NET
// again, and PNL_NET adds NET_RISK_RESULT. Sorted, that gives TOTAL_FEE, PNL_NET, NET_RISK_RESULT.
// The input type itself is not in the result unless some output leads back to it, so an edited
// gross is not recomputed from its own edit.
std::vector<std::string> outputsAffectedBy(std::string_view inputType) {
  std::set<std::string> reached;
  std::vector<std::string> pending(directOutputsAffectedBy(inputType));
  while (!pending.empty()) {
    std::string next = std::move(pending.back());
    pending.pop_back();
    // A type already reached is not expanded again, which also ends the walk should the table ever
    // contain a cycle.
    if (!reached.insert(next).second) continue;
    for (const auto& o : directOutputsAffectedBy(next)) pending.push_back(o);
  }
  return inComputationOrder({reached.begin(), reached.end()});
}

std::vector<std::string> inComputationOrder(const std::vector<std::string>& outputs) {
  std::vector<std::string> ordered;
  // Looping over the fixed order instead of the argument does three things at once: it sorts,
  // merges duplicates and drops types that are not outputs.
  for (auto type : kComputationOrder)
    if (std::find(outputs.begin(), outputs.end(), type) != outputs.end()) ordered.emplace_back(type);
  return ordered;
}

bool wasAutoComputed(CellsRef cells, std::string_view columnId) {
  const Json& marks = jsonMember(cells, "_auto");
  // Without an object under "_auto" nothing is marked, so every present value is treated as the
  // user's own.
  return marks.is_object() && isAutoMark(jsonMember(marks, columnId));
}

bool isPresentValue(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_string()) return !isBlankUtf8(value.get_ref<const std::string&>());
  return true;
}

std::map<std::string, std::string> outputColumnsByType(const ColumnRefs& columns) {
  std::map<std::string, std::string> byType;
  for (const auto& c : columns)
    if (!c.semanticType.empty()) byType[c.semanticType] = c.id;
  // Later columns overwrite earlier ones, which is what makes the last column of a type the
  // target.
  return byType;
}

std::optional<std::string> formatComputedValue(const ColumnRefs& columns, const std::set<std::string>& excludedFeeTypes,
                                               std::string_view output, CellsRef cells, double activeRisk) {
  // Without the float noise of the arithmetic (133.50000000000136 is 133.5).
  auto number = [](std::optional<double> v) -> std::optional<std::string> {
    // An absent result passes through as nullopt, so the caller keeps the cell instead of writing
    // a text for it.
    if (!v) return std::nullopt;
    return computedNumberText(roundStatementAmount(*v));
  };
  if (output == "HOLDING_TIME") {
    auto d = computeHoldingDuration(cells, columns);
    if (!d) return std::nullopt;
    return formatDurationCompact(*d);
  }
  if (output == "PNL_GROSS") return number(computePnlGross(cells, columns));
  if (output == "PNL_NET") return number(computePnlNet(cells, columns, excludedFeeTypes));
  if (output == "TOTAL_FEE") return number(computeTotalFee(cells, columns));
  if (output == "NET_RISK_RESULT") return number(computeNetR(cells, columns, excludedFeeTypes));
  if (output == "UTILIZATION" || output == "RISK_LOAD") {
    // Both outputs come from the same load result and differ only in how it is formatted.
    auto load = computeRiskLoadFor(cells, columns, activeRisk);
    if (!load) return std::nullopt;
    return output == "UTILIZATION" ? formatUtilizationCell(*load) : formatRiskLoadCell(*load);
  }
  if (output == "RISK_UTILIZATION") return computeRiskUtilizationString(cells, columns);
  return std::nullopt;
}

// The original cells are never modified. Up to the first real change the pass reads them directly;
// from then on it reads and writes a copy, so a trade that is already up to date costs no copy.
std::optional<Json> backfillForTrade(const ColumnRefs& columns, const std::set<std::string>& excludedFeeTypes,
                                     const std::vector<std::string>& outputs,
                                     const std::map<std::string, std::string>& typeToColumn, CellsRef cells,
                                     double activeRisk) {
  if (!cells.is_object()) return std::nullopt;
  std::optional<Json> changed;  // copied on the first change only
  Json marks;
  for (const auto& output : inComputationOrder(outputs)) {
    auto col = typeToColumn.find(output);
    if (col == typeToColumn.end()) continue;
    const std::string& columnId = col->second;
    // Taken anew for each output, so that PNL_NET sees the gross written a moment ago and
    // NET_RISK_RESULT sees that net. Reading `cells` throughout would leave the later outputs one
    // pass behind.
    const CellsRef current = changed ? CellsRef(*changed) : cells;
    const Json& existing = jsonMember(current, columnId);
    // A typed 0 is present and unmarked, so it stays; a blank cell is filled even without a mark.
    // The marks are read from the original cells because the new ones join the copy only at the
    // end.
    if (isPresentValue(existing) && !wasAutoComputed(cells, columnId)) continue;
    // Reads the cells as refreshed so far in this pass.
    auto text = formatComputedValue(columns, excludedFeeTypes, output, current, activeRisk);
    if (!text) continue;
    // An unchanged text must not count as a change, or the function would return a new map on
    // every call.
    if (cellValueText(existing) == text) continue;
    if (!changed) {
      changed = cells.toJson();
      const Json& oldMarks = jsonMember(cells, "_auto");
      // Starting from the old marks keeps those of columns this pass does not touch; anything but
      // an object is replaced by an empty map.
      marks = oldMarks.is_object() ? oldMarks : Json::object();
    }
    (*changed)[columnId] = *text;
    marks[columnId] = true;
  }
  if (!changed) return std::nullopt;
  (*changed)["_auto"] = std::move(marks);
  return changed;
}

namespace {

// Shared by both public overloads. Returning nullopt for "no change" leaves it to each of them to
// supply the unchanged map in its own way.
std::optional<Json> recomputedAutoValues(const ColumnRefs& columns, std::optional<std::string_view> changedType,
                                         const std::set<std::string>& excludedFeeTypes, CellsRef cells,
                                         double activeRisk) {
  std::vector<std::string> outputs =
      changedType && !changedType->empty() ? outputsAffectedBy(*changedType) : autoOutputs();
  // A typed column that feeds no output ends here, before the column map is built.
  if (outputs.empty()) return std::nullopt;
  return backfillForTrade(columns, excludedFeeTypes, outputs, outputColumnsByType(columns), cells, activeRisk);
}

}  // namespace

Json recomputeAffectedAutoValues(const ColumnRefs& columns, std::optional<std::string_view> changedType,
                                 const std::set<std::string>& excludedFeeTypes, const Json& cells,
                                 double activeRisk) {
  auto updated = recomputedAutoValues(columns, changedType, excludedFeeTypes, cells, activeRisk);
  return updated ? std::move(*updated) : cells;
}

Json recomputeAffectedAutoValues(const ColumnRefs& columns, std::optional<std::string_view> changedType,
                                 const std::set<std::string>& excludedFeeTypes, const TradeCells& cells,
                                 double activeRisk) {
  auto updated = recomputedAutoValues(columns, changedType, excludedFeeTypes, cells, activeRisk);
  // The result type is Json, so this overload has to convert the cells even when nothing changed.
  return updated ? std::move(*updated) : cells.toJson();
}

void clearAutoComputedMarker(Json& cells, std::string_view columnId) {
  if (!cells.is_object()) return;
  auto marks = cells.find("_auto");
  if (marks == cells.end() || !marks->is_object()) return;
  if (marks->erase(std::string(columnId)) == 0) return;
  // Runs only after a mark was really removed, so an "_auto" map that was already empty stays in
  // place.
  if (marks->empty()) cells.erase(marks);
}

}  // namespace vp
