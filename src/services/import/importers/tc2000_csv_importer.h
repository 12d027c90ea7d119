#pragma once
// TC2000's trade history (comma-separated, one row per fill with its commission): fills
// paired first in, first out into round trips written with their fills and commissions.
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

class Tc2000CsvImporter {
 public:
  explicit Tc2000CsvImporter(db::AppDatabase& db) : _db(db) {}

  // Row 1 holds Sym, Time, Bot/Sld, Price and Quantity ("Commision" is optional).
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable row, in file order, with ids tc2000:row<N> (the header is
  // row 1); "#" symbols cut to their futures root.
  static std::vector<Execution> extractExecutions(std::string_view content);
  // "M/D/YYYY H:MM AM" (blanks before the suffix, any case) read as UTC; out-of-range
  // fields roll over.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
