/*
 * A row, its Value-wrapped companion and the table accessor for hidden-item records.
 */
#pragma once
// Items a mentor has hidden from one mentee's view.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct MentorHiddenItem {
  std::string id;
  std::string mentorId;
  std::string menteeId;
  std::string itemType;
  // The table definition links item_id to no particular table; itemType is stored beside it as
  // free text.
  std::string itemId;
  int64_t hiddenAt = 0;
  bool operator==(const MentorHiddenItem&) const = default;
};

struct MentorHiddenItemsCompanion {
  Value<std::string> id;
  Value<std::string> mentorId;
  Value<std::string> menteeId;
  Value<std::string> itemType;
  Value<std::string> itemId;
  Value<int64_t> hiddenAt;
};

const Table<MentorHiddenItem, MentorHiddenItemsCompanion>& mentorHiddenItemsTable();

}  // namespace vp::db
