/*
 * Adapts importers that supply only constants and a parser to the shared fill statement runner.
 * runStockFillImport copies the constants into the runner's settings and wraps parsing and pairing
 * in one callback; the other functions give parsers and importers the standard columns, display
 * line and text clean-up.
 */
#include "services/import/statement/stock_statement_import.h"

#include <algorithm>

#include "services/import/pairing/execution_pairer.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

std::string_view stripBom(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // substr clamps to the text's length, so a text shorter than the mark simply compares unequal.
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  return text;
}

// The fill runner's twelve columns are the standard list.
const std::vector<ColumnSpec>& standardSeedColumns() { return fillColumnSpecsWithPnl(); }

std::vector<ColumnSpec> standardColumnsOf(const std::vector<std::string_view>& semanticTypes) {
  std::vector<ColumnSpec> out;
  for (const ColumnSpec& spec : standardSeedColumns()) {
    // A column without a semantic type is never picked. The outer loop runs over the standard
    // list, so the order of `semanticTypes` has no effect.
    if (spec.semanticType &&
        std::find(semanticTypes.begin(), semanticTypes.end(), *spec.semanticType) != semanticTypes.end())
      out.push_back(spec);
  }
  return out;
}

std::string standardDisplayLine(const PairedTrade& trade) { return fillDisplayLine(trade); }

std::optional<double> parseNumberWithoutCommas(std::string_view text) {
  std::string s(text);
  // Commas go wherever they stand, without a check of the grouping: "1,2,34" is read as 1234.
  std::erase(s, ',');
  return parseStatementNumber(s);
}

ImportResult runStockFillImport(db::AppDatabase& db, const StockImporterConstants& k,
                                const std::function<std::vector<Execution>()>& parse,
                                const StatementProgress& onProgress, const std::string& sheetId,
                                const std::string& userId) {
  FillImportSettings s;
  s.parseLabel = k.parseLabel;
  s.pairingLabel = k.pairingLabel;
  s.seedColumns = standardSeedColumns();
  s.ensureColumns = k.ensureColumns;
  s.noTradesMessage = k.noTradesMessage;
  s.sourceLabel = k.sourceLabel;
  s.debugTag = k.debugTag;
  s.externalIdPrefix = k.externalIdPrefix;
  s.keyPrefix = k.keyPrefix;
  s.money = k.writesCommissions ? FillImportSettings::Money::commissions : FillImportSettings::Money::none;
  // Comes second so that it wins when both flags are set.
  if (k.writesFeeAndPnl) s.money = FillImportSettings::Money::feeAndPnl;
  s.moneyCells = k.moneyCells;
  s.externalIdOf = k.externalIdOf;
  s.multiplierOf = k.multiplierOf;
  s.errorsBeforeTrades = k.errorsBeforeTrades;
  auto* pairer = k.pairer ? k.pairer : &pairExecutionsFifo;
  // Captures `parse` and `pairer` by reference, so the callback may only run before this function
  // returns.
  s.roundTrips = [&] { return pairStatementExecutions(parse(), pairer); };
  return runFillStatementImport(db, s, onProgress, sheetId, userId);
}

}  // namespace vp
