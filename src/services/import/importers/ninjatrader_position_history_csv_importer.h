#pragma once
// NinjaTrader's web-platform Position History report: every row is a closed round trip
// (one buy fill paired with one sell fill) in the wall clock of a zone the user picks.
// Commissions come from the file or, when it has none, from the user's plan.
#include <string>
#include <string_view>
#include <vector>

#include "services/import/ninjatrader_rates.h"
#include "services/import/records/import_records.h"
#include "services/import/statement/position_history_import.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

using NtPosHistRoundTrip = PosHistRoundTrip;

class NinjaTraderPositionHistoryCsvImporter {
 public:
  explicit NinjaTraderPositionHistoryCsvImporter(db::AppDatabase& db) : _db(db) {}

  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, NinjaTraderPlan plan,
                   const std::string& sheetId, const std::string& timezoneId, const std::string& userId);

  // Rows in file order; rows that fail a test are dropped. An unknown zone id reads the
  // times in the computer's zone.
  static std::vector<NtPosHistRoundTrip> extractRoundTrips(std::string_view content, const std::string& timezoneId);
  static std::string displayLine(const NtPosHistRoundTrip& trip, const std::string& timezoneId);
  // The eleven columns the import needs, in order; the grid import shares them.
  static const std::vector<ColumnSpec>& columnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
