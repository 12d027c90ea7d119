#pragma once
// One privacy flag per trade, kept in step with the cloud.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct TradePrivacyTableData {
  std::string tradeId;
  std::string userId;
  bool isPrivate = false;
  int64_t createdAt = 0;
  bool operator==(const TradePrivacyTableData&) const = default;
};

struct TradePrivacyTableCompanion {
  Value<std::string> tradeId;
  Value<std::string> userId;
  Value<bool> isPrivate;
  Value<int64_t> createdAt;
};

const Table<TradePrivacyTableData, TradePrivacyTableCompanion>& tradePrivacyTableTable();

}  // namespace vp::db
