#pragma once
// The account statement cTrader saves as HTML from its History tab: every row of the
// closed-positions table is one closed trade, its times printed in UTC. The CSV
// statement of cTrader Web shares this importer's columns, row and display line.
#include <cstdint>
#include <functional>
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

struct CtraderTrade {
  std::string id;
  std::string symbol;
  int64_t openTime = 0;  // epoch ms
  std::optional<int64_t> closeTime;
  std::optional<double> entryPrice, closePrice;
  std::string direction;  // "Long" or "Short"
  std::optional<double> quantity;
  std::optional<double> swap, commission;
  std::optional<double> grossPnl, netPnl;
  std::optional<double> pips;
  bool operator==(const CtraderTrade&) const = default;
};

class CtraderHtmlImporter {
 public:
  explicit CtraderHtmlImporter(db::AppDatabase& db) : _db(db) {}

  static constexpr const char* kHelpText =
      "No closed trades found in the cTrader statement. Make sure you enabled all columns in the History tab before "
      "exporting (right-click the column headers \u2192 enable all).";

  // At least 200 UTF-16 units holding "account statement", "datatable" and "ctrader" or
  // "opening direction", in any case.
  static bool validate(std::string_view content);

  ImportResult run(std::string_view content, const StatementProgress& onProgress, const std::string& sheetId,
                   const std::string& userId);

  // The closed positions in document order. Throws HtmlNestingError for markup nested
  // too deeply and StatementRowError for a row too short for a column in use.
  static std::vector<CtraderTrade> extractTrades(std::string_view content);
  static std::vector<CtraderTrade> extractTrades(const HtmlDocument& document);

  // The three capitals after the first "Currency:" (blanks allowed around the colon) in
  // the text of a row, in document order; nullopt when no row has one.
  static std::optional<std::string> parseHeaderCurrency(const HtmlDocument& document);
  static std::optional<std::string> currencyIn(std::string_view text);
  // "DD/MM/YYYY HH:MM:SS" with an ignored fraction, read as UTC; out-of-range parts roll over.
  static std::optional<int64_t> parseDateTime(std::string_view text);

  // The thirteen columns seeded into a template without live columns.
  static const std::vector<ColumnSpec>& columnSpecs();
  // The run of both cTrader importers over trades already read.
  // `extract` runs before the column step.
  static ImportResult runWith(db::AppDatabase& db, const std::function<std::vector<CtraderTrade>()>& extract,
                              const StatementProgress& onProgress, const std::string& sheetId,
                              const std::string& userId, const std::string& helpText, const std::string& debugTag);
  static StatementTrade buildTrade(const CtraderTrade& trade, const StatementColumns& columns);
  static std::string displayLine(const CtraderTrade& trade);

 private:
  db::AppDatabase& _db;  // not owned
};

}  // namespace vp
