#pragma once
// Research studies a mentee shares on a mentoring connection.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct SharedStudy {
  std::string id;
  std::string connectionId;
  std::string studyId;
  int64_t createdAt = 0;
  bool operator==(const SharedStudy&) const = default;
};

struct SharedStudiesCompanion {
  Value<std::string> id;
  Value<std::string> connectionId;
  Value<std::string> studyId;
  Value<int64_t> createdAt;
};

const Table<SharedStudy, SharedStudiesCompanion>& sharedStudiesTable();

}  // namespace vp::db
