#pragma once
// The team account's records: roster members, groups, locally made access codes, the
// member-side view of one's own membership and the oversight totals; with their readers
// from the backend's JSON rows. Every record is a value; a change makes a copy.
//
// Date-times are instants with microseconds. They are shown in the machine's zone (the
// readers convert nothing else); what goes to the backend is written in UTC (teamIsoUtc).
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vp::teams {

using Json = nlohmann::ordered_json;
using TeamTime = std::chrono::sys_time<std::chrono::microseconds>;

// A field of a change: not given (keep), given as none (clear), or given a value.
template <class T>
class FieldChange {
 public:
  FieldChange() = default;
  FieldChange(T value) : _given(true), _value(std::move(value)) {}  // NOLINT: a value is a change
  FieldChange(std::nullopt_t) : _given(true) {}                      // NOLINT: none clears
  static FieldChange keep() { return {}; }
  // Given: the value, or none to clear.
  static FieldChange of(std::optional<T> value) {
    FieldChange c(std::nullopt);
    c._value = std::move(value);
    return c;
  }
  static FieldChange clear() { return FieldChange(std::nullopt); }
  bool given() const { return _given; }
  const std::optional<T>& value() const { return _value; }
  std::optional<T> applyTo(const std::optional<T>& current) const { return _given ? _value : current; }

 private:
  bool _given = false;
  std::optional<T> _value;
};

// ---- enumerations (printed as "TeamRole.mentor") ----
enum class TeamRole { mentor, trader };
enum class TeamMemberStatus { active, expiring, expired, suspended };
enum class TeamGroupKind { mentorship, access };
enum class TeamCodeStatus { active, expired, exhausted, revoked };
enum class TeamAddOutcome { linked, provisioned, alreadyMember };
// The member's answer to the team's invitation; nothing of a member's is read before an
// accepted one.
enum class TeamConsent { accepted, pending, declined };
enum class TeamPeopleFilter { active, mentors, traders, expiring, suspended, expired, all };
enum class TeamTypeFilter { all, mentorship, access, both };

std::string toString(TeamRole v);
std::string toString(TeamMemberStatus v);
std::string toString(TeamGroupKind v);
std::string toString(TeamCodeStatus v);
std::string toString(TeamAddOutcome v);
std::string toString(TeamPeopleFilter v);
std::string toString(TeamTypeFilter v);

// Wire text and the exact, case-sensitive readings: "mentor" or trader; "expired",
// "suspended" or active; "access" or mentorship. Any other value (none included) falls back.
const char* wireText(TeamRole v);
const char* wireText(TeamGroupKind v);
TeamRole readTeamRole(const Json& v);
TeamMemberStatus readTeamMemberStatus(const Json& v);
TeamGroupKind readTeamGroupKind(const Json& v);
// Exactly "pending" or "declined"; anything else (a server that does not ask) is accepted.
TeamConsent readTeamConsent(const Json& v);

// A backend answer of the wrong shape: the whole answer is unreadable.
class TeamReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TeamMember {
  std::string userId;
  std::string displayName;
  std::string email;
  TeamRole role = TeamRole::trader;
  std::optional<std::string> groupId;
  std::optional<std::string> groupName;
  std::optional<std::string> mentorUserId;
  std::optional<std::string> mentorName;
  std::optional<TeamTime> accessUntil;
  TeamMemberStatus status = TeamMemberStatus::active;
  TeamConsent consent = TeamConsent::accepted;

  struct Change {
    FieldChange<std::string> groupId{}, groupName{}, mentorUserId{}, mentorName{};
    FieldChange<TeamTime> accessUntil{};
    std::optional<TeamMemberStatus> status{};
    std::optional<TeamConsent> consent{};
  };
  TeamMember copyWith(const Change& change) const;
  // Active, with an access end strictly between now and now + threshold days.
  bool isExpiringSoon(int thresholdDays, TeamTime now) const;
  // A roster row of the team-admin list; throws TeamReadError on a value of the wrong type.
  static TeamMember fromJson(const Json& row);
  bool operator==(const TeamMember&) const = default;
};

struct TeamGroup {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  TeamGroupKind kind = TeamGroupKind::mentorship;
  std::vector<std::string> traderUserIds;
  std::vector<std::string> mentorUserIds;
  std::optional<TeamTime> accessStart;
  std::optional<TeamTime> accessEnd;
  bool disabled = false;

  // For name, kind, the id lists and disabled, none keeps the value.
  struct Change {
    std::optional<std::string> name{};
    FieldChange<std::string> description{};
    std::optional<TeamGroupKind> kind{};
    std::optional<std::vector<std::string>> traderUserIds{}, mentorUserIds{};
    FieldChange<TeamTime> accessStart{}, accessEnd{};
    std::optional<bool> disabled{};
  };
  TeamGroup copyWith(const Change& change) const;
  static TeamGroup fromJson(const Json& row);
  bool operator==(const TeamGroup&) const = default;
};

struct TeamAccessCode {
  std::string id;
  std::string label;
  TeamRole role = TeamRole::trader;
  std::optional<TeamTime> expiresAt;
  std::optional<int> maxUses;
  int usesCount = 0;
  std::optional<std::string> groupId;
  std::optional<std::string> groupName;
  TeamCodeStatus status = TeamCodeStatus::active;
  std::string code;

  // The revoked copy: every field kept.
  TeamAccessCode copyWith() const;
  bool operator==(const TeamAccessCode&) const = default;
};

struct TeamState {
  std::vector<TeamMember> members;
  std::vector<TeamGroup> groups;
  std::vector<TeamAccessCode> codes;  // newest first

  struct Change {
    std::optional<std::vector<TeamMember>> members{};
    std::optional<std::vector<TeamGroup>> groups{};
    std::optional<std::vector<TeamAccessCode>> codes{};
  };
  TeamState copyWith(Change change) const;
  bool operator==(const TeamState&) const = default;
};

struct TeamAddResult {
  TeamAddOutcome outcome = TeamAddOutcome::provisioned;
  TeamMember member;
  bool operator==(const TeamAddResult&) const = default;
};

struct TeamKpis {
  int active = 0;
  int mentors = 0;
  int traders = 0;
  int expiring = 0;
  bool operator==(const TeamKpis&) const = default;
};

struct TeamOversightStat {
  int trades = 0;
  double netPnl = 0.0;
  std::map<std::string, double> netPnlByCurrency;
  double totalR = 0.0;
  static TeamOversightStat fromJson(const Json& row);
  bool operator==(const TeamOversightStat&) const = default;
};

struct TeamMembershipGroupInfo {
  std::string id;
  std::string name;
  TeamGroupKind kind = TeamGroupKind::mentorship;
  bool disabled = false;
  std::optional<TeamTime> accessStart;
  std::optional<TeamTime> accessEnd;
  static TeamMembershipGroupInfo fromJson(const Json& row);
  bool operator==(const TeamMembershipGroupInfo&) const = default;
};

struct TeamMembershipSelf {
  std::string teamName = "Team";
  std::optional<TeamTime> accessUntil;
  std::vector<TeamMembershipGroupInfo> groups;

  std::optional<TeamTime> effectiveAccessStart() const;
  std::optional<TeamTime> effectiveAccessEnd() const;
  static TeamMembershipSelf fromJson(const Json& row);
  bool operator==(const TeamMembershipSelf&) const = default;
};

// A team's invitation waiting for the signed-in user's answer, and what accepting lets the
// team see: the owner's oversight (an access group) and the team mentors (a mentorship group).
struct TeamInvitation {
  std::string teamId;
  std::string teamName = "Team";
  TeamRole role = TeamRole::trader;
  bool oversight = false;
  bool mentorship = false;
  // An element of team_invitations_self; throws TeamReadError without a team id.
  static TeamInvitation fromJson(const Json& row);
  bool operator==(const TeamInvitation&) const = default;
};

// Text that parses as an ISO-8601 date-time, fraction to the microsecond; none otherwise.
std::optional<TeamTime> parseTeamIso(std::string_view text);
// Non-empty text that parses; none for anything else (a value that is not text included).
std::optional<TeamTime> parseTeamTs(const Json& v);
// "2025-03-01T10:00:00.000Z", with three more digits when the microseconds are not zero.
std::string teamIsoUtc(TeamTime t);
// The current time, from the app's clock (which tests pin).
TeamTime teamNow();

}  // namespace vp::teams
