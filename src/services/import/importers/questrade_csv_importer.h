#pragma once
// The orders CSV that Questrade exports: executed orders, each order id once, with their
// total fees, paired first in, first out, the fees written as Fee.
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

class QuestradeCsvImporter {
 public:
  explicit QuestradeCsvImporter(db::AppDatabase& db) : _db(db) {}

  // Row 1 holds Symbol, Status, Action, Fill qty, Fill price, Time placed and Order ID.
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per executed order, ids questrade:<order id> (its commas removed) or
  // questrade:row<N> without one (the header is row 1). A row whose order id came
  // before is dropped, also when the earlier row was dropped itself.
  static std::vector<Execution> extractExecutions(std::string_view content);
  // "15 Jan 2024 09:30:15 AM" (any case) read as UTC.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
