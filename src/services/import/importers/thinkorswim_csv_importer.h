#pragma once
// The account statement of the thinkorswim platform (several titled CSV tables): the
// TRD rows of its "Cash Balance" table, whose free-text descriptions name side,
// quantity, stock or single-leg option and price, paired first in, first out. Each
// reference number's commissions and fees are spread over the round trips that use it.
// A paper account books no cash: without TRD rows the fills of its "Account Trade
// History" table are read instead. Times are the account's wall clock in the import's zone.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/time_utils.h"
#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

struct ExecutionAmounts;

struct TosDescription {
  std::string side;  // "Buy" or "Sell"
  double quantity = 0.0;
  std::string symbol;  // "XYZ", or "SPY 01-19-24 470C" for an option
  double price = 0.0;
  std::optional<double> multiplier;  // as the line writes it ("SPY 100 (Weeklys) ..."); none: 100
  bool operator==(const TosDescription&) const = default;
};

class ThinkorSwimCsvImporter {
 public:
  explicit ThinkorSwimCsvImporter(db::AppDatabase& db) : _db(db) {}

  // The "Cash Balance" table's header holds DATE, TIME, TYPE, DESCRIPTION and AMOUNT.
  static bool validate(std::string_view content);

  // `timezone`: the zone of the statement's wall clock; "", "auto" or an unknown name
  // reads it as UTC. Without one, UTC.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezone, const std::string& userId);
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // "BOT +100 XYZ @ 12.50" (upper case) or "SOLD -2 SPY 1/19/24 Call 470 @ 2.50" (any
  // case), either after a hot key's "KEY: F2 "; the written sign is ignored. nullopt for
  // any other text.
  static std::optional<TosDescription> parseDescription(std::string_view text);
  // One execution per TRD row, ids tos:<REF #> (shared by the rows of one reference) or
  // tos:row<N> (the section's header is row 1). Each id's "Commissions & Fees", "Misc
  // Fees" and quantity are summed into `amounts` when given. Without TRD rows, one per
  // leg row of "Account Trade History" (Side BUY or SELL; ids tos:row<N>, no fees).
  // `multipliers` (when given) receives the contract multiplier of each option symbol.
  static std::vector<Execution> extractExecutions(std::string_view content, ExecutionAmounts* amounts = nullptr,
                                                  const std::string& timezone = "",
                                                  std::map<std::string, double>* multipliers = nullptr);
  // DATE "M/D/Y" (two-digit years are 20xx) and TIME "H:M:S" as the wall clock of `zone`
  // (UTC when null); out-of-range fields roll over.
  static std::optional<int64_t> parseDateTime(std::string_view date, std::string_view time,
                                              const date::time_zone* zone = nullptr);
  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
