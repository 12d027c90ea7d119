#pragma once
// The TopStep trades list: one row per closed trade, so nothing is paired and no fills
// are stored. Also the root of a futures contract symbol, which other importers use.
#include <string>
#include <string_view>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class TopStepCsvImporter {
 public:
  explicit TopStepCsvImporter(db::AppDatabase& db) : _db(db) {}

  // The header holds the thirteen trade columns (the delimiter is detected; a byte-order
  // mark is skipped; data rows are not looked at).
  static bool validate(std::string_view text);
  // ESZ5 -> ES, MNQH26 -> MNQ; M2K, MES and mesz5 unchanged.
  static std::string stripFuturesExpiry(std::string_view symbol);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // The thirteen columns seeded into a template without live columns, and the three fee
  // columns made sure of on every import.
  static const std::vector<ColumnSpec>& topStepColumnSpecs();
  static const std::vector<ColumnSpec>& feeColumnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
