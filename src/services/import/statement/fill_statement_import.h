#pragma once
// The run shared by the importers whose statements list single fills: the fills are
// paired into round trips (first in, first out or by position cycle) and each round trip
// is written with its fills. An importer gives its labels, columns, id prefixes, its
// reader and pairer, and which money cells it writes; the rest is the statement runner.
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

struct FillImportSettings {
  std::string parseLabel;
  std::string pairingLabel = "Pairing fills FIFO\u2026";
  std::vector<ColumnSpec> seedColumns;    // into a template without live columns
  std::vector<ColumnSpec> ensureColumns;  // into one with live columns
  std::string noTradesMessage;
  std::string sourceLabel;
  std::string debugTag;          // "sierra": lines "[sierra] trade 3 failed: ..."
  std::string externalIdPrefix;  // "sierra:" before "<entry id>-<exit id>"
  std::string keyPrefix;         // "sierra_" before the candidate's index

  // Reads and pairs the file; called once, before the column step.
  std::function<std::vector<PairedTrade>()> roundTrips;

  // The money cells written between DIRECTION and HOLDING_TIME.
  enum class Money {
    none,         // the back-fill computes what it can
    commissions,  // COMMISSIONS
    feeAndPnl,    // FEE, PNL_GROSS and PNL_NET; the gross also goes into the
                  // fingerprint and the net into the display line
  };
  Money money = Money::none;
  // Money::feeAndPnl: the round trip's gross P&L.
  std::function<double(const PairedTrade&)> grossPnl;
  // ASSET_CLASS, written after TICKER when it gives a text.
  std::function<std::optional<std::string>(const PairedTrade&)> assetClass;
  // Errors of the reader, reported ahead of the round trips' (read after roundTrips).
  std::function<std::vector<ImportError>()> errorsBeforeTrades;

  // Money cells of the importer's own, written after those of `money` (between DIRECTION
  // and HOLDING_TIME): amounts the importer kept beside the executions.
  std::function<void(const PairedTrade&, const StatementColumns&, Json& data)> moneyCells;
  // Contract multiplier of a round trip (an option's 100): written as MULTIPLIER, and its
  // gross (price difference x quantity x multiplier) as PNL_GROSS when the sheet has no
  // multiplier column and the symbol alone would not give the back-fill the multiplier.
  // Null: 1 for every trade.
  std::function<double(const PairedTrade&)> multiplierOf;
  // The external id of a round trip when not "<prefix><entry id>-<exit id>"; nullopt: none.
  std::function<std::optional<std::string>(const PairedTrade&)> externalIdOf;
};

ImportResult runFillStatementImport(db::AppDatabase& db, const FillImportSettings& settings,
                                    const StatementProgress& onProgress, const std::string& sheetId,
                                    const std::string& userId);

// "MM/DD HH:MM · symbol · direction · quantity · entry→exit", the entry's wall clock in
// the computer's zone, with " · +1.00" (the net, two decimals, signed) when it is given.
std::string fillDisplayLine(const PairedTrade& trade, std::optional<double> netPnl = std::nullopt);

// Gross P&L of a round trip in price units: (exit − entry) × quantity, negated for a
// Short.
double priceGrossPnl(const PairedTrade& trade);

// Contract multiplier of an option on `underlying`: the root's for a futures underlying
// written with a leading "/" (./MESH4 and /MESH24 give 5; 1 for a root not in the table),
// else the standard 100 of an equity option.
double optionContractMultiplier(std::string_view underlying);

// The nine columns of a fill statement's sheet (entry, ticker, direction, quantity,
// prices, exit, holding time, commissions), and the same with "Fee", "PnL Gross" and
// "PnL Net" after them.
const std::vector<ColumnSpec>& fillColumnSpecs();
const std::vector<ColumnSpec>& fillColumnSpecsWithPnl();

}  // namespace vp
