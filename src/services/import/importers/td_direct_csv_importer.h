#pragma once
// TD Direct Investing's order history CSV in its two order layouts (one row per order
// with status, action, quantity and average fill price): filled orders paired first in,
// first out into round trips written with their fills. The account summary export,
// which begins "As of Date", is told apart and refused.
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

enum class TdDirectLayout {
  dashboard,       // the second header cell is "C"
  accountSummary,  // the second header cell is "Action"
  summary,         // the summary export ("As of Date" first)
  unknown,
};

// "TdDirectLayout.dashboard", ...
std::string toString(TdDirectLayout layout);

class TdDirectCsvImporter {
 public:
  explicit TdDirectCsvImporter(db::AppDatabase& db) : _db(db) {}

  // Not empty and one of the two order layouts.
  static bool validate(std::string_view content);
  // From the first line only, split at plain commas (quotes do not protect them here).
  static TdDirectLayout detectLayout(std::string_view content);
  // The summary export, which the handler explains apart from other files.
  static bool isSummaryRejectLayout(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable filled order, in file order, with ids td:row<N> (the
  // header is row 1).
  static std::vector<Execution> extractExecutions(std::string_view content);
  // "MM/DD/YYYY HH:MM:SS AM" (blanks before the suffix optional, any case) read as UTC;
  // out-of-range fields roll over.
  static std::optional<int64_t> parseDateTimeUs(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
