#pragma once
// The transaction history OANDA exports as CSV. Its order fills are paired first in,
// first out per instrument; round trips that share their opening fill are merged; each
// result is one trade, stored with its two fills unless it was merged. A fill's
// commission, financing, spread cost and P&L are shared among the trades it is part of.
#include <cstdint>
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

class OandaCsvImporter {
 public:
  explicit OandaCsvImporter(db::AppDatabase& db) : _db(db) {}

  static constexpr const char* kHelpText =
      "No closed trades found in the OANDA CSV. Make sure the date range covers a round-trip \u2014 OANDA needs both "
      "an opening and closing ORDER_FILL on the same instrument.";

  // A first row naming TICKET, TRANSACTION DATE, TRANSACTION TYPE, INSTRUMENT, PRICE,
  // UNITS and DIRECTION (trimmed, any case).
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezone, const std::string& userId);

  // The amounts of one fill, and the units it was for.
  struct FillCosts {
    double units = 0.0;
    double commission = 0.0, financing = 0.0, spread = 0.0, pl = 0.0;
  };
  struct Fills {
    std::vector<Execution> executions;       // file order
    std::map<std::string, FillCosts> costs;  // by fill id; a repeated id keeps its last row
  };
  static Fills extractExecutions(std::string_view content, const std::string& timezone);

  // "YYYY-MM-DD HH:MM:SS" and an optional suffix: a usable zone wins, then a known
  // abbreviation, then an offset (+2, -05, +0530, -04:00; a day or more gives none),
  // then the computer's zone.
  static std::optional<int64_t> parseOandaDate(std::string_view text, const std::string& timezone);

  struct MergeResult {
    std::vector<PairedTrade> trades;
    std::map<std::string, std::vector<std::string>> exitIdsByEntryId;
    std::vector<std::vector<size_t>> members;  // per trade, its round trips' positions in the input
  };
  static MergeResult mergeByEntryFill(const std::vector<PairedTrade>& roundTrips);

  // One trade's share of its fills' amounts: a fill's commission, financing and spread
  // cost by the trade's quantity of it over its units, its P&L by the quantity it closes
  // in the trade over all it closes.
  struct TradeCosts {
    double commission = 0.0, financing = 0.0, spread = 0.0, pl = 0.0;
  };
  // `members` are the round trips that make up the trade; `closedUnits` the units each
  // fill closes over all round trips of the file.
  static TradeCosts shareCosts(const std::vector<const PairedTrade*>& members,
                               const std::map<std::string, double>& closedUnits,
                               const std::map<std::string, FillCosts>& costs);
  static std::map<std::string, double> closedUnitsByFill(const std::vector<PairedTrade>& roundTrips);

  static std::string displayLine(const PairedTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
