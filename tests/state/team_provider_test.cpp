// The team state and its providers without a backend: the demo roster, local operations,
// codes, KPIs, the empty asynchronous reads, and the reading of oversight rows.
#include "state/providers/team_provider.h"

#include <gtest/gtest.h>

#include <regex>

#include "domain/utils/time_utils.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;
using teams::Json;
using teams::TeamMemberStatus;
using Ids = std::vector<std::string>;

// Loaded, and the value is none.
template <class T>
bool settledToNone(const state::AsyncValue<std::optional<T>>& v) {
  // There are two layers of optional: the outer one says whether a value has arrived, the inner
  // one whether it holds anything. The checks run in this order so that the outer one is
  // dereferenced only when it is set.
  return v.kind == state::AsyncValue<std::optional<T>>::Kind::data && v.value && !v.value->has_value();
}

// The container has no overrides, so the providers run with their own defaults and each test
// starts from a fresh demo roster.
class TeamStateLocalTest : public ::testing::Test {
 protected:
  ProviderContainer container;
  TeamNotifier& team() { return container.notifier(teamProvider); }
  const teams::TeamState& state() { return container.read(teamProvider); }
  const TeamMember& member(const std::string& id) {
    // Searches the current state on each call, so calling it again after an operation shows the
    // result.
    for (const auto& m : state().members)
      if (m.userId == id) return m;
    throw std::runtime_error("no member " + id);
  }
  const TeamGroup& group(const std::string& id) {
    for (const auto& g : state().groups)
      if (g.id == id) return g;
    // An unknown id throws and does not return a placeholder; the group test also uses this to
    // prove that a deleted group is gone.
    throw std::runtime_error("no group " + id);
  }
};

TEST_F(TeamStateLocalTest, WithoutABackendTheDemoRosterIsShownAndNothingIsAsked) {
  EXPECT_EQ(state().members.size(), 23u);
  EXPECT_EQ(container.read(teamAdminServiceProvider), nullptr);
  EXPECT_TRUE(settledToNone(container.read(ownerTeamIdProvider)));
  EXPECT_FALSE(container.read(isTeamProvider));
  EXPECT_TRUE(container.read(teamOversightSummaryProvider).value->empty());
  EXPECT_TRUE(settledToNone(container.read(teamOversightPullProvider("demo-trader-1"))));
  EXPECT_TRUE(settledToNone(container.read(teamMembershipSelfProvider)));
  EXPECT_EQ(container.read(teamPeopleFilterProvider), teams::TeamPeopleFilter::active);
  EXPECT_EQ(container.read(teamPeopleTypeProvider), teams::TeamTypeFilter::all);
  EXPECT_EQ(container.read(teamExpiringThresholdProvider), 14);
  const auto kpis = container.read(teamKpiProvider);
  // 23 members less the two suspended ones leaves 21.
  EXPECT_EQ(kpis.mentors + kpis.traders, 21) << "the two suspended traders count nowhere";
}

TEST_F(TeamStateLocalTest, GroupOperationsChangeOnlyTheLocalState) {
  // demo-trader-1 is in the mentorship group demo-group-1 and the access group demo-group-3.
  const TeamGroup made = team().createGroup("Night", std::nullopt, TeamGroupKind::mentorship, {"demo-trader-1"},
                                            {"demo-mentor-1"}, std::nullopt, std::nullopt);
  // Local ids are "g_" and up to ten digits, so a test has to use made.id and cannot name the id
  // in advance.
  EXPECT_TRUE(std::regex_match(made.id, std::regex("g_[0-9]{1,10}")));
  EXPECT_EQ(std::count(group("demo-group-1").traderUserIds.begin(), group("demo-group-1").traderUserIds.end(),
                       "demo-trader-1"),
            0);
  EXPECT_EQ(group("demo-group-3").traderUserIds.front(), "demo-trader-1") << "the access group stays";
  // A trader is in one mentorship group at a time, so creating this one took demo-trader-1 out of
  // demo-group-1. Membership of an access group is separate and survives.
  EXPECT_EQ(member("demo-trader-1").groupId, made.id);
  EXPECT_EQ(group("demo-group-1").mentorUserIds, (Ids{"demo-mentor-1", "demo-mentor-2"})) << "mentors stay";

  // The target is an access group, so the trader keeps the mentorship group too, and groupId still
  // names that one.
  team().moveToGroup("demo-trader-2", std::string("demo-group-3"));
  EXPECT_EQ(member("demo-trader-2").groupId, "demo-group-1") << "mentorship groups come first";
  // No target means out of every group, of both kinds, which the loop below checks group by group.
  team().moveToGroup("demo-trader-2", std::nullopt);
  EXPECT_EQ(member("demo-trader-2").groupId, std::nullopt);
  for (const auto& g : state().groups)
    EXPECT_EQ(std::count(g.traderUserIds.begin(), g.traderUserIds.end(), "demo-trader-2"), 0) << g.id;

  // An accessEnd given as none clears the date, while fields left out of the braces keep theirs;
  // the update tells the two apart.
  team().updateGroup("demo-group-1", {.accessEnd = std::nullopt});
  EXPECT_EQ(group("demo-group-1").accessEnd, std::nullopt);
  EXPECT_TRUE(group("demo-group-1").accessStart.has_value()) << "a date not given keeps its value";
  EXPECT_TRUE(group("demo-group-1").description.has_value());

  // With removeMembers unset only the group goes; without a backend it stays gone.
  team().deleteGroup("demo-group-2", false, true, true);
  // The group created above is among these: three from the demo and one new made four, and one is
  // now deleted.
  EXPECT_EQ(state().groups.size(), 3u);
  EXPECT_THROW(group("demo-group-2"), std::runtime_error);
  EXPECT_EQ(member("demo-trader-9").status, TeamMemberStatus::active);
  // An unknown id changes nothing, even with every flag set.
  team().deleteGroup("no-such-group", true, true, true);
  EXPECT_EQ(state().groups.size(), 3u);
}

TEST_F(TeamStateLocalTest, AMentorshipGroupGoesWithTheRolesItsFlagsName) {
  // With this mix of flags the group's traders are suspended and lose their mentor, while its
  // mentors stay active.
  team().deleteGroup("demo-group-1", true, false, true);
  EXPECT_EQ(member("demo-trader-1").status, TeamMemberStatus::suspended);
  EXPECT_EQ(member("demo-trader-1").mentorUserId, std::nullopt);
  EXPECT_EQ(member("demo-mentor-1").status, TeamMemberStatus::active);
  // demo-trader-1 stood first in this access group before, so a new front shows that suspension
  // reaches groups other than the deleted one.
  EXPECT_EQ(group("demo-group-3").traderUserIds.front(), "demo-trader-9") << "removed from every group";
}

TEST_F(TeamStateLocalTest, Codes) {
  const auto bulk = team().bulkGenerateCodes(3, "prefix", TeamRole::trader, std::string("demo-group-3"), std::nullopt, 4);
  ASSERT_EQ(bulk.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bulk[i].label, "prefix " + std::to_string(i + 1));
    // The eight characters leave out I, O, 0 and 1, which are easily mistaken for one another when
    // a code is copied by hand.
    EXPECT_TRUE(std::regex_match(bulk[i].code, std::regex("PLX-T-[A-HJ-NP-Z2-9]{8}"))) << bulk[i].code;
    EXPECT_EQ(bulk[i].groupName, "Course access");
    EXPECT_EQ(bulk[i].usesCount, 0);
  }
  // New codes go to the front, so the list reads prefix 3, prefix 2, prefix 1. That is why bulk[1]
  // is also codes[1] below.
  EXPECT_EQ(state().codes.front().label, "prefix 3");
  EXPECT_TRUE(team().bulkGenerateCodes(0, "none", TeamRole::trader, std::nullopt, std::nullopt, std::nullopt).empty());
  team().revokeCode(bulk[1].id);
  EXPECT_EQ(state().codes[1].status, teams::TeamCodeStatus::revoked);
  // Revoking changes the status and leaves the code in its place in the list.
  EXPECT_EQ(state().codes[1].code, bulk[1].code);
  EXPECT_TRUE(TeamNotifier::genDisplayCode(TeamRole::mentor).starts_with("PLX-M-"));
}

TEST_F(TeamStateLocalTest, MemberChanges) {
  // The address is trimmed and put in lower case. A name of blanks counts as none, so the part
  // before the @ stands in for it.
  const auto added = team().addByEmail("  Sam.Reed@Example.com ", std::string("   "), TeamRole::trader);
  EXPECT_EQ(added.outcome, teams::TeamAddOutcome::provisioned);
  EXPECT_EQ(added.member.displayName, "sam.reed");
  EXPECT_EQ(added.member.email, "sam.reed@example.com");
  // Without an @ the whole text becomes the name.
  EXPECT_EQ(team().addByEmail("noatsign", std::nullopt, TeamRole::mentor).member.displayName, "noatsign");
  // Found as a member despite the capitals, because the stored address is in lower case.
  EXPECT_EQ(team().addByEmail("SAM.REED@example.com", std::nullopt, TeamRole::trader).outcome,
            teams::TeamAddOutcome::alreadyMember);

  team().assignMentor("demo-trader-5", std::string("demo-mentor-4"));
  EXPECT_EQ(member("demo-trader-5").mentorName, "Marcus Hale");
  team().assignMentor("demo-trader-5", std::nullopt);
  EXPECT_EQ(member("demo-trader-5").mentorName, std::nullopt);

  // Fixes the clock so that the access end can be compared to the millisecond; it is put back
  // straight after the call so that later steps use the real time.
  setClockForTesting([] { return int64_t{1'750'000'000'000}; });
  team().endAccessNow("demo-trader-1");
  setClockForTesting({});
  EXPECT_EQ(member("demo-trader-1").status, TeamMemberStatus::expired);
  EXPECT_EQ(member("demo-trader-1").accessUntil, teams::TeamTime(std::chrono::milliseconds(1'750'000'000'000)));

  team().removeFromTeam("demo-trader-3");
  // Removal keeps the member in the roster as suspended and takes away only the group, so the
  // lookup by id still works.
  EXPECT_EQ(member("demo-trader-3").status, TeamMemberStatus::suspended);
  EXPECT_EQ(member("demo-trader-3").groupId, std::nullopt);
  EXPECT_TRUE(member("demo-trader-3").accessUntil.has_value()) << "the access end stays";
}

TEST(TeamOversightRows, ReadByUserId) {
  // Of the five entries, the one with a null id and the bare 7 are skipped, the two for "a" fall
  // together, and "b" counts without any trades: two results.
  const auto rows = Json::parse(R"([{"user_id":"a","trades":1},{"user_id":null,"trades":5},7,
                                    {"user_id":"a","trades":2},{"user_id":"b"}])");
  const auto read = readOversightSummary(rows);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read.at("a").trades, 2) << "a later row replaces an earlier one";
  // An id of the wrong type is not skipped as a null one is: it fails the whole read, the good row
  // included.
  EXPECT_THROW(readOversightSummary(Json::parse(R"([{"user_id":"a"},{"user_id":3}])")), teams::TeamReadError);
  // Anything but an array, here an object, reads as no rows.
  EXPECT_TRUE(readOversightSummary(Json::object()).empty());
}

}  // namespace
}  // namespace vp::state_tests
