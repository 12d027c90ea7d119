#include "services/export/full_report_csv_exporter.h"

#include "domain/utils/time_utils.h"

namespace vp {

ExportOutcome exportFullReportCsv(SaveFileDialog& dialog, const FullReportInput& input) {
  if (input.trades.empty())
    return {ExportOutcome::Kind::nothingToExport, "No trades in current period to export", std::nullopt};
  const std::string text = buildFullReportCsv(input, nowMs());
  return saveCsvText(dialog, "Export Full Report CSV", fullReportFileName(input.periodLabel), text,
                     "Full Report exported");
}

}  // namespace vp
