#pragma once
// Tradovate's Position History report: every row is a closed round trip (one buy fill
// paired with one sell fill) in the wall clock of a zone the user picks. Commissions come
// from the file or, when it has none, from the user's plan and the rate table.
#include <string>
#include <string_view>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/position_history_import.h"
#include "services/import/tradovate_rates.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class TradovatePositionHistoryCsvImporter {
 public:
  explicit TradovatePositionHistoryCsvImporter(db::AppDatabase& db) : _db(db) {}

  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, TradovatePlan plan,
                   const std::string& sheetId, const std::string& timezoneId, const std::string& userId);

  // Rows in file order; rows that fail a test are dropped. An unknown zone id reads the
  // times in the computer's zone.
  static std::vector<PosHistRoundTrip> extractRoundTrips(std::string_view content, const std::string& timezoneId);
  static std::string displayLine(const PosHistRoundTrip& trip, const std::string& timezoneId);
  // The thirteen columns the import needs, in order.
  static const std::vector<ColumnSpec>& columnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
