#pragma once
// Closed trades; their cells live in the JSON map `data`, keyed by template column id.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/database/table.h"
#include "domain/utils/compact_text.h"
#include "domain/utils/json.h"
#include "domain/utils/optional_int64.h"
#include "domain/utils/rare_fields.h"

namespace vp::db {

// What a live trade of a local journal mostly lacks: together behind one pointer, a trade
// takes 168 bytes (192 with its shared count, as the allocator rounds it) where it took 256.
struct TradeRareFields {
  OptionalInt64 deletedAt{};
  SharedText brokerConnectionId{};
  SharedText rawData{};
  OptionalInt64 userEditedAt{};
  OptionalJson originalData{};
  SharedText linkedTradeIds{};
  SharedText verifiedHash{};
  OptionalInt64 verifiedAt{};
  SharedText entryTimezone{};
  bool operator==(const TradeRareFields&) const = default;
};

struct Trade {
  std::string id;
  SharedString userId;
  SharedText sheetId{};
  // The flag sits in the cells' spare room at their end (8 bytes a trade).
  [[no_unique_address]] TradeCells data;
  bool isEdited = false;
  OptionalInt64 sortOrder{};
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  CompactText externalId{};
  OptionalInt64 importedAt{};
  SharedString context;
  SharedString source;
  SharedText sourceLabel{};
  CompactText fingerprint{};
  OptionalInt64 lastSyncedAt{};
  OptionalInt64 verificationVersion{};
  // Read as `trade.rare->deletedAt`, written through `trade.rare.toWrite()`.
  RareFields<TradeRareFields> rare;
  bool operator==(const Trade&) const = default;
};

struct TradesCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::optional<std::string>> sheetId;
  Value<Json> data;
  Value<std::optional<int64_t>> sortOrder;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
  Value<std::optional<std::string>> externalId;
  Value<std::optional<std::string>> brokerConnectionId;
  Value<std::optional<int64_t>> importedAt;
  Value<std::optional<std::string>> rawData;
  Value<std::string> context;
  Value<std::string> source;
  Value<std::optional<std::string>> sourceLabel;
  Value<bool> isEdited;
  Value<std::optional<int64_t>> userEditedAt;
  Value<std::optional<Json>> originalData;
  Value<std::optional<std::string>> fingerprint;
  Value<std::optional<std::string>> linkedTradeIds;
  Value<std::optional<int64_t>> lastSyncedAt;
  Value<std::optional<std::string>> verifiedHash;
  Value<std::optional<int64_t>> verifiedAt;
  Value<std::optional<int64_t>> verificationVersion;
  Value<std::optional<std::string>> entryTimezone;
};

const Table<Trade, TradesCompanion>& tradesTable();

// Origin of a trade, as stored in `trades.source`.
enum class TradeSource { manual, csvImport, apiSync, userOrganized };

// The stored value: "manual", "csv_import", "api_sync", "user_organized".
std::string_view tradeSourceValue(TradeSource source);
// "Manual Entry", "CSV Import", "Auto-Sync", "User-organized".
std::string_view tradeSourceLabel(TradeSource source);
// The member whose stored value equals the text exactly; anything else is `manual`.
TradeSource tradeSourceFromString(std::string_view text);

// Where a trade was taken, as stored in `trades.context`.
enum class TradeContext { live, backtest, demo, paper };

// All four, in declaration order.
inline constexpr TradeContext kTradeContexts[] = {TradeContext::live, TradeContext::backtest, TradeContext::demo,
                                                  TradeContext::paper};
inline constexpr TradeSource kTradeSources[] = {TradeSource::manual, TradeSource::csvImport, TradeSource::apiSync,
                                                TradeSource::userOrganized};
// The stored value: "live", "backtest", "demo", "paper".
std::string_view tradeContextValue(TradeContext context);
// "Live", "Backtest", "Demo", "Paper".
std::string_view tradeContextLabel(TradeContext context);
// The member whose stored value equals the text exactly, if any.
std::optional<TradeContext> tradeContextFromValue(std::string_view text);
// Likewise for sources, without the fallback to `manual`.
std::optional<TradeSource> tradeSourceFromValue(std::string_view text);

}  // namespace vp::db
