/*
 * Row and companion types for invite codes, with the accessor for the definition that binds them.
 */
#pragma once
// Codes a mentor hands out so that mentees can connect.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"

namespace vp::db {

struct InviteCode {
  std::string id;
  std::string mentorId;
  std::string code;
  std::optional<std::string> label;
  int64_t usesCount = 0;
  // An empty optional compares as smaller than any number, so usesCount >= maxUses is true when no
  // maximum is set; test for presence before comparing.
  std::optional<int64_t> maxUses;
  std::optional<int64_t> expiresAt;
  bool isActive = false;
  int64_t createdAt = 0;
  bool operator==(const InviteCode&) const = default;
};

struct InviteCodesCompanion {
  Value<std::string> id;
  Value<std::string> mentorId;
  Value<std::string> code;
  Value<std::optional<std::string>> label;
  Value<int64_t> usesCount;
  Value<std::optional<int64_t>> maxUses;
  Value<std::optional<int64_t>> expiresAt;
  Value<bool> isActive;
  Value<int64_t> createdAt;
};

const Table<InviteCode, InviteCodesCompanion>& inviteCodesTable();

}  // namespace vp::db
