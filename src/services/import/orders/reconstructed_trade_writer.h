#pragma once
// Writing the round trips rebuilt from an orders file into a sheet: the columns they
// need, the cells of each trade, and the batch insert. Also the display texts the
// reconstruction preview shows.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "services/import/mapping/mapping_suggestions.h"
#include "services/import/orders/manual_order_importer.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

struct ManualOrderColumn {
  std::string semanticType;
  std::string displayName;
  std::string dataType;
  int64_t width = 100;
  std::optional<std::vector<std::string>> options;
};

// At least one of commission, fee, fundingFee, swap, tax is mapped.
bool hasFeeFieldMapped(const std::map<OrderField, int>& mapping);

// The base columns, then the ones the asset class, the options metadata and the fee
// fields call for, in the order they are added.
std::vector<ManualOrderColumn> manualOrderColumns(OrderAssetClass assetClass, bool hasOptionsMeta, bool feeMapped);

// Fixed 8 decimals, then trailing zeros and point dropped (2.5, 3, 0).
std::string orderNumberText(double value);
// "0", "+12.35", "-3.00".
std::string formatReconstructedPnl(double value);
// Fixed 4 decimals, trailing zeros and point dropped.
std::string formatReconstructedPrice(double value);
// A whole value as an integer, else the shortest text that reads back the same.
std::string formatReconstructedQty(double value);
// "Stocks", "Futures", "Options" or "Mixed".
std::string reconstructedAssetClassLabel(OrderAssetClass assetClass);

struct TradeDataContext {
  OrderAssetClass assetClass = OrderAssetClass::stocksForexCrypto;
  bool feeMapped = false;
  const std::map<std::string, OptionsRowMeta>* optionsMeta = nullptr;  // not owned; may be null
};

// Column id -> cell text for the types that `columnByType` (semantic type -> column id)
// holds; empty texts are left out.
Json buildReconstructedTradeData(const ReconstructedTrade& trade, const std::map<std::string, std::string>& columnByType,
                                 const TradeDataContext& context);

// Ensures each column on the template (adding only missing semantic types), then reads
// the template's live columns into semantic type -> column id (a later column of a type
// wins). Errors reach the caller.
std::map<std::string, std::string> ensureReconstructionColumns(db::AppDatabase& db, const std::string& templateId,
                                                               const std::string& userId,
                                                               const std::vector<ManualOrderColumn>& columns);

struct ReconstructionCommitCounts {
  int64_t imported = 0;
  int64_t errors = 0;
  bool operator==(const ReconstructionCommitCounts&) const = default;
};

// Writes each trade with its fills (source "csv_import", label "Manual Order Import")
// into the sheet, all in one transaction with a savepoint per trade: a failing trade is
// counted and leaves nothing, the others go on. `onProgress` runs after each trade, on
// the calling thread. Throws only when the batch's own transaction fails.
ReconstructionCommitCounts commitReconstructedTrades(
    db::AppDatabase& db, const std::vector<ReconstructedTrade>& trades, const std::string& sheetId,
    const std::string& userId, const std::map<std::string, std::string>& columnByType, const TradeDataContext& context,
    const std::function<void(const ReconstructionCommitCounts&)>& onProgress = {});

}  // namespace vp
