/*
 * Holds a setup as a full row and as a companion of Value wrappers, which the definition behind
 * setupsTable() binds to the same columns, so a new field belongs in both structs and in that
 * column list.
 */
#pragma once
// Playbook setups with their text sections, layout and entry conditions.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct Setup {
  std::string id;
  std::string userId;
  std::string identifier;
  std::string name;
  std::optional<std::string> description{};
  std::optional<std::string> marketContext{};
  std::optional<std::string> entryRules{};
  std::optional<std::string> exitRules{};
  std::optional<std::string> color{};
  int64_t sortOrder = 0;
  // JSON kept as text, as in the fields below it down to conditionsJson; an empty optional means
  // no text at all, which differs from a string such as "[]".
  std::optional<std::string> customSectionsJson{};
  std::optional<std::string> sectionTitleOverridesJson{};
  std::optional<std::string> customBlocksJson{};
  std::optional<std::string> categoryTitleOverridesJson{};
  std::optional<std::string> conditionsJson{};
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt{};
  // The JSON fields are compared as strings, so {"a":1} and {"a": 1} in the same field make two
  // setups unequal.
  bool operator==(const Setup&) const = default;
};

struct SetupsCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> identifier;
  Value<std::string> name;
  Value<std::optional<std::string>> description;
  Value<std::optional<std::string>> marketContext;
  Value<std::optional<std::string>> entryRules;
  Value<std::optional<std::string>> exitRules;
  Value<std::optional<std::string>> color;
  Value<int64_t> sortOrder;
  Value<std::optional<std::string>> customSectionsJson;
  Value<std::optional<std::string>> sectionTitleOverridesJson;
  Value<std::optional<std::string>> customBlocksJson;
  Value<std::optional<std::string>> categoryTitleOverridesJson;
  Value<std::optional<std::string>> conditionsJson;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<Setup, SetupsCompanion>& setupsTable();

}  // namespace vp::db
