/*
 * Carries a study entry as a row struct and, for the same fields, as a companion of Value
 * wrappers; the accessor supplies the definition that binds both to columns.
 */
#pragma once
// The rows of a research study, one per reviewed trade or chart.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"
#include "domain/utils/json.h"

namespace vp::db {

struct ResearchEntry {
  std::string id;
  std::string studyId;
  std::string userId;
  std::optional<std::string> tradeId{};
  std::optional<int64_t> entryDate{};
  std::optional<std::string> ticker;
  std::optional<std::string> session{};
  // A new entry starts with an empty object, so the field already has the shape its jsonObject()
  // column calls for.
  Json data = Json::object();
  std::optional<std::string> screenshotPath{};
  std::optional<std::string> screenshotStoragePath{};
  std::optional<std::string> notes{};
  std::optional<std::string> annotationsJson{};
  // Starts false, while the column default is 1; set it when building a full row whose annotations
  // should show.
  bool annotationsVisible = false;
  // May be unset, unlike the order in ResearchGroup, which is a plain integer starting at 0.
  std::optional<int64_t> sortOrder{};
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> deletedAt{};
  bool operator==(const ResearchEntry&) const = default;
};

struct ResearchEntriesCompanion {
  Value<std::string> id;
  Value<std::string> studyId;
  Value<std::string> userId;
  Value<std::optional<std::string>> tradeId;
  Value<std::optional<int64_t>> entryDate;
  Value<std::optional<std::string>> ticker;
  Value<std::optional<std::string>> session;
  Value<Json> data;
  Value<std::optional<std::string>> screenshotPath;
  Value<std::optional<std::string>> screenshotStoragePath;
  Value<std::optional<std::string>> notes;
  Value<std::optional<std::string>> annotationsJson;
  Value<bool> annotationsVisible;
  Value<std::optional<int64_t>> sortOrder;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
};

const Table<ResearchEntry, ResearchEntriesCompanion>& researchEntriesTable();

}  // namespace vp::db
