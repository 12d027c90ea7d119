#pragma once
// The orders CSV of the Power E*TRADE platform: a title line, the header, then one row
// per order. Filled stock and single-leg option orders are paired first in, first out;
// the file carries no fees.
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

struct EtradePowerDescription {
  std::string side;  // "Buy" or "Sell" as the description writes it, any case
  double quantity = 0.0;  // contracts as written; executions take the Fill's quantity
  std::string symbol;     // "TSLA 24-03-15 180P"
  bool operator==(const EtradePowerDescription&) const = default;
};

class EtradePowerCsvImporter {
 public:
  explicit EtradePowerCsvImporter(db::AppDatabase& db) : _db(db) {}

  // Row 2 holds Symbol, Status, Fill, Description, Time and ID (row 1 is passed over).
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // One execution per filled order from row 3 on, ids etrade:<ID> or etrade:row<N> (the
  // title line is row 1, so the first order is row 3).
  // `multipliers` (when given) receives each option symbol's contract multiplier (100).
  static std::vector<Execution> extractExecutions(std::string_view content,
                                                  std::map<std::string, double>* multipliers = nullptr);
  // "Buy 2 Mar-15-24 180 Puts" on the underlying; nullopt for any other description.
  static std::optional<EtradePowerDescription> parseDescription(std::string_view description,
                                                                std::string_view underlying);
  // "01/05/2024, 09:30:15 AM" (any case) read as UTC.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
