/*
 * Describes a study both as a complete row and as a companion with the same fields in Value
 * wrappers, and offers the shared definition that connects them to the table.
 */
#pragma once
// Research studies: review tables of a trading idea with their own question columns.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct ResearchStudy {
  std::string id;
  std::string userId;
  std::string name;
  std::optional<std::string> description{};
  // Empty for a study in no group; an empty string would be a value and not the same thing.
  std::optional<std::string> groupId{};
  std::string templateId;
  std::optional<std::string> ticker{};
  // Either end of the range can be missing by itself, so check dateFrom and dateTo separately.
  std::optional<int64_t> dateFrom{};
  std::optional<int64_t> dateTo{};
  // Empty in a fresh struct, not the 'charts' default of the column.
  std::string source;
  std::optional<std::string> tradeFilter{};
  std::string icon;
  std::optional<std::string> color{};
  int64_t entryCount = 0;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt{};
  bool operator==(const ResearchStudy&) const = default;
};

struct ResearchStudiesCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> name;
  Value<std::optional<std::string>> description;
  Value<std::optional<std::string>> groupId;
  Value<std::string> templateId;
  Value<std::optional<std::string>> ticker;
  Value<std::optional<int64_t>> dateFrom;
  Value<std::optional<int64_t>> dateTo;
  Value<std::string> source;
  Value<std::optional<std::string>> tradeFilter;
  Value<std::string> icon;
  Value<std::optional<std::string>> color;
  Value<int64_t> entryCount;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<ResearchStudy, ResearchStudiesCompanion>& researchStudiesTable();

}  // namespace vp::db
