#pragma once
// Quantower's trades export: one row per execution, paired first in, first out into
// round trips written with their fills, fees and P&L.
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

class QuantowerCsvImporter {
 public:
  explicit QuantowerCsvImporter(db::AppDatabase& db) : _db(db) {}

  // The header holds Date/Time, Symbol, Side, Quantity, Price, Fee and Trade ID.
  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable row, in file order; symbols as written.
  static std::vector<Execution> extractExecutions(std::string_view content);
  // "M/D/YYYY H:MM:SS AM" with an optional "+hh:mm" after blanks; the digits are UTC
  // unless an offset is written, which is applied.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  // In dollars for a contract-month symbol of a known futures root, else in price units.
  static double grossPnl(const PairedTrade& trade);
  static std::string displayLine(const PairedTrade& trade, double netPnl);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
