#pragma once
// Tradovate's Orders tab export: filled orders become executions, paired first in, first
// out into round trips and written with their fills.
#include <string>
#include <string_view>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class TradovateCsvImporter {
 public:
  explicit TradovateCsvImporter(db::AppDatabase& db) : _db(db) {}

  // The header holds orderId, B/S, Product, avgPrice, filledQty, Fill Time and Status.
  static bool validate(std::string_view text);

  // `timezone`: the zone whose wall clock the fill times are ("", "auto" or an unknown
  // name: UTC). Without one, UTC.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezone, const std::string& userId);
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per filled order row, in file order, times as UTC; rows that fail a
  // test are dropped.
  static std::vector<Execution> extractExecutions(std::string_view content);
  static std::string displayLine(const PairedTrade& trade);
  // The eight columns seeded into a template without live columns.
  static const std::vector<ColumnSpec>& futuresColumnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
