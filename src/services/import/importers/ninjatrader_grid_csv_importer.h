#pragma once
// The trades grid NinjaTrader Desktop exports from its Trade Performance window: every row
// is a closed round trip with 12- or 24-hour times in the wall clock of a zone the user picks and
// dollar amounts (net profit, commission and fees). Nothing is paired and no fills are
// stored; the gross P&L is the profit plus the row's fees.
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

struct NtGridRoundTrip {
  std::string tradeNumber;
  std::string symbol;     // the instrument's first word: "MES 06-24" is MES
  std::string direction;  // "Long" or "Short"
  double quantity = 0.0;
  int64_t entryTime = 0;  // epoch ms
  int64_t exitTime = 0;
  double entryPrice = 0.0;
  double exitPrice = 0.0;
  double netPnl = 0.0;
  double fees = 0.0;      // commission and every fee, to the cent
  double grossPnl = 0.0;  // net + fees, to the cent
  bool operator==(const NtGridRoundTrip&) const = default;
};

class NinjaTraderGridCsvImporter {
 public:
  explicit NinjaTraderGridCsvImporter(db::AppDatabase& db) : _db(db) {}

  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezoneId, const std::string& userId);

  // Rows in file order; rows that fail a test are dropped, those with a time that reads
  // in no clock form (12- or 24-hour, with or without seconds) named in `unreadable` when
  // given. An unknown zone id reads the times in the computer's zone.
  static std::vector<NtGridRoundTrip> extractRoundTrips(std::string_view content, const std::string& timezoneId,
                                                        std::vector<ImportError>* unreadable = nullptr);
  // "$1,234.50" is 1234.5, "($12.50)" is -12.5, "-$3.00" and "$-3.00" are -3; nullopt for
  // an empty text, a lone "$" or anything else.
  static std::optional<double> parseUsDollarNumber(std::string_view text);
  static std::string displayLine(const NtGridRoundTrip& trip, const std::string& timezoneId);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
