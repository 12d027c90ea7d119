#pragma once
// MotiveWave's fills export, which may mix futures, stocks, options, forex and crypto:
// each fill's asset class comes from its exchange, fills are grouped into position
// cycles (flat to flat) and each cycle is written with all its fills on the unified
// column set.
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

class MotiveWaveCsvImporter {
 public:
  explicit MotiveWaveCsvImporter(db::AppDatabase& db) : _db(db) {}

  // The header holds Ticket, Symbol, Time, Action, Quantity and Price, and one of the
  // first four data rows has the action BOT or SLD.
  static bool validate(std::string_view text);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // The kept rows' executions in file order. Fills `assetClasses` (journal symbol -> the
  // last asset class read for it) and `omittedRows` (row numbers, header = 1, of rows
  // whose quantity the platform left out).
  static std::vector<Execution> extractExecutions(std::string_view content,
                                                  std::map<std::string, std::string>& assetClasses,
                                                  std::vector<int64_t>& omittedRows);
  static std::optional<std::string> detectAssetClassFromExchange(std::string_view exchange);
  static std::string resolveSymbol(const std::optional<std::string>& assetClass, std::string_view symbol,
                                   std::string_view underlying);
  // "M/D/YYYY H:MM:SS[.fff]" with an optional "±hhmm", which is subtracted.
  static std::optional<int64_t> parseDateTime(std::string_view text);
  // A decimal number, or one followed by K (thousands).
  static std::optional<double> parseQuantity(std::string_view text);
  static std::string displayLine(const PairedTrade& trade);

  static constexpr const char* kOmittedQuantityMessage =
      "MotiveWave omitted Quantity (fractional crypto \u2014 broker truncates anything <1 unit). Add this row "
      "manually once the import completes.";

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
