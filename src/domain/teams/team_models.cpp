/*
 * Reads team rows from JSON into typed records, makes changed copies of those records and converts
 * their times to and from ISO text. Each fromJson first checks that the row is an object, then
 * pulls fields through the small helpers at the top. A field of the wrong kind mostly raises
 * TeamReadError, whereas an unknown role, status, kind or consent falls back to a default and an
 * unreadable time becomes absent. Times carry microseconds, which parseTeamIso and teamIsoUtc add
 * on top of millisecond helpers.
 */
#include "domain/teams/team_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "domain/utils/ascii.h"
#include "domain/utils/iso_instant.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp::teams {

namespace {

using std::chrono::microseconds;

// An absent key gives a reference to one shared null, so callers treat absent and null alike.
// Otherwise the reference points into the row and must not outlive it.
const Json& member(const Json& row, const char* key) {
  static const Json kNull;
  const auto it = row.find(key);
  return it == row.end() ? kNull : *it;
}

// Has to run before any field is read: a lookup on a list or a text finds no key, so without this
// check such a row would pass for one whose fields are all absent.
void requireObject(const Json& row, const char* what) {
  if (!row.is_object()) throw TeamReadError(std::string(what) + " is not an object");
}

// Text or null (an absent key reads as null).
std::optional<std::string> optionalText(const Json& row, const char* key) {
  const Json& v = member(row, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw TeamReadError(std::string("\"") + key + "\" is not text");
  return v.get<std::string>();
}

// An absent key reads as null, which is not text, so it throws too. An empty text passes.
std::string requiredText(const Json& row, const char* key) {
  const Json& v = member(row, key);
  if (!v.is_string()) throw TeamReadError(std::string("\"") + key + "\" is not text");
  return v.get<std::string>();
}

// The text form of any value: a string as it is, anything else as compact JSON.
std::string textForm(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Roster and group rows take any non-null value's text form.
std::optional<TeamTime> rowTime(const Json& row, const char* key) {
  const Json& v = member(row, key);
  if (v.is_null()) return std::nullopt;
  // A value that does not parse as a time gives an absent time, not an error.
  return parseTeamIso(textForm(v));
}

// Absent or null gives an empty list. Elements keep their order and duplicates, and a numeric id
// such as 7 becomes "7".
std::vector<std::string> idList(const Json& row, const char* key) {
  const Json& v = member(row, key);
  std::vector<std::string> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw TeamReadError(std::string("\"") + key + "\" is not a list");
  out.reserve(v.size());
  for (const Json& e : v) out.push_back(textForm(e));
  return out;
}

// Only a JSON true counts. The number 1 or the text "true" reads as false without an error.
bool isTrue(const Json& v) { return v.is_boolean() && v.get<bool>(); }

double numberOrZero(const Json& row, const char* key) {
  const Json& v = member(row, key);
  if (v.is_null()) return 0.0;
  if (!v.is_number()) throw TeamReadError(std::string("\"") + key + "\" is not a number");
  return v.get<double>();
}

}  // namespace

// ---- enumerations ----

std::string toString(TeamRole v) { return std::string("TeamRole.") + (v == TeamRole::mentor ? "mentor" : "trader"); }
std::string toString(TeamMemberStatus v) {
  // The enumerator's value is the index here and in the tables below, so each table must keep its
  // enum's order, and a new enumerator needs an entry or the lookup runs past the end.
  static const char* const names[] = {"active", "expiring", "expired", "suspended"};
  return std::string("TeamMemberStatus.") + names[static_cast<int>(v)];
}
std::string toString(TeamGroupKind v) {
  return std::string("TeamGroupKind.") + (v == TeamGroupKind::mentorship ? "mentorship" : "access");
}
std::string toString(TeamCodeStatus v) {
  static const char* const names[] = {"active", "expired", "exhausted", "revoked"};
  return std::string("TeamCodeStatus.") + names[static_cast<int>(v)];
}
std::string toString(TeamAddOutcome v) {
  static const char* const names[] = {"linked", "provisioned", "alreadyMember"};
  return std::string("TeamAddOutcome.") + names[static_cast<int>(v)];
}
std::string toString(TeamPeopleFilter v) {
  static const char* const names[] = {"active", "mentors", "traders", "expiring", "suspended", "expired", "all"};
  return std::string("TeamPeopleFilter.") + names[static_cast<int>(v)];
}
std::string toString(TeamTypeFilter v) {
  static const char* const names[] = {"all", "mentorship", "access", "both"};
  return std::string("TeamTypeFilter.") + names[static_cast<int>(v)];
}

// These spellings must stay equal to the ones readTeamRole and readTeamGroupKind compare with, or
// a written value would read back as the default.
const char* wireText(TeamRole v) { return v == TeamRole::mentor ? "mentor" : "trader"; }
const char* wireText(TeamGroupKind v) { return v == TeamGroupKind::access ? "access" : "mentorship"; }

// The match is exact, so "Mentor", null or a number all give trader.
TeamRole readTeamRole(const Json& v) {
  return v.is_string() && v.get_ref<const std::string&>() == "mentor" ? TeamRole::mentor : TeamRole::trader;
}
// The text "expiring" is not matched and gives active; isExpiringSoon works out a nearing end from
// the access date instead.
TeamMemberStatus readTeamMemberStatus(const Json& v) {
  if (!v.is_string()) return TeamMemberStatus::active;
  const auto& s = v.get_ref<const std::string&>();
  if (s == "expired") return TeamMemberStatus::expired;
  if (s == "suspended") return TeamMemberStatus::suspended;
  return TeamMemberStatus::active;
}
TeamGroupKind readTeamGroupKind(const Json& v) {
  return v.is_string() && v.get_ref<const std::string&>() == "access" ? TeamGroupKind::access
                                                                       : TeamGroupKind::mentorship;
}

// A row without a consent value counts as accepted; only the exact texts "pending" and "declined"
// say otherwise.
TeamConsent readTeamConsent(const Json& v) {
  if (!v.is_string()) return TeamConsent::accepted;
  const std::string& text = v.get_ref<const std::string&>();
  if (text == "pending") return TeamConsent::pending;
  if (text == "declined") return TeamConsent::declined;
  return TeamConsent::accepted;
}

TeamInvitation TeamInvitation::fromJson(const Json& row) {
  requireObject(row, "An invitation row");
  TeamInvitation i;
  i.teamId = requiredText(row, "team_id");
  const std::string name = optionalText(row, "team_name").value_or("");
  // A name made only of blanks finds no first character and leaves teamName as it was. For "  Red
  // Team " the first is 2 and the last 9, so 9 - 2 + 1 = 8 characters are kept.
  const auto first = name.find_first_not_of(" \t\r\n");
  if (first != std::string::npos) i.teamName = name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
  i.role = readTeamRole(member(row, "role"));
  i.oversight = isTrue(member(row, "oversight"));
  i.mentorship = isTrue(member(row, "mentorship"));
  return i;
}

// ---- times ----

std::optional<TeamTime> parseTeamIso(std::string_view text) {
  const auto ms = readIsoInstantMs(text);
  if (!ms) return std::nullopt;
  // The reader keeps milliseconds; the next three digits of the fraction are added here.
  int64_t extraUs = 0;
  // Looks for the fraction only after the start of the time, so a dot or comma within the date
  // part is not taken for one.
  const size_t timeAt = text.find_first_of("T ", 1);
  if (timeAt != std::string_view::npos) {
    const size_t dot = text.find_first_of(".,", timeAt);
    if (dot != std::string_view::npos) {
      std::string digits;
      for (size_t i = dot + 1; i < text.size() && isDigit(text[i]) && digits.size() < 6; ++i) digits += text[i];
      // Padding makes the cut after the third digit valid for short fractions: "5" becomes
      // "500000" and adds 0, while "123456" adds 456. Without it, substr could throw and stoi
      // would fail on an empty text. Digits past the sixth are dropped.
      digits.resize(6, '0');
      extraUs = std::stoi(digits.substr(3));
    }
  }
  return TeamTime(microseconds(*ms * 1000 + extraUs));
}

// Stricter than rowTime: a value that is not text is absent, and its text form is not tried.
std::optional<TeamTime> parseTeamTs(const Json& v) {
  if (!v.is_string() || v.get_ref<const std::string&>().empty()) return std::nullopt;
  return parseTeamIso(v.get_ref<const std::string&>());
}

std::string teamIsoUtc(TeamTime t) {
  const int64_t us = t.time_since_epoch().count();
  // Rounds down so that the rest stays within 0 to 999 before 1970 too. For -1 microsecond this
  // gives ms = -1 and rest = 999; plain division would give 0 and -1, which is no valid group of
  // digits.
  const int64_t ms = floorDiv(us, 1000);
  std::string out = isoUtcMs(ms);
  const int64_t rest = us - ms * 1000;
  if (rest != 0) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(rest));
    // Goes in before the closing "Z": ".123Z" with a rest of 45 becomes ".123045Z". A rest of zero
    // leaves the three-digit form.
    out.insert(out.size() - 1, digits);
  }
  return out;
}

TeamTime teamNow() { return TeamTime(std::chrono::milliseconds(nowMs())); }

// ---- records ----

TeamMember TeamMember::copyWith(const Change& c) const {
  // Fields that may be absent go through applyTo, since an empty optional could not tell "leave as
  // is" from "clear". Status and consent always have a value, so there an empty optional simply
  // means keep.
  TeamMember m = *this;
  m.groupId = c.groupId.applyTo(groupId);
  m.groupName = c.groupName.applyTo(groupName);
  m.mentorUserId = c.mentorUserId.applyTo(mentorUserId);
  m.mentorName = c.mentorName.applyTo(mentorName);
  m.accessUntil = c.accessUntil.applyTo(accessUntil);
  if (c.status) m.status = *c.status;
  if (c.consent) m.consent = *c.consent;
  return m;
}

bool TeamMember::isExpiringSoon(int thresholdDays, TeamTime now) const {
  if (status != TeamMemberStatus::active || !accessUntil) return false;
  // Both ends are exclusive. With a threshold of 7 and now at noon on 1 March, access ending at
  // 11:59 on 8 March counts but noon on 8 March does not, nor does access that has already ended.
  // A threshold of 0 or less never matches.
  return *accessUntil > now && *accessUntil < now + std::chrono::hours(24) * thresholdDays;
}

TeamMember TeamMember::fromJson(const Json& row) {
  requireObject(row, "A member row");
  TeamMember m;
  m.userId = requiredText(row, "user_id");
  m.displayName = optionalText(row, "display_name").value_or("");
  m.email = optionalText(row, "email").value_or("");
  m.role = readTeamRole(member(row, "role"));
  m.groupId = optionalText(row, "group_id");
  m.groupName = optionalText(row, "group_name");
  m.mentorUserId = optionalText(row, "mentor_user_id");
  m.mentorName = optionalText(row, "mentor_name");
  m.accessUntil = rowTime(row, "access_until");
  m.status = readTeamMemberStatus(member(row, "status"));
  m.consent = readTeamConsent(member(row, "consent"));
  return m;
}

TeamGroup TeamGroup::copyWith(const Change& c) const {
  TeamGroup g = *this;
  if (c.name) g.name = *c.name;
  g.description = c.description.applyTo(description);
  if (c.kind) g.kind = *c.kind;
  // The id lists are replaced whole, not merged: adding one trader means passing the full new
  // list, and an empty list removes everyone.
  if (c.traderUserIds) g.traderUserIds = *c.traderUserIds;
  if (c.mentorUserIds) g.mentorUserIds = *c.mentorUserIds;
  g.accessStart = c.accessStart.applyTo(accessStart);
  g.accessEnd = c.accessEnd.applyTo(accessEnd);
  if (c.disabled) g.disabled = *c.disabled;
  return g;
}

TeamGroup TeamGroup::fromJson(const Json& row) {
  requireObject(row, "A group row");
  TeamGroup g;
  g.id = requiredText(row, "id");
  g.name = optionalText(row, "name").value_or("");
  g.description = optionalText(row, "description");
  g.kind = readTeamGroupKind(member(row, "kind"));
  g.traderUserIds = idList(row, "trader_user_ids");
  g.mentorUserIds = idList(row, "mentor_user_ids");
  g.accessStart = rowTime(row, "access_start");
  g.accessEnd = rowTime(row, "access_end");
  g.disabled = isTrue(member(row, "disabled"));
  return g;
}

// Takes no arguments and always yields a revoked code, so it is not a way to get a plain
// duplicate. The original keeps its status.
TeamAccessCode TeamAccessCode::copyWith() const {
  TeamAccessCode c = *this;
  c.status = TeamCodeStatus::revoked;
  return c;
}

TeamState TeamState::copyWith(Change c) const {
  // Starts from an empty state, not a copy of this one, to avoid copying lists that are about to
  // be replaced. A field added to TeamState must therefore be carried over here as well, or it
  // would be lost.
  TeamState s;
  s.members = c.members ? std::move(*c.members) : members;
  s.groups = c.groups ? std::move(*c.groups) : groups;
  s.codes = c.codes ? std::move(*c.codes) : codes;
  return s;
}

TeamOversightStat TeamOversightStat::fromJson(const Json& row) {
  requireObject(row, "An oversight row");
  TeamOversightStat s;
  // The count is read as a double, so 12.0 is accepted as 12 and a fraction is cut off.
  s.trades = static_cast<int>(std::trunc(numberOrZero(row, "trades")));
  s.netPnl = numberOrZero(row, "net_pnl");
  s.totalR = numberOrZero(row, "total_r");
  const Json& byCurrency = member(row, "net_pnl_by_currency");
  // Anything other than an object is passed over, leaving the map empty. Within an object, a null
  // amount gets no entry, so it differs from a currency whose amount is 0.
  if (byCurrency.is_object()) {
    for (const auto& [currency, value] : byCurrency.items()) {
      if (value.is_null()) continue;
      if (!value.is_number()) throw TeamReadError("\"net_pnl_by_currency\" holds a value that is not a number");
      s.netPnlByCurrency[currency] = value.get<double>();
    }
  }
  return s;
}

TeamMembershipGroupInfo TeamMembershipGroupInfo::fromJson(const Json& row) {
  requireObject(row, "A membership group");
  TeamMembershipGroupInfo g;
  g.id = optionalText(row, "id").value_or("");
  g.name = optionalText(row, "name").value_or("");
  // optionalText makes a kind that is not text throw here, whereas TeamGroup::fromJson reads such
  // a kind as mentorship.
  g.kind = readTeamGroupKind(optionalText(row, "kind").value_or(""));
  g.disabled = isTrue(member(row, "disabled"));
  g.accessStart = parseTeamTs(member(row, "access_start"));
  g.accessEnd = parseTeamTs(member(row, "access_end"));
  return g;
}

TeamMembershipSelf TeamMembershipSelf::fromJson(const Json& row) {
  requireObject(row, "The membership");
  TeamMembershipSelf s;
  const std::string name = trimUtf8(optionalText(row, "team_name").value_or(""));
  // A name that is blank after trimming is not stored, so teamName keeps its default.
  if (!name.empty()) s.teamName = name;
  s.accessUntil = parseTeamTs(member(row, "access_until"));
  const Json& groups = member(row, "groups");
  if (!groups.is_null()) {
    if (!groups.is_array()) throw TeamReadError("\"groups\" is not a list");
    // One malformed group makes the whole membership fail to read; groups are not skipped singly.
    for (const Json& g : groups) s.groups.push_back(TeamMembershipGroupInfo::fromJson(g));
  }
  return s;
}

// Groups without a start date are passed over, not read as open from the beginning, so the result
// is absent only when no group has a start.
std::optional<TeamTime> TeamMembershipSelf::effectiveAccessStart() const {
  std::optional<TeamTime> earliest;
  for (const auto& g : groups)
    if (g.accessStart && (!earliest || *g.accessStart < *earliest)) earliest = g.accessStart;
  return earliest;
}

std::optional<TeamTime> TeamMembershipSelf::effectiveAccessEnd() const {
  // The member's own end date is the starting point and groups can only move it later. With
  // accessUntil on 1 June and groups ending 15 May and 10 July, the result is 10 July. A group
  // without an end date does not make access unlimited.
  std::optional<TeamTime> latest = accessUntil;
  for (const auto& g : groups)
    if (g.accessEnd && (!latest || *g.accessEnd > *latest)) latest = g.accessEnd;
  return latest;
}

}  // namespace vp::teams
