#pragma once
// The closed-positions report Match-Trader saves as an HTML page: a table whose header
// row names the columns (in any order) and whose later rows are closed positions, one
// trade each. Times are the broker's wall clock.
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

struct MtTrade {
  std::string id;
  std::string symbol;
  int64_t openTime = 0;  // epoch ms
  std::optional<double> volume;
  std::string direction;  // "Long" or "Short"
  std::optional<int64_t> closeTime;
  std::optional<double> openPrice, closePrice;
  std::optional<double> swap, commission, profit;
  bool operator==(const MtTrade&) const = default;
};

class MatchTraderHtmlImporter {
 public:
  explicit MatchTraderHtmlImporter(db::AppDatabase& db) : _db(db) {}

  static constexpr const char* kHelpText =
      "No closed positions found. Match-Trader exports the closed-positions table under \"Closed positions\" \u2014 "
      "make sure you saved as HTML (not CSV \u2014 Match-Trader does not export valid CSV).";

  // At least 200 UTF-16 units holding "closed positions", "<table" and "open price" or
  // "close price", in any case.
  static bool validate(std::string_view content);

  // Wall times are read in `timezone` when it names a zone, else in the computer's zone.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezone, const std::string& userId);

  // The positions in document order. Throws HtmlNestingError for markup nested too
  // deeply and StatementRowError for a row too short for a column in use.
  static std::vector<MtTrade> extractTrades(std::string_view content, const std::string& timezone);
  static std::vector<MtTrade> extractTrades(const HtmlDocument& document, const std::string& timezone);
  // "D.M.YYYY H:MM:SS" (day, month and hour of one or two digits) as a wall time.
  static std::optional<int64_t> parseDateTime(std::string_view text, const std::string& timezone);
  // Profit less swap and commission (absent ones as 0); nullopt without a profit.
  static std::optional<double> grossPnl(const MtTrade& trade);
  // "mt:" id "@" the close time, or "@" the list position without one; nullopt without id.
  static std::optional<std::string> externalId(const MtTrade& trade, size_t index);
  static std::string displayLine(const MtTrade& trade);

  static const std::vector<ColumnSpec>& columnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
