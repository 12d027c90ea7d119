#pragma once
// Pure computations over a team's roster and groups: the team state's shared steps, the
// reading of a team-admin list answer, the KPIs, a member's groups, and the demo roster.
#include <set>
#include <string>
#include <vector>

#include "domain/teams/team_models.h"

namespace vp::teams {

// Sets each member's shown group: the first mentorship group (in group order) that lists it
// as trader or mentor, else the first such access group; cleared when none does.
void recomputeMemberGroups(std::vector<TeamMember>& members, const std::vector<TeamGroup>& groups);

// The traders of the group with that id leave every other group of its kind; mentors and
// groups of the other kind stay. No such group, or one without traders: nothing changes.
void isolateTraders(std::vector<TeamGroup>& groups, const std::string& groupId);

// Removes the ids from the trader and mentor lists of every group, keeping the rest's order.
void removeFromGroups(std::vector<TeamGroup>& groups, const std::set<std::string>& userIds);

// A team-admin list answer as a state: its members and groups in order (a missing list is
// empty), no codes; the members' shown groups as sent. Throws TeamReadError when the answer
// or a row has the wrong shape.
TeamState mapList(const Json& answer);

TeamKpis computeKpis(const std::vector<TeamMember>& members, int thresholdDays, TeamTime now);

// The kinds (names, in group order) of the groups that list the member.
std::set<TeamGroupKind> memberKinds(const TeamMember& member, const std::vector<TeamGroup>& groups);
std::vector<std::string> memberGroupNames(const TeamMember& member, const std::vector<TeamGroup>& groups);

// The demo roster shown without a backend or a session, built around `now`.
TeamState seedTeamState(TeamTime now);
inline constexpr const char* kSeedDomain = "example.com";

}  // namespace vp::teams
