#pragma once
// Tickblaze's filled orders export: one row per fill and no fill id, paired first in,
// first out into round trips written with their fills.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class TickblazeCsvImporter {
 public:
  explicit TickblazeCsvImporter(db::AppDatabase& db) : _db(db) {}

  // The header holds Symbol, Action Type, Qty. Filled, Price, Update Date/Time (E) and
  // Commission.
  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable row, in file order, each keyed by its row number.
  static std::vector<Execution> extractExecutions(std::string_view content);
  // "M/D/YYYY H:MM:SS" (24-hour) as UTC.
  static std::optional<int64_t> parseDateTimeUs(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
