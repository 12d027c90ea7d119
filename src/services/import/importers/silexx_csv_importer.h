#pragma once
// The trades CSV of the Silexx order and execution system: one row per fill with its
// side letter, commission and regulatory fee, paired first in, first out. Each round
// trip carries its share of the commission and fee of its opening and closing rows.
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

struct ExecutionAmounts;

class SilexxCsvImporter {
 public:
  explicit SilexxCsvImporter(db::AppDatabase& db) : _db(db) {}

  // Row 1 holds Trade Date, Market Symbol, Buy/Sell, QTY and Price.
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable row, ids silexx:row<N> (the header is row 1). The row's
  // absolute "Comm" and "Reg Fee" go into `amounts` when given.
  static std::vector<Execution> extractExecutions(std::string_view content, ExecutionAmounts* amounts = nullptr);
  // "M/D/YYYY H:MM:SS" read as UTC, a trailing zone such as EST dropped unread.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
