/*
 * Row and companion types for a stored filter set, with the accessor for its table definition.
 */
#pragma once
// Named sets of a user's trades-table filters; local only.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"
#include "domain/utils/json.h"

namespace vp::db {

struct SavedFilter {
  std::string id;
  std::string userId;
  std::string name;
  // A filter set that was never filled in is an empty object, in line with the jsonObject() mark
  // on the column.
  Json filterData = Json::object();
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt;
  bool operator==(const SavedFilter&) const = default;
};

struct SavedFiltersCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> name;
  Value<Json> filterData;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<SavedFilter, SavedFiltersCompanion>& savedFiltersTable();

}  // namespace vp::db
