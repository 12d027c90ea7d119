// The people table's pure rules: the table's sort order and caption taps, the sort keys
// with their sentinels, the shown status, the three filters, the type rank, and the texts
// of the e-mail check, the add outcomes and the banner.
#include <gtest/gtest.h>

#include "presentation/screens/people/add_people_dialog.h"
#include "presentation/screens/people/member_actions_menu.h"
#include "presentation/screens/people/people_rows.h"
#include "presentation/screens/people/team_kpi_bar.h"
#include "presentation/screens/team/team_table.h"

namespace vp::people_rows_tests {
namespace {

using namespace vp::people;
using std::chrono::hours;
using teams::TeamRole;

// A fixed current time, passed to the rules in place of the clock, so that an edge such as
// "exactly 14 days" can be hit to the second.
const TeamTime kNow = TeamTime(std::chrono::seconds(1'750'000'000));

TeamMember person(std::string id, std::string name, TeamRole role = TeamRole::trader,
                  TeamMemberStatus status = TeamMemberStatus::active, std::optional<TeamTime> until = std::nullopt) {
  TeamMember m;
  m.userId = id;
  m.displayName = std::move(name);
  m.email = id + "@example.com";
  m.role = role;
  m.status = status;
  m.accessUntil = until;
  return m;
}

TeamGroup groupOf(std::string id, std::string name, TeamGroupKind kind, std::vector<std::string> traders,
                  std::vector<std::string> mentors = {}) {
  TeamGroup g;
  g.id = std::move(id);
  g.name = std::move(name);
  g.kind = kind;
  g.traderUserIds = std::move(traders);
  g.mentorUserIds = std::move(mentors);
  return g;
}

// Reduces rows to their user ids and keeps their order, so one comparison checks both who passed
// and in which order.
std::vector<std::string> idsOf(const std::vector<PeopleRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.member.userId);
  return out;
}

TEST(TeamTableSortRule, OrdersKeysBothWaysAndKeepsTiesInTheCallersOrder) {
  // "bob" stands at 0 and at 4 to make a tie, and "~" is the key used for a value that is not
  // there. The results are indexes into this list, not the keys themselves.
  const std::vector<TeamSortKey> texts = {std::string("bob"), std::string("~"), std::string("alice"),
                                          std::string("9lives"), std::string("bob"), std::string("Zed")};
  // By character code: digits, then capitals, then lower case, then "~".
  EXPECT_EQ(teamSortOrder(texts, true), (std::vector<int>{3, 5, 2, 0, 4, 1}));
  // Turning the ascending order around would put 4 before 0. Descending has to compare the other
  // way and still leave equal keys as the caller gave them.
  EXPECT_EQ(teamSortOrder(texts, false), (std::vector<int>{1, 0, 4, 2, 5, 3})) << "ties stay in order";
  // The key for "no expiry" is larger than any of the others, so index 1 comes last ascending and
  // first descending. The two fives at 0 and 3 keep their order both times.
  const std::vector<TeamSortKey> numbers = {int64_t{5}, kNoExpirySortKey, int64_t{-3}, int64_t{5}};
  EXPECT_EQ(teamSortOrder(numbers, true), (std::vector<int>{2, 0, 3, 1}));
  EXPECT_EQ(teamSortOrder(numbers, false), (std::vector<int>{1, 0, 3, 2}));
  EXPECT_TRUE(teamSortOrder({}, true).empty());
  // The comparison promises a sign, not a certain number, so these lines test for below, above and
  // equal to zero.
  EXPECT_LT(compareTeamSortKeys(int64_t{10}, int64_t{9} + 2), 0);
  EXPECT_GT(compareTeamSortKeys(std::string("b"), std::string("a")), 0);
  EXPECT_EQ(compareTeamSortKeys(std::string("a"), std::string("a")), 0);

  // Caption taps: the same column flips, another starts ascending, an unsortable one is ignored.
  TeamSortState s;
  s = tapTeamSortColumn(s, 0, true);
  // The first tap on column 0 already gives descending, so a fresh state must stand for column 0
  // ascending.
  EXPECT_EQ(s, (TeamSortState{0, false}));
  s = tapTeamSortColumn(s, 0, true);
  EXPECT_EQ(s, (TeamSortState{0, true}));
  // The inner tap turns column 0 to descending, then the outer one moves to column 3. The result
  // is ascending, so the direction is not carried over from the column before.
  s = tapTeamSortColumn(tapTeamSortColumn(s, 0, true), 3, true);
  EXPECT_EQ(s, (TeamSortState{3, true}));
  EXPECT_EQ(tapTeamSortColumn(s, 4, false), s);
}

TEST(PeopleRows, ShownStatusAndTheStatusFilter) {
  // "in14" lies exactly on the edge of the 14-day window and "past" an hour before now: the two
  // ends at which "expiring" stops.
  const auto in3 = kNow + hours(72), in14 = kNow + hours(24 * 14), past = kNow - hours(1);
  const TeamMember expiring = person("a", "A", TeamRole::trader, TeamMemberStatus::active, in3);
  const TeamMember edge = person("b", "B", TeamRole::trader, TeamMemberStatus::active, in14);
  const TeamMember lapsed = person("c", "C", TeamRole::mentor, TeamMemberStatus::active, past);
  const TeamMember expired = person("d", "D", TeamRole::trader, TeamMemberStatus::expired, in3);
  const TeamMember suspended = person("e", "E", TeamRole::mentor, TeamMemberStatus::suspended, in3);
  EXPECT_EQ(displayStatus(expiring, 14, kNow), TeamMemberStatus::expiring);
  EXPECT_EQ(displayStatus(edge, 14, kNow), TeamMemberStatus::active) << "exactly 14 days is not soon";
  EXPECT_EQ(displayStatus(lapsed, 14, kNow), TeamMemberStatus::active) << "an end in the past is not expiring";
  // A stored status of expired or suspended wins over the date: both members have an end three
  // days ahead and still do not show as expiring.
  EXPECT_EQ(displayStatus(expired, 14, kNow), TeamMemberStatus::expired);
  EXPECT_EQ(displayStatus(suspended, 14, kNow), TeamMemberStatus::suspended);

  const std::vector<TeamMember> all = {expiring, edge, lapsed, expired, suspended};
  // "active" also takes the member shown as expiring and the one whose end has passed. "traders"
  // keeps the expired d, while "mentors" leaves out the suspended e. "expired" goes by the stored
  // status, so c, whose end has passed but whose status is active, is not in it.
  const struct {
    TeamPeopleFilter filter;
    std::vector<std::string> ids;
  } cases[] = {
      {TeamPeopleFilter::active, {"a", "b", "c"}},   {TeamPeopleFilter::mentors, {"c"}},
      {TeamPeopleFilter::traders, {"a", "b", "d"}},  {TeamPeopleFilter::expiring, {"a"}},
      {TeamPeopleFilter::suspended, {"e"}},          {TeamPeopleFilter::expired, {"d"}},
      {TeamPeopleFilter::all, {"a", "b", "c", "d", "e"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(idsOf(peopleRows(all, {}, {c.filter, teams::TeamTypeFilter::all, {}}, 14, kNow)), c.ids)
        << teams::toString(c.filter);
}

TEST(PeopleRows, TypeAndGroupFiltersWithTheUngroupedMarker) {
  // m1 mentors in a mentorship group and trades in an access group: both kinds.
  const std::vector<TeamMember> members = {person("t1", "T1"), person("t2", "T2"), person("t3", "T3"),
                                           person("m1", "M1", TeamRole::mentor)};
  // t1 is a trader in both groups, t2 only in "Course", and t3 in none. The kinds of a member are
  // the kinds of the groups they are in, whether as trader or as mentor.
  const std::vector<TeamGroup> groups = {
      groupOf("g1", "Alpha", TeamGroupKind::mentorship, {"t1"}, {"m1"}),
      groupOf("g2", "Course", TeamGroupKind::access, {"t1", "t2", "m1"}),
  };
  const auto rows = [&](teams::TeamTypeFilter type, std::set<std::string> filter) {
    return idsOf(peopleRows(members, groups, {TeamPeopleFilter::all, type, std::move(filter)}, 14, kNow));
  };
  using TF = teams::TeamTypeFilter;
  using Ids = std::vector<std::string>;
  // With no filter set everyone passes, in the order of the roster; peopleRows does not sort.
  EXPECT_EQ(rows(TF::all, {}), (Ids{"t1", "t2", "t3", "m1"}));
  EXPECT_EQ(rows(TF::mentorship, {}), (Ids{"t1", "m1"})) << "both kinds pass mentorship";
  EXPECT_EQ(rows(TF::access, {}), (Ids{"t1", "t2", "m1"}));
  EXPECT_EQ(rows(TF::both, {}), (Ids{"t1", "m1"}));
  EXPECT_EQ(rows(TF::all, {kUngrouped}), (Ids{"t3"}));
  // The entries of a group filter are alternatives: t1 and m1 pass through "g1", t3 through the
  // marker for people in no group.
  EXPECT_EQ(rows(TF::all, {"g1", kUngrouped}), (Ids{"t1", "t3", "m1"}));
  EXPECT_EQ(rows(TF::all, {"g1", "g2"}), (Ids{"t1", "t2", "m1"}));
  EXPECT_TRUE(rows(TF::all, {"deleted-group"}).empty()) << "a gone group matches nobody";
  // "g1" is a mentorship group, yet t1 and m1 pass the access filter. The type is judged by all of
  // a member's groups, not by the one the filter names.
  EXPECT_EQ(rows(TF::access, {"g1"}), (Ids{"t1", "m1"})) << "all three filters hold together";

  // A member without groups gets a set that holds the marker, not an empty set. That lets the
  // group filter treat "no group" like any other id.
  EXPECT_EQ(memberGroupIds(members[2], groups), (std::set<std::string>{kUngrouped}));
  EXPECT_EQ(memberGroupIds(members[3], groups), (std::set<std::string>{"g1", "g2"}));
  // An empty filter means no filter at all, so it lets everybody through, whatever groups they are
  // in.
  EXPECT_TRUE(matchesGroup({"x"}, {}));
  EXPECT_FALSE(matchesGroup({kUngrouped}, {"g1"}));

  const auto all = peopleRows(members, groups, {TeamPeopleFilter::all, TF::all, {}}, 14, kNow);
  // The indexes point into the list of groups that was passed in, so they may only be used with
  // that same list.
  EXPECT_EQ(all[0].groupIndexes, (std::vector<int>{0, 1}));
  // The rank is 0 for no kind, 1 for mentorship, 2 for access and 3 for both. {true, false} gives
  // 1, so the first flag is the mentorship one.
  EXPECT_EQ(_typeRank(all[0].kinds), 3);
  EXPECT_EQ(_typeRank(all[1].kinds), 2);
  EXPECT_EQ(_typeRank(all[2].kinds), 0);
  EXPECT_EQ(_typeRank({true, false}), 1);
  // The key joins the group names in lower case with a comma, so "Alpha" and "Course" sort as
  // "alpha, course". Somebody in no group gets "~", which sorts after it.
  EXPECT_EQ(groupSortKey(all[3], groups), "alpha, course");
  EXPECT_EQ(groupSortKey(all[2], groups), "~");
}

TEST(PeopleRows, SortKeysPutTheMissingLast) {
  TeamMember m = person("a", "Émile Zola");
  // The lower case covers accented capitals too: a conversion of the ASCII letters alone would
  // leave the "É" as it is.
  EXPECT_EQ(nameSortKey(m), "émile zola");
  EXPECT_EQ(roleText(m), "Trader");
  EXPECT_EQ(mentorSortKey(m), "~");
  m.mentorName = "Kim";
  // The mentor's name keeps its capitals in the key, unlike the member's own name, which is
  // lowered.
  EXPECT_EQ(mentorSortKey(m), "Kim");
  // 2 to the power of 62 stands for "no end". It is far above the millisecond count of any real
  // date, so such members sort after all who have an end.
  EXPECT_EQ(accessUntilSortKey(m), int64_t{1} << 62);
  m.accessUntil = kNow;
  // The key counts milliseconds: 1,750,000,000 seconds times 1,000.
  EXPECT_EQ(accessUntilSortKey(m), 1'750'000'000'000);
  EXPECT_LT(std::string("zed"), std::string("~")) << "every lower-case name sorts before the sentinel";
  // The status column sorts by these ranks, not by the words. As text, "expired" would come before
  // "expiring".
  EXPECT_EQ(statusRank(TeamMemberStatus::active), 0);
  EXPECT_EQ(statusRank(TeamMemberStatus::expiring), 1);
  EXPECT_EQ(statusRank(TeamMemberStatus::expired), 2);
  EXPECT_EQ(statusRank(TeamMemberStatus::suspended), 3);
}

TEST(PeopleTexts, EmailCheckOutcomesBannerAndReplaceQuestion) {
  // An address needs exactly one "@" with something before it, no blank inside, and a dot after
  // the "@" with text behind it. "sam@example" fails for having no dot, "sam@example." for having
  // nothing after it.
  const struct {
    const char* text;
    bool valid;
  } emails[] = {
      {"sam@example.com", true},  {"Sam.Reed@Mail.Example.co.uk", true}, {"sam@example", false},
      {"sa m@example.com", false}, {"@example.com", false},             {"sam@@example.com", false},
      {"sam@ex@ample.com", false}, {"", false},                         {"sam@example.", false},
  };
  for (const auto& e : emails) EXPECT_EQ(isValidTeamEmail(QString::fromUtf8(e.text)), e.valid) << e.text;

  // One result is used for all three outcomes, and only the outcome changes. The invitation and
  // "already on the team" name the address, while linking names the person.
  teams::TeamAddResult r;
  r.member = person("u", "Sam Reed");
  r.member.email = "sam@example.com";
  r.outcome = teams::TeamAddOutcome::provisioned;
  EXPECT_EQ(addPeopleOutcomeText(r),
            QString::fromUtf8("Invited sam@example.com — a new account will be provisioned with a temporary password."));
  r.outcome = teams::TeamAddOutcome::linked;
  EXPECT_EQ(addPeopleOutcomeText(r), "Sam Reed linked to the team.");
  r.outcome = teams::TeamAddOutcome::alreadyMember;
  EXPECT_EQ(addPeopleOutcomeText(r), "sam@example.com is already on the team.");

  // The verb changes with the number as well as the noun: "1 member loses", "2 members lose".
  EXPECT_EQ(expiringBannerText(1, 14), "1 member loses access within the next 14 days.");
  EXPECT_EQ(expiringBannerText(2, 14), "2 members lose access within the next 14 days.");
  // The first argument is the filter now in force, the second the one of the tapped card. Tapping
  // the card in force goes back to active, and for the active card itself that changes nothing.
  EXPECT_EQ(applyKpiFilter(TeamPeopleFilter::active, TeamPeopleFilter::active), TeamPeopleFilter::active);
  EXPECT_EQ(applyKpiFilter(TeamPeopleFilter::expiring, TeamPeopleFilter::expiring), TeamPeopleFilter::active);
  EXPECT_EQ(applyKpiFilter(TeamPeopleFilter::mentors, TeamPeopleFilter::traders), TeamPeopleFilter::traders);

  const TeamGroup from = groupOf("g1", "Morning", TeamGroupKind::access, {"a"});
  const TeamGroup to = groupOf("g2", "Evening", TeamGroupKind::access, {});
  EXPECT_EQ(MemberActionsMenu::replaceTitle(TeamGroupKind::access), "Replace access-only group?");
  EXPECT_EQ(MemberActionsMenu::replaceTitle(TeamGroupKind::mentorship), "Replace mentorship group?");
  // The question names the group that is left and the one that is joined. The texts with a long
  // dash go through fromUtf8 because they hold characters outside ASCII.
  EXPECT_EQ(MemberActionsMenu::replaceMessage(person("a", "Ann"), from, to),
            QString::fromUtf8("Ann is in the access-only group \"Morning\". Moving them to \"Evening\" replaces it "
                              "— their other group (if any) is unaffected."));
  // The nouns are fixed plurals, so a single trader reads "1 traders".
  EXPECT_EQ(MemberActionsMenu::groupSubtitle(groupOf("g", "G", TeamGroupKind::access, {"a"}, {"b", "c"})),
            QString::fromUtf8("1 traders · 2 mentors"));
}

}  // namespace
}  // namespace vp::people_rows_tests
