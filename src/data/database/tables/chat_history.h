#pragma once
// Chat messages; part of the schema, nothing stores rows here yet.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct ChatHistoryData {
  std::string id;
  std::string userId;
  std::string role;
  std::string content;
  std::optional<std::string> sessionId;
  int64_t createdAt = 0;
  bool operator==(const ChatHistoryData&) const = default;
};

struct ChatHistoryCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> role;
  Value<std::string> content;
  Value<std::optional<std::string>> sessionId;
  Value<int64_t> createdAt;
};

const Table<ChatHistoryData, ChatHistoryCompanion>& chatHistoryTable();

}  // namespace vp::db
