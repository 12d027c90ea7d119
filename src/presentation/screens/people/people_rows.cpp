#include "presentation/screens/people/people_rows.h"

#include <algorithm>

#include "domain/utils/unicode.h"

namespace vp::people {

TeamMemberStatus displayStatus(const TeamMember& member, int thresholdDays, TeamTime now) {
  if (member.status == TeamMemberStatus::active && member.isExpiringSoon(thresholdDays, now))
    return TeamMemberStatus::expiring;
  return member.status;
}

MemberGroupIndex indexMemberGroups(const std::vector<TeamGroup>& groups) {
  MemberGroupIndex index;
  for (int g = 0; g < int(groups.size()); ++g) {
    auto add = [&](const std::string& id) {
      auto& list = index[id];
      if (list.empty() || list.back() != g) list.push_back(g);  // listed twice in one group: once
    };
    for (const auto& id : groups[g].traderUserIds) add(id);
    for (const auto& id : groups[g].mentorUserIds) add(id);
  }
  return index;
}

std::set<std::string> memberGroupIds(const TeamMember& member, const std::vector<TeamGroup>& groups) {
  std::set<std::string> ids;
  for (const auto& g : groups) {
    const auto has = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), member.userId) != list.end();
    };
    if (has(g.traderUserIds) || has(g.mentorUserIds)) ids.insert(g.id);
  }
  if (ids.empty()) ids.insert(kUngrouped);
  return ids;
}

bool matchesStatus(const TeamMember& m, TeamPeopleFilter filter, int thresholdDays, TeamTime now) {
  using F = TeamPeopleFilter;
  switch (filter) {
    case F::active: return m.status == TeamMemberStatus::active;
    case F::mentors: return m.role == teams::TeamRole::mentor && m.status != TeamMemberStatus::suspended;
    case F::traders: return m.role == teams::TeamRole::trader && m.status != TeamMemberStatus::suspended;
    case F::expiring: return m.isExpiringSoon(thresholdDays, now);
    case F::suspended: return m.status == TeamMemberStatus::suspended;
    case F::expired: return m.status == TeamMemberStatus::expired;
    case F::all: return true;
  }
  return true;
}

bool matchesType(const PeopleKinds& kinds, TeamTypeFilter filter) {
  switch (filter) {
    case TeamTypeFilter::all: return true;
    case TeamTypeFilter::mentorship: return kinds.mentorship;
    case TeamTypeFilter::access: return kinds.access;
    case TeamTypeFilter::both: return kinds.mentorship && kinds.access;
  }
  return true;
}

bool matchesGroup(const std::vector<std::string>& ids, const std::set<std::string>& filter) {
  if (filter.empty()) return true;
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return filter.count(id) > 0; });
}

std::vector<PeopleRow> peopleRows(const std::vector<TeamMember>& members, const std::vector<TeamGroup>& groups,
                                  const PeopleFilters& filters, int thresholdDays, TeamTime now) {
  const MemberGroupIndex index = indexMemberGroups(groups);
  static const std::vector<int> kNoGroups;
  std::vector<PeopleRow> rows;
  rows.reserve(members.size());
  std::vector<std::string> ids;
  for (const auto& m : members) {
    if (!matchesStatus(m, filters.status, thresholdDays, now)) continue;
    const auto it = index.find(m.userId);
    const std::vector<int>& mine = it == index.end() ? kNoGroups : it->second;
    PeopleKinds kinds;
    for (int g : mine) (groups[g].kind == TeamGroupKind::access ? kinds.access : kinds.mentorship) = true;
    if (!matchesType(kinds, filters.type)) continue;
    if (!filters.groups.empty()) {
      ids.clear();
      for (int g : mine) ids.push_back(groups[g].id);
      if (ids.empty()) ids.push_back(kUngrouped);
      if (!matchesGroup(ids, filters.groups)) continue;
    }
    rows.push_back({m, mine, kinds, displayStatus(m, thresholdDays, now)});
  }
  return rows;
}

int _typeRank(const PeopleKinds& kinds) {
  if (kinds.mentorship && kinds.access) return 3;
  if (kinds.mentorship) return 1;
  if (kinds.access) return 2;
  return 0;
}

int statusRank(TeamMemberStatus shown) {
  switch (shown) {
    case TeamMemberStatus::active: return 0;
    case TeamMemberStatus::expiring: return 1;
    case TeamMemberStatus::expired: return 2;
    case TeamMemberStatus::suspended: return 3;
  }
  return 0;
}

std::string nameSortKey(const TeamMember& m) { return toLowerUtf8(m.displayName); }

std::string roleText(const TeamMember& m) { return m.role == teams::TeamRole::mentor ? "Mentor" : "Trader"; }

std::string groupSortKey(const PeopleRow& row, const std::vector<TeamGroup>& groups) {
  if (row.groupIndexes.empty()) return kLastTextKey;
  std::string joined;
  for (size_t i = 0; i < row.groupIndexes.size(); ++i) {
    if (i) joined += ", ";
    joined += groups[row.groupIndexes[i]].name;
  }
  return toLowerUtf8(joined);
}

std::string mentorSortKey(const TeamMember& m) { return m.mentorName.value_or(kLastTextKey); }

int64_t accessUntilSortKey(const TeamMember& m) {
  if (!m.accessUntil) return kNoExpirySortKey;
  return std::chrono::duration_cast<std::chrono::milliseconds>(m.accessUntil->time_since_epoch()).count();
}

}  // namespace vp::people
