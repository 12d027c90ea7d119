/*
 * Declares the row and companion types for a template's columns, holding dropdown settings and
 * formulas as optional Json, and the accessor for their mapping.
 */
#pragma once
// The ordered columns of every template; a column's id keys its cells in trades' data maps.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"
#include "domain/utils/json.h"

namespace vp::db {

struct TemplateColumn {
  std::string id;
  std::string templateId;
  std::string displayName;
  // Null for a column without a semantic type; a value that is present must be unique within its
  // template.
  std::optional<std::string> semanticType;
  std::string dataType;
  int64_t sortOrder = 0;
  // Starts as false here although the SQL default is 1, so the two ways of leaving it out give
  // different results.
  bool isVisible = false;
  bool isRequired = false;
  std::optional<Json> dropdownOptions{};
  std::optional<Json> dropdownOptionColors{};
  std::optional<Json> dropdownOptionCategories{};
  std::optional<std::string> defaultValue{};
  // Starts at 0 in a fresh struct, whereas SQL fills in 120 when an insert omits the column.
  int64_t width = 0;
  std::optional<Json> formula{};
  bool isBrokerLocked = false;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt{};
  bool operator==(const TemplateColumn&) const = default;
};

struct TemplateColumnsCompanion {
  Value<std::string> id;
  Value<std::string> templateId;
  Value<std::string> displayName;
  Value<std::optional<std::string>> semanticType;
  Value<std::string> dataType;
  Value<int64_t> sortOrder;
  Value<bool> isVisible;
  Value<bool> isRequired;
  Value<std::optional<Json>> dropdownOptions;
  Value<std::optional<Json>> dropdownOptionColors;
  Value<std::optional<Json>> dropdownOptionCategories;
  Value<std::optional<std::string>> defaultValue;
  Value<int64_t> width;
  Value<std::optional<Json>> formula;
  Value<bool> isBrokerLocked;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<TemplateColumn, TemplateColumnsCompanion>& templateColumnsTable();

}  // namespace vp::db
