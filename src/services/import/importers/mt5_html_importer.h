#pragma once
// The trade-history report MetaTrader 5 saves from its History tab (HTML): every row of
// its Positions table is one closed trade; the Orders and Deals tables are not read.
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

struct Mt5Position {
  int64_t openTime = 0;  // epoch ms
  std::string positionId;
  std::string symbol;
  std::string type;
  std::optional<double> volume;
  std::optional<double> openPrice;
  std::optional<int64_t> closeTime;
  std::optional<double> closePrice;
  std::optional<double> commission, swap, profit;
  bool operator==(const Mt5Position&) const = default;
};

class Mt5HtmlImporter {
 public:
  explicit Mt5HtmlImporter(db::AppDatabase& db) : _db(db) {}

  static constexpr const char* kHelpText =
      "No closed positions found in the report. Make sure you exported the Trade History Report (not just an "
      "open-positions snapshot).";

  // At least 200 UTF-16 units holding "<title>", "trade history" and ">positions<" or
  // ">deals<", in any case.
  static bool validate(std::string_view content);

  // Wall times are read in `timezone` when it names a zone, else as UTC.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& timezone, const std::string& userId);

  // The positions in report order. Throws HtmlNestingError for markup nested too deeply.
  static std::vector<Mt5Position> extractPositions(std::string_view content, const std::string& timezone);
  static std::vector<Mt5Position> extractPositions(const HtmlDocument& document, const std::string& timezone);
  // "Crypto Spot", "Stocks", "Futures", "Forex" or "" (nothing written).
  static std::string inferAssetClass(std::string_view symbol);
  static std::string displayLine(const Mt5Position& position, const std::string& direction, double net);

  // The three columns made sure of in a template that already has columns.
  static const std::vector<ColumnSpec>& ensuredColumnSpecs();

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
