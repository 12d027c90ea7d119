/*
 * A full row, a companion with the same fields in Value wrappers, and the accessor for the
 * definition that joins both to the columns.
 */
#pragma once
// User-made tables built on a template; part of the schema, unused by any feature.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct CustomTable {
  std::string id;
  std::string userId;
  std::string name;
  std::optional<std::string> description;
  std::string templateId;
  // Starts as an empty string in C++, while the column default is 'checklist'; a full row built in
  // code has to set the icon explicitly to carry it.
  std::string icon;
  std::optional<std::string> color;
  int64_t entryCount = 0;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt;
  bool operator==(const CustomTable&) const = default;
};

struct CustomTablesCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> name;
  Value<std::optional<std::string>> description;
  Value<std::string> templateId;
  Value<std::string> icon;
  Value<std::optional<std::string>> color;
  Value<int64_t> entryCount;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<CustomTable, CustomTablesCompanion>& customTablesTable();

}  // namespace vp::db
