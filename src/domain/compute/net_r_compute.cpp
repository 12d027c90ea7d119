/*
 * Computes the net R of a trade by trying three denominators in turn, and reports which inputs
 * were there for it. Stored P&L cells win over the values from the P&L functions, which step in
 * when a cell is missing or unreadable. resolveNetRContext reads the inputs again for its flags,
 * so a change to the lookups in computeNetR has to be repeated there.
 */
#include "domain/compute/net_r_compute.h"

#include <cmath>

#include "domain/compute/cell_readers.h"
#include "domain/compute/pnl_compute.h"

namespace vp {

std::optional<double> computeNetR(CellsRef cells, const ColumnRefs& columns,
                                  const std::set<std::string>& excludedFeeTypes) {
  // The template's columns decide here, not the cells: an empty ENTRY_POSITION_SIZE cell does not
  // fall back to QUANTITY.
  auto sizeColumn = hasColumnOfType(columns, "ENTRY_POSITION_SIZE") ? findColumnId(columns, "ENTRY_POSITION_SIZE")
                                                                    : findColumnId(columns, "QUANTITY");
  auto net = readTypeDouble(cells, columns, "PNL_NET");
  if (!net) net = computePnlNet(cells, columns, excludedFeeTypes);
  auto risk = readTypeDouble(cells, columns, "RISK_DOLLARS");
  auto plannedR = readTypeDouble(cells, columns, "RISK_RESULT");
  auto gross = readTypeDouble(cells, columns, "PNL_GROSS");
  if (!gross) gross = computePnlGross(cells, columns);
  auto entry = readTypeDouble(cells, columns, "ENTRY_PRICE");
  auto stop = readTypeDouble(cells, columns, "STOP_LOSS_PRICE");
  auto size = readCellDouble(cells, sizeColumn);
  double multiplier = readTypeDouble(cells, columns, "MULTIPLIER").value_or(1);

  auto finite = [](double v) -> std::optional<double> {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  };
  // Net 150 with a risk of 100 gives 1.5. Once a denominator is accepted its result is final: a
  // quotient that is not finite gives nullopt and does not try the next way.
  if (net && risk && *risk != 0) return finite(*net / *risk);
  if (net && entry && stop && size) {
    // Entry 100, stop 98, size 50 and multiplier 1 give 2 x 50 = 100 at risk. A stop equal to the
    // entry gives 0 and moves on to the planned R.
    double distance = std::fabs(*entry - *stop) * *size * multiplier;
    if (distance != 0) return finite(*net / distance);
  }
  // Scales the planned R by the share of gross left after fees: 2 x (90 / 100) = 1.8.
  if (plannedR && net && gross && *gross != 0) return finite(*plannedR * (*net / *gross));
  return std::nullopt;
}

NetRContext resolveNetRContext(CellsRef cells, const ColumnRefs& columns,
                               const std::set<std::string>& excludedFeeTypes) {
  NetRContext ctx;
  ctx.value = computeNetR(cells, columns, excludedFeeTypes);
  ctx.hasPnlNetColumn = hasColumnOfType(columns, "PNL_NET");
  // The || tests whether a value is present, not its size, so a net P&L of 0 still sets the flag.
  ctx.hasPnlNet = readTypeDouble(cells, columns, "PNL_NET") || computePnlNet(cells, columns, excludedFeeTypes);
  ctx.hasRiskColumn = hasColumnOfType(columns, "RISK_DOLLARS");
  auto risk = readTypeDouble(cells, columns, "RISK_DOLLARS");
  ctx.hasNonZeroRisk = risk && *risk != 0;
  auto sizeColumn = hasColumnOfType(columns, "ENTRY_POSITION_SIZE") ? findColumnId(columns, "ENTRY_POSITION_SIZE")
                                                                    : findColumnId(columns, "QUANTITY");
  ctx.hasStopInputs = readTypeDouble(cells, columns, "ENTRY_PRICE") && readTypeDouble(cells, columns, "STOP_LOSS_PRICE") &&
                      readCellDouble(cells, sizeColumn);
  return ctx;
}

}  // namespace vp
