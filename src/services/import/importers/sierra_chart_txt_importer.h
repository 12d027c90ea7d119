#pragma once
// Sierra Chart's trade activity log (tab-separated text): its fill rows become
// executions, paired first in, first out into round trips written with their fills.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/time_utils.h"
#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class SierraChartTxtImporter {
 public:
  explicit SierraChartTxtImporter(db::AppDatabase& db) : _db(db) {}

  // The header holds ActivityType, DateTime, Symbol, BuySell, FillPrice, FilledQuantity
  // and InternalOrderID.
  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable fill row, in file order; symbols cut to the futures root.
  static std::vector<Execution> extractExecutions(std::string_view content);
  // "YYYY-MM-DD HH:MM:SS[.fraction]" as UTC; the fraction kept to the millisecond.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
