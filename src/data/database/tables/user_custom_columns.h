/*
 * Describes one table in two shapes: a row struct that holds plain values and a companion that
 * holds the same eleven fields wrapped in Value. A field added to one must also be added to the
 * other and to the column list behind userCustomColumnsTable().
 */
#pragma once
// Column definitions a user keeps for reuse ("My Custom Fields").

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct UserCustomColumn {
  std::string id;
  std::string userId;
  std::string displayName;
  std::string dataType;
  std::optional<std::string> semanticType{};
  std::optional<std::string> dropdownOptions{};
  std::optional<std::string> dropdownOptionColors{};
  std::optional<std::string> defaultValue{};
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt{};
  // Compares every field, timestamps included, so two rows that differ only in updatedAt are
  // unequal.
  bool operator==(const UserCustomColumn&) const = default;
};

struct UserCustomColumnsCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> displayName;
  Value<std::string> dataType;
  Value<std::optional<std::string>> semanticType;
  Value<std::optional<std::string>> dropdownOptions;
  Value<std::optional<std::string>> dropdownOptionColors;
  Value<std::optional<std::string>> defaultValue;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<UserCustomColumn, UserCustomColumnsCompanion>& userCustomColumnsTable();

}  // namespace vp::db
