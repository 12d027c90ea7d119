#pragma once
// NinjaTrader's web-platform Orders report: filled orders become executions, paired first
// in, first out into round trips and written with their fills. Fill times are UTC.
#include <string>
#include <string_view>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class NinjaTraderOrdersCsvImporter {
 public:
  explicit NinjaTraderOrdersCsvImporter(db::AppDatabase& db) : _db(db) {}

  // The header holds orderId, B/S, Product, avgPrice, filledQty, Fill Time and Status.
  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per filled order row, in file order; rows that fail a test are dropped.
  static std::vector<Execution> extractExecutions(std::string_view content);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
