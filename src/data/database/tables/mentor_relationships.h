/*
 * Row and companion for a mentor link, including its status, sharing flags and retention mode,
 * with the accessor for the table definition that binds them.
 */
#pragma once
// Links between a mentor and a mentee, mirrored from the backend.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct MentorRelationship {
  std::string id;
  std::string mentorId;
  // Stored in the student_id column, so raw SQL must use that name.
  std::string menteeId;
  std::string inviteCode;
  std::string status;
  bool hideDollars = false;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  bool shareTrades = false;
  bool shareSetup = false;
  bool shareResearch = false;
  // False in a fresh struct although the column default is 1; status and dataRetentionMode
  // likewise start empty here instead of 'active' and 'persistent'.
  bool realTimeSync = false;
  std::optional<int64_t> disconnectedAt;
  std::string dataRetentionMode;
  std::optional<std::string> mentorNotes;
  bool operator==(const MentorRelationship&) const = default;
};

struct MentorRelationshipsCompanion {
  Value<std::string> id;
  Value<std::string> mentorId;
  Value<std::string> menteeId;
  Value<std::string> inviteCode;
  Value<std::string> status;
  Value<bool> hideDollars;
  Value<int64_t> createdAt;
  Value<int64_t> updatedAt;
  Value<bool> shareTrades;
  Value<bool> shareSetup;
  Value<bool> shareResearch;
  Value<bool> realTimeSync;
  Value<std::optional<int64_t>> disconnectedAt;
  Value<std::string> dataRetentionMode;
  Value<std::optional<std::string>> mentorNotes;
};

const Table<MentorRelationship, MentorRelationshipsCompanion>& mentorRelationshipsTable();

}  // namespace vp::db
