#pragma once
// The trades report Capital.com sends as CSV: one row per opening or closing leg, the
// legs of a position sharing a Trade Id. A position with both kinds of leg is one
// closed trade. Timestamps are UTC.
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

struct CapitalComTrade {
  std::string tradeId;
  std::string symbol;
  std::string direction;  // "Long" or "Short"
  double quantity = 0.0;
  double entryPrice = 0.0, exitPrice = 0.0;
  int64_t entryTime = 0, exitTime = 0;
  // The closing legs' realised P&L; nullopt when one of them holds text that is no number.
  std::optional<double> rpl;
  double swap = 0.0, fee = 0.0;
  bool operator==(const CapitalComTrade&) const = default;
};

class CapitalComCsvImporter {
 public:
  explicit CapitalComCsvImporter(db::AppDatabase& db) : _db(db) {}

  static constexpr const char* kHelpText =
      "No closed trades found in the Capital.com CSV. Make sure both OPENED and CLOSED execution legs are present for "
      "at least one Trade Id (re-export with \"all statuses\" selected if needed).";

  // A first row naming Trade Id, Instrument Symbol, Quantity, Price, Status, rpl and
  // Timestamp (trimmed, any case).
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // The positions by entry time (equal times keep file order).
  static std::vector<CapitalComTrade> extractTrades(std::string_view content);
  // "YYYY-MM-DD HH:MM:SS" exactly, as UTC; out-of-range parts roll over.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  // rpl + swap - fee; nullopt when the rpl is not known.
  static std::optional<double> netPnl(const CapitalComTrade& trade);
  static std::string displayLine(const CapitalComTrade& trade);

  static const std::vector<ColumnSpec>& columnSpecs();
  static const std::vector<ColumnSpec>& ensuredColumnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
