#pragma once
// Rebuilds round-trip trades from a file of executed orders: each row is one order, the
// rows that are not filled orders or cannot be read are counted and dropped, the rest
// are paired by position cycles and priced with the asset class's contract multiplier.
// Pure computation: no database, no shared state.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/mapping/mapping_suggestions.h"
#include "services/import/orders/order_asset_class.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/records/import_records.h"

namespace vp {

// The lower-case statuses of rows that are not filled orders.
const std::set<std::string>& defaultSkipStatuses();

struct ReconstructionConfig {
  OrderAssetClass assetClass = OrderAssetClass::stocksForexCrypto;
  // Futures roots the root table does not know are priced with this (1 when none).
  std::optional<double> defaultMultiplier;
  OrderPairingStrategy pairingStrategy = OrderPairingStrategy::position;
  std::set<std::string> skipStatuses = defaultSkipStatuses();
};

struct OptionsRowMeta {
  std::optional<std::string> strikePrice;  // as found, trimmed
  std::optional<std::string> expiryDate;   // as found, trimmed
  std::optional<std::string> putCall;      // "Put" or "Call"
  std::optional<std::string> underlyingSymbol;
  bool operator==(const OptionsRowMeta&) const = default;
};

struct ReconstructedTrade {
  PairedTrade trade;
  double multiplier = 1.0;
  double grossPnl = 0.0;  // rounded to 8 decimals
  double netPnl = 0.0;    // rounded to 8 decimals
  bool operator==(const ReconstructedTrade&) const = default;
};

struct ReconstructionResult {
  std::vector<ReconstructedTrade> trades;  // by entry time
  int64_t totalRows = 0;
  int64_t skippedByStatus = 0;
  int64_t skippedInvalid = 0;
  int64_t openPositionCount = 0;
  std::vector<std::string> openPositionSymbols;  // sorted
  std::set<std::string> unknownMultiplierSymbols;
  std::set<std::string> unknownSides;
  // Sums of the unrounded P&L, rounded to 8 decimals.
  double totalGrossPnl = 0.0;
  double totalNetPnl = 0.0;
  bool hasFeeColumns = false;
  std::map<std::string, OptionsRowMeta> optionsMetaBySymbol;  // by cleaned symbol
  bool operator==(const ReconstructionResult&) const = default;
};

// Raw fill-time cell -> epoch milliseconds (UTC), nullopt when unreadable.
using FillTimeParser = std::function<std::optional<int64_t>(std::string_view)>;

// Reads the cell the way the mapped import reads date-times, under the import's date
// format and time zone.
FillTimeParser makeFillTimeParser(const DateTimeOptions& options);

class ManualOrderImporter {
 public:
  explicit ManualOrderImporter(ReconstructionConfig config = {}) : _config(std::move(config)) {}

  const ReconstructionConfig& config() const { return _config; }

  // Throws std::invalid_argument when ticker, side, quantity, fillTime or both price and
  // avgPrice are not mapped. Every unreadable row is counted and skipped.
  ReconstructionResult run(const std::map<OrderField, int>& columnIndex,
                           const FillTimeParser& parseFillTime,
                           const std::vector<std::vector<std::string>>& rows);

 private:
  double _multiplierFor(const std::string& symbol, ReconstructionResult& result) const;

  ReconstructionConfig _config;
};

namespace order_reconstruction {

// Exposed for tests; the importer's own readers of single cells.
std::string cleanSymbol(std::string_view ticker, OrderAssetClass assetClass);
std::optional<std::string> normaliseSide(std::string_view text);
std::optional<double> tryParseDouble(std::string_view text);  // as readNumericCell reads it
std::optional<std::string> normalisePutCall(std::optional<std::string_view> text);
double round8(double x);

}  // namespace order_reconstruction

}  // namespace vp
