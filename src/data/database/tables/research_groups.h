/*
 * Row, companion and table accessor for study groups.
 */
#pragma once
// Named folders of research studies.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct ResearchGroup {
  std::string id;
  std::string userId;
  std::string name;
  int64_t sortOrder = 0;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt{};
  // Compares every member, so two groups that differ in nothing but updatedAt, say 100 and 200,
  // are unequal.
  bool operator==(const ResearchGroup&) const = default;
};

// Nullability is left to the inner type: only deletedAt wraps an optional.
struct ResearchGroupsCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> name;
  Value<int64_t> sortOrder;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<ResearchGroup, ResearchGroupsCompanion>& researchGroupsTable();

}  // namespace vp::db
