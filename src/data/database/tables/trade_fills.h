/*
 * Declares the row and companion types for a single execution, and the accessor for the mapping
 * that binds them to the table.
 */
#pragma once
// The executions behind a trade, one row per fill.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct TradeFill {
  std::string id;
  std::string tradeId;
  std::string userId;
  std::optional<std::string> sheetId;
  std::optional<std::string> externalId;
  int64_t fillTime = 0;
  std::string side;
  double price = 0.0;
  double quantity = 0.0;
  double commission = 0.0;
  std::optional<std::string> rawData{};
  std::string source;
  std::optional<std::string> verifiedHash{};
  std::optional<int64_t> verifiedAt{};
  // May be null in the row even though the column has an SQL default of 1: the default applies
  // only when an insert omits the column, not when it passes null.
  std::optional<int64_t> verificationVersion{};
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt{};
  std::optional<int64_t> lastSyncedAt{};
  // Prices, quantities and commissions are compared exactly as doubles, so 0.1 + 0.2 does not
  // equal 0.3, and a fill holding a NaN is not even equal to itself.
  bool operator==(const TradeFill&) const = default;
};

struct TradeFillsCompanion {
  Value<std::string> id;
  Value<std::string> tradeId;
  Value<std::string> userId;
  Value<std::optional<std::string>> sheetId;
  Value<std::optional<std::string>> externalId;
  Value<int64_t> fillTime;
  Value<std::string> side;
  Value<double> price;
  Value<double> quantity;
  Value<double> commission;
  Value<std::optional<std::string>> rawData;
  Value<std::string> source;
  Value<std::optional<std::string>> verifiedHash;
  Value<std::optional<int64_t>> verifiedAt;
  Value<std::optional<int64_t>> verificationVersion;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
  Value<std::optional<int64_t>> lastSyncedAt;
};

const Table<TradeFill, TradeFillsCompanion>& tradeFillsTable();

}  // namespace vp::db
