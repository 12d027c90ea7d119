#pragma once
// The detailed statement MetaTrader 4 saves from its History tab (HTML). The closed
// buy and sell tickets of its closed-transactions section are chained, per symbol, into
// position cycles (overlapping tickets of one side), and each cycle is one trade.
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

class HtmlDocument;

struct Mt4Trade {
  std::string ticket;
  int64_t openTime = 0;  // epoch ms
  std::string type;      // "buy" or "sell"
  std::optional<double> size;
  std::string symbol;
  std::optional<double> openPrice;
  std::optional<int64_t> closeTime;
  std::optional<double> closePrice;
  std::optional<double> commission, taxes, swap, profit;
  bool operator==(const Mt4Trade&) const = default;
};

struct Mt4PositionCycle {
  std::string symbol;
  std::string direction;  // "Long" or "Short"
  double volume = 0.0;
  int64_t openTime = 0;
  int64_t closeTime = 0;
  double entryPrice = 0.0;  // size-weighted means
  double exitPrice = 0.0;
  double commission = 0.0, taxes = 0.0, swap = 0.0;
  double profit = 0.0;  // the gross P&L
  std::vector<std::string> tickets;
  bool operator==(const Mt4PositionCycle&) const = default;
};

class Mt4HtmlImporter {
 public:
  explicit Mt4HtmlImporter(db::AppDatabase& db) : _db(db) {}

  static constexpr const char* kHelpText =
      "No closed trades found in the statement. Make sure you saved the full account statement from MT4 \u2192 "
      "History tab \u2192 Save As Detailed Report.";

  // At least 200 UTF-16 units holding "<title>", "statement:" and "closed transactions:"
  // in any case.
  static bool validate(std::string_view content);

  // Wall times are read in `timezone` when it names a zone, else in the computer's zone.
  // Total is the number of position cycles.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezone, const std::string& userId);

  // Holding time to the minute ("0m", "2h", "1d 2h 3m"); nullopt when the exit is before
  // the entry. Other statement importers use the same rule.
  static std::optional<std::string> _formatDuration(int64_t entryMs, int64_t exitMs);

  // The closed tickets in statement order. Throws HtmlNestingError for markup nested too
  // deeply.
  static std::vector<Mt4Trade> extractTrades(std::string_view content, const std::string& timezone);
  static std::vector<Mt4Trade> extractTrades(const HtmlDocument& document, const std::string& timezone);
  // Tickets without close time or a size above zero dropped; cycles by open time.
  static std::vector<Mt4PositionCycle> aggregatePositionCycles(const std::vector<Mt4Trade>& tickets);
  static std::string displayLine(const Mt4PositionCycle& cycle, double net);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
