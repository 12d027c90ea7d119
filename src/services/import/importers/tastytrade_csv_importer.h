#pragma once
// The transactions CSV of the Tastytrade desktop app: its trade rows, one per fill, with
// an opening or closing action, paired first in, first out. Commissions and fees are
// summed per order leg and each round trip carries its share of its two legs.
#include <map>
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

class TastytradeCsvImporter {
 public:
  explicit TastytradeCsvImporter(db::AppDatabase& db) : _db(db) {}

  // Row 1 holds Date, Type, Action, Symbol, Quantity, Average Price and Order #.
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per readable trade row, in file order, ids the leg keys
  // tastytrade:<order>|<symbol> (tastytrade:row<N>|<symbol> without an order number).
  // Each leg's commissions, fees and quantity are summed into `amounts` when given.
  // `multipliers` (when given) receives each symbol's contract multiplier: the file's
  // Multiplier column, or an option's by its symbol; symbols of 1 are left out.
  // A "Receive Deliver" row of the sub type Expiration closes the open leg of its symbol
  // at 0; one that finds no leg open in the file goes to `errors` (when given) instead.
  static std::vector<Execution> extractExecutions(std::string_view content, ExecutionAmounts* amounts = nullptr,
                                                  std::map<std::string, double>* multipliers = nullptr,
                                                  std::vector<ImportError>* errors = nullptr);
  // ISO-8601 with an offset written ±hhmm or ±hh:mm; without one, the computer's zone.
  static std::optional<int64_t> parseIsoDate(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
