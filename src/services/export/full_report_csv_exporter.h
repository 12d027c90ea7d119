#pragma once
// The "Full Report" CSV of one period: rows built in memory, a save dialog, the write.
#include "domain/statistics/report/full_report_csv.h"
#include "services/export/export_outcome.h"

namespace vp {

// No trades: "No trades in current period to export", no dialog. Otherwise the
// dialog "Export Full Report CSV" and, on success, "Full Report exported".
ExportOutcome exportFullReportCsv(SaveFileDialog& dialog, const FullReportInput& input);

}  // namespace vp
