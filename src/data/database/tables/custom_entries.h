/*
 * Row and companion types for entries that keep their content in one JSON value, plus the accessor
 * for their table definition.
 */
#pragma once
// The rows of a custom table.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"
#include "domain/utils/json.h"

namespace vp::db {

struct CustomEntry {
  std::string id;
  std::string tableId;
  std::string userId;
  // Starts as an empty object, which fits the jsonObject() mark on the column.
  Json data = Json::object();
  // Unset differs from 0: an entry may have no position at all.
  std::optional<int64_t> sortOrder;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt;
  bool operator==(const CustomEntry&) const = default;
};

struct CustomEntriesCompanion {
  Value<std::string> id;
  Value<std::string> tableId;
  Value<std::string> userId;
  Value<Json> data;
  Value<std::optional<int64_t>> sortOrder;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<CustomEntry, CustomEntriesCompanion>& customEntriesTable();

}  // namespace vp::db
