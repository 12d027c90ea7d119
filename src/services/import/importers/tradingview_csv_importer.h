#pragma once
// TradingView's order history (the trading panel's export, paper or live): filled
// orders as executions, times in the zone the trader chose, grouped into position
// cycles and written on the unified columns with the asset class the exchange prefix
// or the symbol's shape tells, the contract multiplier and a computed P&L.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class TradingViewCsvImporter {
 public:
  explicit TradingViewCsvImporter(db::AppDatabase& db) : _db(db) {}

  // Row 1 names a symbol, side, quantity, fill price, status, time and order id column.
  static bool validate(std::string_view content);

  // `timezone`: the IANA zone the times are written in; "" or "auto" read them as UTC.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezone, const std::string& userId);

  // What one reading gives: the filled orders in file order, keyed by contract (an
  // option keeps its own symbol, everything else its cleaned ticker), each key's
  // ticker, and its asset class as the key's first row with a class tells.
  struct Read {
    std::vector<Execution> executions;
    std::unordered_map<std::string, std::string> ticker;
    std::unordered_map<std::string, std::string> assetClass;
  };
  static Read extractExecutions(std::string_view content, std::string_view timezone);

  // "NASDAQ:AAPL" -> "AAPL", "ES1!" -> "ES", "AAPL240119C190" -> "AAPL", "MESZ4" -> "MES".
  static std::string cleanSymbol(std::string_view symbol);
  static std::optional<std::string> detectAssetClass(std::string_view rawSymbol);
  static std::optional<std::string> detectAssetClassFlat(std::string_view upperSymbol);
  // "yyyy-M-d H:mm:ss" in the zone; nullopt for any other form.
  static std::optional<int64_t> parseDateTimeIso(std::string_view text, std::string_view timezone);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
