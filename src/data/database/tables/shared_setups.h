/*
 * Row, companion and accessor for the link between a connection and a setup.
 */
#pragma once
// Setups a mentee shares on a mentoring connection.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct SharedSetup {
  std::string id;
  // Holds the id of a mentor_relationships row, not a user id.
  std::string connectionId;
  std::string setupId;
  int64_t createdAt = 0;
  bool operator==(const SharedSetup&) const = default;
};

struct SharedSetupsCompanion {
  Value<std::string> id;
  Value<std::string> connectionId;
  Value<std::string> setupId;
  Value<int64_t> createdAt;
};

const Table<SharedSetup, SharedSetupsCompanion>& sharedSetupsTable();

}  // namespace vp::db
