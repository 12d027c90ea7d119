/*
 * Gives the risk a trade took as a whole-percent text of its planned risk.
 */
#include "domain/compute/risk_utilization_compute.h"

#include <cmath>

#include "domain/compute/cell_readers.h"
#include "domain/utils/number_text.h"

namespace vp {

std::optional<std::string> computeRiskUtilizationString(CellsRef cells, const ColumnRefs& columns) {
  auto risk = readTypeDouble(cells, columns, "RISK_DOLLARS");
  auto planned = readTypeDouble(cells, columns, "PLANNED_RISK_DOLLARS");
  if (!risk || !planned || *planned == 0) return std::nullopt;
  double percent = *risk / *planned * 100;
  // Dividing by a tiny planned risk can overflow to infinity, which has no percent to show.
  if (!std::isfinite(percent)) return std::nullopt;
  return fixedText(percent, 0) + "%";
}

}  // namespace vp
