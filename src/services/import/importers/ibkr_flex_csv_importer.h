#pragma once
// Interactive Brokers Flex Query exports, as XML (the TradeConfirm elements of trade
// confirmations, the Trade elements of activity statements) or as CSV (plain, or with
// header and trailer records): the execution-level rows, their times in the zone
// written beside them, option, future and crypto symbols resolved, paired by position
// cycle and written with the contract multiplier in their P&L and position size. Also
// the home of the unified column set that the multi-asset importers seed.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class IbkrFlexCsvImporter {
 public:
  explicit IbkrFlexCsvImporter(db::AppDatabase& db) : _db(db) {}

  // XML with a TradeConfirm or Trade element, a CSV whose first row names the eleven
  // execution columns (any order; "DateTime", "TradePrice" and "IBCommission" serve too)
  // or a column only Flex writes (ClientAccountID, LevelOfDetail), or a CSV of Flex
  // HEADER and DATA records. False for anything else; never throws.
  static bool validate(std::string_view content);

  // The result carries the export's account id. A Flex CSV without every execution
  // column fails with a BadStateError naming the missing ones.
  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // The FlexStatement's accountId, else the first TradeConfirm's or Trade's; in CSV the
  // first value of a ClientAccountID (or AccountID) column. Null for empty or broken content.
  static std::optional<std::string> extractAccountId(std::string_view content);

  // A new list of the 25 unified columns, each of width 100, in sheet order.
  static std::vector<ColumnSpec> unifiedSpecs();
  // The column step of the importers that use the unified set: seeded into an empty
  // template, else each column ensured in order.
  static void useUnifiedColumns(StatementImportConfig& config);

  // What one reading of an export gives: the executions in reading order (TradeConfirm
  // elements, then Trade elements) and the tables by resolved symbol, the last execution
  // that sets an entry winning.
  struct FlexRead {
    std::vector<Execution> executions;
    std::unordered_map<std::string, std::string> assetClass;
    std::unordered_map<std::string, double> multiplier;
    std::unordered_map<std::string, std::string> underlying;  // ticker shown for the symbol
    std::unordered_map<std::string, double> strike;           // XML only, as the rest below
    std::unordered_map<std::string, std::string> expiry;
    std::unordered_map<std::string, std::string> putCall;
    std::optional<std::string> accountId;
    // Execution rows left out because their date-time is in no form read here.
    size_t unreadableDates = 0;
    std::string firstUnreadableDate;
  };
  // A document that fails anywhere gives nothing; no DTD or external entity is resolved.
  static FlexRead read(std::string_view content);
  // The execution columns a Flex CSV export lacks ("TradePrice or Price"); none for XML
  // and for a CSV that is no Flex export.
  static std::vector<std::string> missingCsvColumns(std::string_view content);

  // "yyyyMMdd;HHmmss[ zone]" or "yyyy-MM-dd;HH:mm:ss[ zone]" (either time form) to UTC. No zone or an unknown one is read as
  // New York time with its daylight saving; nullopt for any other form.
  static std::optional<int64_t> parseFlexDateTime(std::string_view text);
  // Futures by their root (or the underlying), options by their own symbol.
  static std::string resolveSymbol(std::string_view category, std::string_view symbol,
                                   std::string_view underlyingSymbol);
  // The standard display line and " · $<net>".
  static std::string displayLine(const PairedTrade& trade, double netPnl);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
