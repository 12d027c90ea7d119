#pragma once
// The trades CSV of the TradeZero platform: one row per execution with its side code,
// commission and regulatory and venue fee columns, paired first in, first out. The
// commission travels with the fills; each round trip's fee is its share of the fee
// totals of its two executions.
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

class TradeZeroCsvImporter {
 public:
  explicit TradeZeroCsvImporter(db::AppDatabase& db) : _db(db) {}

  // Row 1 holds T/D, Side, Symbol, Qty, Price, Exec Time and Comm.
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable row, ids tradezero:row<N> (the header is row 1). The
  // row's fee total (SEC, TAF, NSCC, Nasdaq, ECN Remove and ECN Add) goes into `amounts`
  // when given.
  static std::vector<Execution> extractExecutions(std::string_view content, ExecutionAmounts* amounts = nullptr);
  // T/D "M/D/YY" (20YY) or "M/D/YYYY" and Exec Time "H:MM:SS" read as UTC; out-of-range
  // fields roll over.
  static std::optional<int64_t> parseDateTime(std::string_view tradeDate, std::string_view execTime);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
