#pragma once
// R Trader's order history: the filled orders of its "Completed Orders" section become
// executions, paired first in, first out into round trips written with their fills.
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

class RithmicCsvImporter {
 public:
  explicit RithmicCsvImporter(db::AppDatabase& db) : _db(db) {}

  // A "Completed Orders" section whose header holds Status, Buy/Sell, Symbol, Avg Fill
  // Price, Order Number, Update Time (EDT) and Qty Filled.
  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per filled row of the section, in file order; symbols cut to the root.
  static std::vector<Execution> extractExecutions(std::string_view content);
  // "YYYY-M-D H:MM:SS" as UTC.
  static std::optional<int64_t> parseDateTimeIso(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
