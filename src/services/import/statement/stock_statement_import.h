#pragma once
// What the stock and options importers that list single fills share: the twelve
// standard columns, the standard row (with or without the commission), the standard
// display line and the small readers of their parsers. Each importer then gives its
// constants and its parser; the run is the fill statement runner's.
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

// The text without one leading byte-order mark (U+FEFF); a second mark stays.
std::string_view stripBom(std::string_view text);

// Entry and exit times, ticker, direction, quantity, prices, holding time, commissions,
// fee and both P&L columns, in sheet order (sort order 0 to 11).
const std::vector<ColumnSpec>& standardSeedColumns();
// The standard columns of these semantic types, in the standard order: an ensure step
// ({"COMMISSIONS", "FEE"} gives Commissions then Fee).
std::vector<ColumnSpec> standardColumnsOf(const std::vector<std::string_view>& semanticTypes);

// "MM/DD HH:MM · symbol · direction · quantity · entry→exit", the entry's wall clock in
// the computer's zone.
std::string standardDisplayLine(const PairedTrade& trade);

// A plain decimal number after every "," is removed (thousands separators); nullopt for
// anything else, "inf" and "nan" included.
std::optional<double> parseNumberWithoutCommas(std::string_view text);

// An importer's constants.
struct StockImporterConstants {
  std::string parseLabel;
  std::vector<ColumnSpec> ensureColumns;  // into a template that has live columns
  bool writesCommissions = false;         // COMMISSIONS between DIRECTION and HOLDING_TIME
  std::vector<PairedTrade> (*pairer)(const std::vector<Execution>&) = nullptr;  // null: FIFO
  std::string pairingLabel = "Pairing fills FIFO\u2026";
  std::string externalIdPrefix;  // "tc2000:" before "<entry id>-<exit id>"
  std::string keyPrefix;         // "tc2000_" before the candidate's index
  std::string sourceLabel;
  std::string noTradesMessage;
  std::string debugTag;  // "tc2000": lines "[tc2000] trade 3 failed: ..."

  // FEE, PNL_GROSS and PNL_NET from the round trip's commission (the fee is the
  // commission), the gross in price units; the net also ends the display line.
  bool writesFeeAndPnl = false;
  // Passed on to the fill runner (FillImportSettings).
  std::function<void(const PairedTrade&, const StatementColumns&, Json& data)> moneyCells;
  std::function<std::optional<std::string>(const PairedTrade&)> externalIdOf;
  std::function<double(const PairedTrade&)> multiplierOf;
  std::function<std::vector<ImportError>()> errorsBeforeTrades;
};

// The run of such an importer: `parse`, ids repeated within the file marked positional
// and pairing, all before anything is written; then the standard seed and rows.
ImportResult runStockFillImport(db::AppDatabase& db, const StockImporterConstants& constants,
                                const std::function<std::vector<Execution>()>& parse,
                                const StatementProgress& onProgress, const std::string& sheetId,
                                const std::string& userId);

}  // namespace vp
