#pragma once
// The TopStepX orders export: filled orders (bid buys, ask sells) become executions on the
// contract's root symbol, paired first in, first out into round trips and written with
// their fills. Every fill time carries its own UTC offset.
#include <cstdint>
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

class TopStepOrdersCsvImporter {
 public:
  explicit TopStepOrdersCsvImporter(db::AppDatabase& db) : _db(db) {}

  // The header holds Id, ContractName, Status, Size, Side, FilledAt and ExecutePrice.
  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per filled order row, in file order; rows that fail a test are dropped.
  static std::vector<Execution> extractExecutions(std::string_view content);
  // "12/05/2024 09:30:15 -05:00" as an instant; nullopt without the offset or in any other
  // form.
  static std::optional<int64_t> parseFilledAt(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
