#pragma once
// The rows and CSV text of the full report of one period.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/statistics/report/csv_text.h"
#include "domain/statistics/trade_stats.h"

namespace vp {

struct FullReportInput {
  std::optional<std::string> currency;  // none: the trades mix currencies
  std::set<std::string> semanticTypes;  // present in the template's columns
  std::string periodLabel;
  std::vector<TradeStats> trades;
};

// `generatedAtMs` is the "Generated" time (local zone).
std::vector<CsvRow> buildFullReportRows(const FullReportInput& input, int64_t generatedAtMs);
std::string buildFullReportCsv(const FullReportInput& input, int64_t generatedAtMs);
// vorn_full_report_<safe period>_<today>.csv
std::string fullReportFileName(const std::string& periodLabel);

// "Dec 14, 2026" in the local zone.
std::string reportDateText(int64_t epochMs);

}  // namespace vp
