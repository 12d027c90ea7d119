#pragma once
// One row per broker account link the user has set up.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct BrokerConnection {
  std::string id;
  std::string userId;
  std::string brokerType;
  std::string displayName;
  std::string status;
  std::string credentialRef;
  std::optional<int64_t> lastSyncAt;
  std::optional<std::string> lastSyncResult;
  std::optional<std::string> accountIds;
  std::optional<std::string> importSettings;
  std::optional<std::string> subBrokerId;
  std::optional<std::string> webhookSigningKey;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  bool isDeleted = false;
  bool operator==(const BrokerConnection&) const = default;
};

struct BrokerConnectionsCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::string> brokerType;
  Value<std::string> displayName;
  Value<std::string> status;
  Value<std::string> credentialRef;
  Value<std::optional<int64_t>> lastSyncAt;
  Value<std::optional<std::string>> lastSyncResult;
  Value<std::optional<std::string>> accountIds;
  Value<std::optional<std::string>> importSettings;
  Value<std::optional<std::string>> subBrokerId;
  Value<std::optional<std::string>> webhookSigningKey;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<bool> isDeleted;
};

const Table<BrokerConnection, BrokerConnectionsCompanion>& brokerConnectionsTable();

}  // namespace vp::db
