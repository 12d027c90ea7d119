#pragma once
// Sterling Trader Pro's saved fill log: headerless lines of Date, Time, Symbol, Shares,
// Exe Price and Side, known by their shape, paired first in, first out into round trips
// written with their fills (no commission).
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

class SterlingTraderTxtImporter {
 public:
  explicit SterlingTraderTxtImporter(db::AppDatabase& db) : _db(db) {}

  // Some row is a fill line: M/D/YY[YY], H:MM:SS, ..., BOT, SLD or SLD SHRT in field 6.
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable fill line, in file order, with ids sterling:row<N> (the
  // first line is row 1).
  static std::vector<Execution> extractExecutions(std::string_view content);
  // Date "M/D/Y" and time "H:M:S" of whole numbers read as UTC; a year up to 99 is
  // 2000 + year; out-of-range fields roll over.
  static std::optional<int64_t> parseDateTime(std::string_view date, std::string_view time);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
