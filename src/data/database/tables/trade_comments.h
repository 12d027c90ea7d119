/*
 * Declares the row and companion types for a comment on a trade, and the accessor for the mapping
 * between them and the table.
 */
#pragma once
// Comments on trades by a mentor or a mentee.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct TradeComment {
  std::string id;
  std::string tradeId;
  std::string authorId;
  std::string content;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  // The only one of the three times that may be null, so test it before reading.
  std::optional<int64_t> deletedAt;
  bool operator==(const TradeComment&) const = default;
};

struct TradeCommentsCompanion {
  Value<std::string> id;
  Value<std::string> tradeId;
  Value<std::string> authorId;
  Value<std::string> content;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<TradeComment, TradeCommentsCompanion>& tradeCommentsTable();

}  // namespace vp::db
