#pragma once
// The Trading Journal CSV of the FTMO dashboard: one closed trade per row, cells at fixed
// positions, times in the broker's wall clock, and the trade's pips kept in a "Pips"
// column found by its name.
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

struct FtmoTrade {
  std::string ticket;
  int64_t openTime = 0;  // epoch ms
  std::optional<int64_t> closeTime;
  std::string direction;  // "Long" or "Short"
  std::string symbol;
  std::optional<double> volume, openPrice, closePrice;
  std::optional<double> swap, commissions, profit, pips;
  std::optional<int64_t> durationSeconds;
  bool operator==(const FtmoTrade&) const = default;
};

class FtmoCsvImporter {
 public:
  explicit FtmoCsvImporter(db::AppDatabase& db) : _db(db) {}

  static constexpr const char* kHelpText =
      "No closed trades found in the FTMO export. Make sure you downloaded the CSV from MetriX \u2192 Trading Journal "
      "(not the Trading Statement).";

  // A first row of at least 15 cells naming ticket, type, symbol, swap, commissions and
  // profit at positions 0, 2, 4, 10, 11 and 12 (trimmed, any case).
  static bool validate(std::string_view content);

  // Wall times are read in `timezone` when it names a zone, else in the computer's zone.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezone, const std::string& userId);

  static std::vector<FtmoTrade> extractTrades(std::string_view content, const std::string& timezone);
  // "YYYY-MM-DD HH:MM:SS" exactly (blanks between date and time) as a wall time.
  static std::optional<int64_t> parseDateTime(std::string_view text, const std::string& timezone);
  // Profit plus the swap (signed) less the commission's size (absent ones as 0), to 10
  // decimals; nullopt without a profit.
  static std::optional<double> netPnl(const FtmoTrade& trade);
  // The duration cell's span when it holds a whole number of seconds, else entry to exit.
  static std::optional<std::string> holdingTime(const FtmoTrade& trade);
  static std::string displayLine(const FtmoTrade& trade);

  static const std::vector<ColumnSpec>& columnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
