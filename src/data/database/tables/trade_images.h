/*
 * Declares the row and companion types for an image attached to a trade, and the accessor for
 * their column mapping.
 */
#pragma once
// Screenshots attached to trades; the picture itself is a file.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct TradeImage {
  std::string id;
  std::string tradeId;
  std::string userId;
  std::string storagePath;
  // May be null, unlike storagePath, so code that opens the local file must handle a row without
  // one.
  std::optional<std::string> localPath{};
  std::string fileName;
  std::optional<int64_t> fileSize;
  int64_t createdAt = 0;
  std::optional<int64_t> deletedAt{};
  std::optional<int64_t> uploadedAt{};
  std::optional<std::string> annotationsJson{};
  // A fresh struct starts hidden with false, while an insert that omits the column gets 1.
  bool annotationsVisible = false;
  bool operator==(const TradeImage&) const = default;
};

struct TradeImagesCompanion {
  Value<std::string> id;
  Value<std::string> tradeId;
  Value<std::string> userId;
  Value<std::string> storagePath;
  Value<std::optional<std::string>> localPath;
  Value<std::string> fileName;
  Value<std::optional<int64_t>> fileSize;
  Value<int64_t> createdAt;
  Value<std::optional<int64_t>> deletedAt;
  Value<std::optional<int64_t>> uploadedAt;
  Value<std::optional<std::string>> annotationsJson;
  Value<bool> annotationsVisible;
};

const Table<TradeImage, TradeImagesCompanion>& tradeImagesTable();

}  // namespace vp::db
