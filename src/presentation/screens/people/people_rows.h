#pragma once
// The people table's rows as pure computations: each member's groups, kinds and shown
// status, the three filters, and the sort keys of the seven columns.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/teams/team_models.h"

namespace vp::people {

using teams::TeamGroup;
using teams::TeamGroupKind;
using teams::TeamMember;
using teams::TeamMemberStatus;
using teams::TeamPeopleFilter;
using teams::TeamTime;
using teams::TeamTypeFilter;

// The group filter's marker for members in no group.
inline constexpr const char* kUngrouped = "__ungrouped__";
// Sort keys of "no group" and "no mentor": after every name that starts with a digit or A-Z.
inline constexpr const char* kLastTextKey = "~";
// Sort key of "No expiry": 2^62 milliseconds, after every real date.
inline constexpr int64_t kNoExpirySortKey = int64_t{1} << 62;

// Expiring for an active member whose access ends soon; otherwise its own status.
TeamMemberStatus displayStatus(const TeamMember& member, int thresholdDays, TeamTime now);

struct PeopleKinds {
  bool mentorship = false;
  bool access = false;
  bool operator==(const PeopleKinds&) const = default;
};

// One row of the people table: the member and what the screen derives from the groups.
struct PeopleRow {
  TeamMember member;
  std::vector<int> groupIndexes;  // positions in the groups list, in group order
  PeopleKinds kinds;
  TeamMemberStatus shown = TeamMemberStatus::active;
};

// The groups that list each user id (as trader or mentor), in group order; built once per
// rebuild so that every member's groups cost one look-up.
using MemberGroupIndex = std::unordered_map<std::string, std::vector<int>>;
MemberGroupIndex indexMemberGroups(const std::vector<TeamGroup>& groups);

// The ids of the member's groups, or {"__ungrouped__"} when it is in none.
std::set<std::string> memberGroupIds(const TeamMember& member, const std::vector<TeamGroup>& groups);

bool matchesStatus(const TeamMember& member, TeamPeopleFilter filter, int thresholdDays, TeamTime now);
bool matchesType(const PeopleKinds& kinds, TeamTypeFilter filter);
// An empty filter passes everyone; else one of the member's group ids (or the marker) is in it.
bool matchesGroup(const std::vector<std::string>& memberGroupIdsOrMarker, const std::set<std::string>& filter);

struct PeopleFilters {
  TeamPeopleFilter status = TeamPeopleFilter::active;
  TeamTypeFilter type = TeamTypeFilter::all;
  std::set<std::string> groups;
};
// The members that pass all three filters, in roster order.
std::vector<PeopleRow> peopleRows(const std::vector<TeamMember>& members, const std::vector<TeamGroup>& groups,
                                  const PeopleFilters& filters, int thresholdDays, TeamTime now);

// 3 for both kinds, 1 mentorship only, 2 access only, 0 none.
int _typeRank(const PeopleKinds& kinds);
// The position in active, expiring, expired, suspended.
int statusRank(TeamMemberStatus shown);

// Sort keys of the columns (texts compare by byte).
std::string nameSortKey(const TeamMember& member);
std::string roleText(const TeamMember& member);  // "Mentor" or "Trader"
std::string groupSortKey(const PeopleRow& row, const std::vector<TeamGroup>& groups);
std::string mentorSortKey(const TeamMember& member);
int64_t accessUntilSortKey(const TeamMember& member);

}  // namespace vp::people
