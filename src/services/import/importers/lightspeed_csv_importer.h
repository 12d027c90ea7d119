#pragma once
// Lightspeed's blotter: one row per stock execution with a descriptive buy/sell label,
// its commission and fee columns and its raw execution time in the zone the trader
// chose; grouped into position cycles and written with their gross and net P&L.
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

class LightspeedCsvImporter {
 public:
  explicit LightspeedCsvImporter(db::AppDatabase& db) : _db(db) {}

  static bool validate(std::string_view content);

  // `timezone`: the IANA zone of the blotter's times; "" or "auto" read them as UTC.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezone, const std::string& userId);

  static std::vector<Execution> extractExecutions(std::string_view content, std::string_view timezone);
  // "Short Sale" -> "Sell", "Buy to Cover" -> "Buy"; nullopt for any other label.
  static std::optional<std::string> classifySide(std::string_view label);
  // "M/D/YYYY H:MM:SS" in the zone; nullopt for any other form.
  static std::optional<int64_t> parseDateTimeUs(std::string_view text, std::string_view timezone);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
