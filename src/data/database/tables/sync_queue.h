#pragma once
// The sync outbox: pointers to local rows that still have to reach the cloud.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct SyncQueueData {
  std::string id;
  std::string targetTable;
  std::string recordId;
  std::string operation;
  std::string payload;
  int64_t createdAt = 0;
  int64_t retryCount = 0;
  std::optional<std::string> lastError;
  std::string userId;
  // "namespace" is a C++ keyword; the JSON key and text label stay "namespace".
  std::string namespace_;
  bool operator==(const SyncQueueData&) const = default;
};

struct SyncQueueCompanion {
  Value<std::string> id;
  Value<std::string> targetTable;
  Value<std::string> recordId;
  Value<std::string> operation;
  Value<std::string> payload;
  Value<int64_t> createdAt;
  Value<int64_t> retryCount{};
  Value<std::optional<std::string>> lastError{};
  Value<std::string> userId;
  Value<std::string> namespace_{};
};

const Table<SyncQueueData, SyncQueueCompanion>& syncQueueTable();

}  // namespace vp::db
