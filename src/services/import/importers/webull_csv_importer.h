#pragma once
// Webull's order history: the filled stock orders (option rows are left out), their
// filled time in the zone the time names or else in a given zone, paired first in,
// first out, written with their gross P&L. The file carries no commissions.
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

class WebullCsvImporter {
 public:
  explicit WebullCsvImporter(db::AppDatabase& db) : _db(db) {}

  static bool validate(std::string_view content);

  // `timezone`: the IANA zone of filled times that name none; none reads them as UTC.
  // A zone the time names itself (EST, EDT or ET: New York's rules; another known
  // abbreviation or an offset) wins over it.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::optional<std::string>& timezone, const std::string& userId);

  // A zone word that names no zone is reported once per file on the debug log.
  static std::vector<Execution> extractExecutions(std::string_view content,
                                                  const std::optional<std::string>& timezone);
  // "M/D/YYYY H:MM:SS[ word]"; nullopt for any other form. A word that names no zone
  // reads the time as if it had none and is handed back in `unknownWord`.
  static std::optional<int64_t> parseFilledTime(std::string_view text, const std::optional<std::string>& timezone,
                                                std::string* unknownWord = nullptr);
  // An upper-case OCC option symbol (AAPL240119C00150000); lower case is no option.
  static bool isOccOption(std::string_view symbol);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
