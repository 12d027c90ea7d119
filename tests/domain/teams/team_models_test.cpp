// Reading the team backend's rows into records, the member and membership rules over time,
// and the date-times the team-admin bodies carry.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "domain/teams/team_models.h"
#include "domain/utils/time_utils.h"

namespace vp::teams {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;

// Dereferences without a check, so pass only texts that are known to parse.
TeamTime at(const char* iso) { return *parseTeamIso(iso); }

// Wall clock in the machine's zone (pinned below), to the millisecond.
std::string local(const std::optional<TeamTime>& t) {
  if (!t) return "none";
  // The cast cuts microseconds off, so finer precision cannot be checked through this helper; the
  // TeamTimes test compares teamIsoUtc output for that.
  const auto f = fieldsAt(std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count(),
                          localZone());
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%03d", f.year, f.month, f.day, f.hour, f.minute,
                f.second, f.millisecond);
  return out;
}

// Turns both outcomes, a record or a read error, into one line of text so that they fit the same
// table of expected strings. Only TeamReadError is caught; malformed JSON in a row would escape
// and fail the test.
std::string member(const char* row) {
  try {
    const TeamMember m = TeamMember::fromJson(Json::parse(row));
    return toString(m.role) + " " + toString(m.status) + " until " + local(m.accessUntil);
  } catch (const TeamReadError& e) {
    return std::string("unreadable: ") + e.what();
  }
}

// Takes the current time as an argument, so the result does not depend on the clock. The window is
// fixed at 14 days.
std::string expiring(TeamMemberStatus status, std::optional<TeamTime> until, TeamTime now) {
  TeamMember m;
  m.status = status;
  m.accessUntil = until;
  return m.isExpiringSoon(14, now) ? "expiring" : "not expiring";
}

// The flag chooses between the effective end and the effective start. The team name is always in
// front, so each row also checks trimming and the default name.
std::string membership(const char* row, bool end) {
  try {
    const auto s = TeamMembershipSelf::fromJson(Json::parse(row));
    return s.teamName + " " + local(end ? s.effectiveAccessEnd() : s.effectiveAccessStart());
  } catch (const TeamReadError& e) {
    return std::string("unreadable: ") + e.what();
  }
}

// std::to_string prints a floating-point amount with six decimals, hence 12.000000 in the table. A
// null trade count reads as 0, 3.9 is cut to 3 and a currency with a null amount is skipped, but a
// count sent as text makes the row unreadable.
std::string stat(const char* row) {
  try {
    const auto s = TeamOversightStat::fromJson(Json::parse(row));
    std::string out = std::to_string(s.trades) + " trades";
    for (const auto& [currency, pnl] : s.netPnlByCurrency) out += " " + currency + "=" + std::to_string(pnl);
    return out;
  } catch (const TeamReadError& e) {
    return std::string("unreadable: ") + e.what();
  }
}

// New York is five hours behind UTC on 1 March and four hours behind in summer. That is why 10:00
// UTC shows as 05:00 in the March rows, and midnight UTC shows as 20:00 on the day before in the
// summer rows.
class TeamReadingTest : public ::testing::Test {
 protected:
  void SetUp() override { setLocalZoneForTesting(findZone("America/New_York").zone); }
  // The pinned zone is shared by the whole process, so it is reset here to keep it from reaching
  // later tests.
  void TearDown() override { setLocalZoneForTesting(nullptr); }
};

TEST_F(TeamReadingTest, EdgeCases) {
  // Some rows capture this by reference, so it has to be declared before the table and outlive it.
  const TeamTime now = at("2025-06-01T12:00:00Z");
  struct Case {
    const char* name;
    // Reading is put off until the loop calls it, which lets rows with different helpers and
    // captures share one type.
    std::function<std::string()> read;
    const char* expected;
  };
  // Roles and statuses match by exact text, and anything else falls back to trader and active. An
  // unusable date becomes absent, while a required text of the wrong kind rejects the row. The
  // expiry window excludes both ends: an end at exactly now or exactly 14 days on is not expiring,
  // and 72 hours on is, provided the member is active.
  const Case cases[] = {
      {"a capital M is no mentor, a capital status is active",
       [] { return member(R"({"user_id":"u1","role":"Mentor","status":"EXPIRED"})"); },
       "TeamRole.trader TeamMemberStatus.active until none"},
      {"exact texts", [] { return member(R"({"user_id":"u1","role":"mentor","status":"suspended"})"); },
       "TeamRole.mentor TeamMemberStatus.suspended until none"},
      {"access_until in local time",
       [] { return member(R"({"user_id":"u1","access_until":"2025-03-01T10:00:00Z"})"); },
       "TeamRole.trader TeamMemberStatus.active until 2025-03-01 05:00:00.000"},
      {"access_until empty", [] { return member(R"({"user_id":"u1","access_until":""})"); },
       "TeamRole.trader TeamMemberStatus.active until none"},
      {"access_until not a date", [] { return member(R"({"user_id":"u1","access_until":"soon"})"); },
       "TeamRole.trader TeamMemberStatus.active until none"},
      {"a user_id that is a number", [] { return member(R"({"user_id":5})"); }, "unreadable: \"user_id\" is not text"},
      {"a user_id that is null", [] { return member(R"({"user_id":null})"); }, "unreadable: \"user_id\" is not text"},
      {"a number where text is required", [] { return member(R"({"user_id":"u1","email":7})"); },
       "unreadable: \"email\" is not text"},
      {"ending exactly 14 days on", [&] { return expiring(TeamMemberStatus::active, now + hours(24 * 14), now); },
       "not expiring"},
      {"ending exactly now", [&] { return expiring(TeamMemberStatus::active, now, now); }, "not expiring"},
      {"in 3 days, active", [&] { return expiring(TeamMemberStatus::active, now + hours(72), now); }, "expiring"},
      {"in 3 days, expired", [&] { return expiring(TeamMemberStatus::expired, now + hours(72), now); },
       "not expiring"},
      {"in 3 days, suspended", [&] { return expiring(TeamMemberStatus::suspended, now + hours(72), now); },
       "not expiring"},
      {"no access end", [&] { return expiring(TeamMemberStatus::active, std::nullopt, now); }, "not expiring"},
      {"own end after every group's end",
       [] {
         // The effective end is the latest of the member's own end and the groups' ends. Here 1
         // September beats 1 August, and the group with a null end neither wins nor removes the
         // limit.
         return membership(R"({"team_name":"Desk","access_until":"2025-09-01T00:00:00Z",
           "groups":[{"access_end":"2025-08-01T00:00:00Z"},{"access_end":null}]})", true);
       },
       "Desk 2025-08-31 20:00:00.000"},
      {"a group's end after the own end",
       [] {
         // The reverse case: the group's 1 August is later than the own 1 July. With no team_name
         // in the row, the name falls back to Team.
         return membership(R"({"access_until":"2025-07-01T00:00:00Z","groups":[{"access_end":"2025-08-01T00:00:00Z"}]})",
                           true);
       },
       "Team 2025-07-31 20:00:00.000"},
      {"no group start means no start, whatever access_until is",
       [] { return membership(R"({"access_until":"2025-07-01T00:00:00Z","groups":[{"id":"g"}]})", false); },
       "Team none"},
      {"the earliest group start",
       [] {
         // The later start is listed first, so taking the first group instead of the earliest
         // would give 1 May and fail.
         return membership(R"({"groups":[{"access_start":"2025-05-02T00:00:00Z"},{"access_start":"2025-05-01T00:00:00Z"}]})",
                           false);
       },
       "Team 2025-04-30 20:00:00.000"},
      {"a group start that is not text", [] { return membership(R"({"groups":[{"access_start":20250501}]})", false); },
       "Team none"},
      {"a team name of three blanks", [] { return membership(R"({"team_name":"   "})", true); }, "Team none"},
      {"a team name with blanks around it", [] { return membership(R"({"team_name":"  North Desk "})", true); },
       "North Desk none"},
      {"a team name that is a number", [] { return membership(R"({"team_name":3})", true); },
       "unreadable: \"team_name\" is not text"},
      {"groups that is an object", [] { return membership(R"({"groups":{}})", true); },
       "unreadable: \"groups\" is not a list"},
      {"USD 12 and EUR null", [] { return stat(R"({"trades":null,"net_pnl_by_currency":{"USD":12,"EUR":null}})"); },
       "0 trades USD=12.000000"},
      {"trades 3.9", [] { return stat(R"({"trades":3.9,"net_pnl_by_currency":[1]})"); }, "3 trades"},
      {"trades as text", [] { return stat(R"({"trades":"3"})"); }, "unreadable: \"trades\" is not a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(), c.expected) << c.name;
}

TEST_F(TeamReadingTest, GroupRows) {
  // Several fields are wrong on purpose: a null name, a kind with a capital letter, a number among
  // the trader ids, a null list, a boolean sent as text and an unknown key. None of them makes the
  // row unreadable.
  const TeamGroup g = TeamGroup::fromJson(Json::parse(
      R"({"id":"g1","name":null,"kind":"Access","trader_user_ids":["a",5],"mentor_user_ids":null,
          "access_end":"2025-03-01T10:00:00Z","disabled":"true","extra":1})"));
  EXPECT_EQ(g.name, "");
  // "Access" does not match exactly, so the kind falls back to mentorship.
  EXPECT_EQ(g.kind, TeamGroupKind::mentorship);
  // A number inside the id list is turned into text, although a member's own user_id must already
  // be text.
  EXPECT_EQ(g.traderUserIds, (std::vector<std::string>{"a", "5"}));
  EXPECT_TRUE(g.mentorUserIds.empty());
  EXPECT_EQ(local(g.accessEnd), "2025-03-01 05:00:00.000");
  EXPECT_FALSE(g.disabled) << "only the boolean true disables";
  // A null list reads as empty, but an object in its place is an error, and so is a missing id in
  // the next check.
  EXPECT_THROW(TeamGroup::fromJson(Json::parse(R"({"id":"g1","trader_user_ids":{"a":1}})")), TeamReadError);
  EXPECT_THROW(TeamGroup::fromJson(Json::parse(R"({"name":"x"})")), TeamReadError);
}

// Needs no pinned zone, since both the input offsets and the output are independent of the
// machine.
TEST(TeamTimes, SentInUtcWithMicrosecondsOnlyWhenSet) {
  // Three decimals are written unless there is something below a millisecond, and then six: .1234
  // becomes .123400. The last row lies 999 microseconds before 1970, a negative count, so
  // splitting it into seconds and fraction must round down, not toward zero.
  const struct {
    const char* in;
    const char* sent;
  } cases[] = {
      {"2025-03-01T10:00:00Z", "2025-03-01T10:00:00.000Z"},
      {"2025-03-01T11:30:00.250+01:00", "2025-03-01T10:30:00.250Z"},
      {"2025-03-01T10:00:00.123456+00:00", "2025-03-01T10:00:00.123456Z"},
      {"2025-03-01T10:00:00.1234Z", "2025-03-01T10:00:00.123400Z"},
      {"1969-12-31T23:59:59.999001Z", "1969-12-31T23:59:59.999001Z"},
  };
  for (const auto& c : cases) {
    const auto t = parseTeamIso(c.in);
    // Has to be an ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(teamIsoUtc(*t), c.sent) << c.in;
  }
}

TEST(TeamRecords, CopiesKeepWhatIsNotGivenAndClearWhatIsGivenAsNone) {
  TeamMember m;
  m.userId = "u1";
  m.groupId = "g1";
  m.mentorName = "Ann";
  m.accessUntil = TeamTime(microseconds(5));
  // The group id is given as none and must be cleared. The mentor name and access end are not
  // mentioned and must stay, so the argument type has to tell not given apart from given as
  // nullopt.
  const TeamMember c = m.copyWith({.groupId = std::nullopt, .status = TeamMemberStatus::expired});
  EXPECT_EQ(c.groupId, std::nullopt);
  EXPECT_EQ(c.mentorName, "Ann");
  EXPECT_EQ(c.accessUntil, m.accessUntil);
  EXPECT_EQ(c.status, TeamMemberStatus::expired);

  // Filled by position, so reordering the fields of TeamAccessCode would break this line or change
  // its meaning.
  TeamAccessCode code{"c_1", "Spring", TeamRole::mentor, std::nullopt, 3, 2, "g", "G", TeamCodeStatus::active,
                      "PLX-M-ABCDEFGH"};
  // Called without arguments, copyWith sets the status to revoked; it is not a plain copy.
  TeamAccessCode revoked = code.copyWith();
  EXPECT_EQ(revoked.status, TeamCodeStatus::revoked);
  // Putting the one changed field back lets a single comparison cover all the others.
  revoked.status = TeamCodeStatus::active;
  EXPECT_EQ(revoked, code) << "revoking keeps every other field";
  EXPECT_EQ(toString(TeamRole::mentor), "TeamRole.mentor");
  EXPECT_EQ(toString(TeamAddOutcome::alreadyMember), "TeamAddOutcome.alreadyMember");
}

}  // namespace
}  // namespace vp::teams
