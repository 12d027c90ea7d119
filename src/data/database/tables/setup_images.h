/*
 * Represents a setup image as a row and as a companion, with the accessor for the definition that
 * maps both; the fields hold paths and details, not the image data.
 */
#pragma once
// Example screenshots of a setup, each in a category.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct SetupImage {
  std::string id;
  std::string setupId;
  std::string userId;
  // Required, while localPath may be absent, so code cannot count on a local path being there.
  std::string storagePath;
  std::optional<std::string> localPath{};
  std::string fileName;
  std::optional<int64_t> fileSize{};
  std::string category;
  std::optional<std::string> caption{};
  int64_t sortOrder = 0;
  int64_t createdAt = 0;
  // Unlike createdAt this may be unset, so handle the empty case before sorting or comparing by
  // it.
  std::optional<int64_t> updatedAt;
  std::optional<int64_t> deletedAt{};
  std::optional<int64_t> uploadedAt{};
  std::optional<std::string> annotationsJson{};
  // False here, although the column default is 1.
  bool annotationsVisible = false;
  bool operator==(const SetupImage&) const = default;
};

struct SetupImagesCompanion {
  Value<std::string> id;
  Value<std::string> setupId;
  Value<std::string> userId;
  Value<std::string> storagePath;
  Value<std::optional<std::string>> localPath;
  Value<std::string> fileName;
  Value<std::optional<int64_t>> fileSize;
  Value<std::string> category;
  Value<std::optional<std::string>> caption;
  Value<int64_t> sortOrder;
  Value<int64_t> createdAt;
  Value<std::optional<int64_t>> updatedAt;
  Value<std::optional<int64_t>> deletedAt;
  Value<std::optional<int64_t>> uploadedAt;
  Value<std::optional<std::string>> annotationsJson;
  Value<bool> annotationsVisible;
};

const Table<SetupImage, SetupImagesCompanion>& setupImagesTable();

}  // namespace vp::db
