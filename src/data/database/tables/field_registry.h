/*
 * Row and companion types for the registry, with an accessor returning their shared table
 * definition.
 */
#pragma once
// The catalogue of semantic types; one shared, read-only table filled by the seed.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct FieldRegistryData {
  // Primary key of the table, so two rows cannot share a semantic type.
  std::string semanticType;
  std::string dataType;
  bool isRequiredForStats = false;
  bool isRecommended = false;
  std::string defaultDisplayName;
  std::string category;
  // Plain text as far as this struct is concerned; an empty optional is a different state from an
  // empty string.
  std::optional<std::string> defaultDropdownOptions;
  bool operator==(const FieldRegistryData&) const = default;
};

struct FieldRegistryCompanion {
  Value<std::string> semanticType;
  Value<std::string> dataType;
  Value<bool> isRequiredForStats;
  Value<bool> isRecommended;
  Value<std::string> defaultDisplayName;
  Value<std::string> category;
  Value<std::optional<std::string>> defaultDropdownOptions;
};

const Table<FieldRegistryData, FieldRegistryCompanion>& fieldRegistryTable();

}  // namespace vp::db
