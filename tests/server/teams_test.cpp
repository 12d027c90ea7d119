// Teams on the server, with four signed-in people: the owner, a coach, a trader and an
// outsider. What the owner oversees and what a team mentor reads follow the member's answer,
// the access windows and the roster.
#include "sync_test_support.h"

#include <QUrl>
#include <QUrlQuery>

#include <map>

namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::HttpReply;

HttpReply teamAdmin(const CloudSession& as, const Json& body) {
  return cloud().call(restCall(as, "POST", "/functions/v1/team-admin", body));
}

Json teamAct(const CloudSession& as, const Json& body) {
  const HttpReply reply = teamAdmin(as, body);
  if (reply.status != 200) throw std::runtime_error(body.dump() + ": " + reply.body.toStdString());
  return reply.json();
}

Json teamRpc(const CloudSession& as, const std::string& name, const Json& args) {
  const HttpReply reply = rpc(as, name, args);
  if (reply.status != 200) throw std::runtime_error(name + ": " + reply.body.toStdString());
  return reply.json();
}

// A journal of one sheet with one live trade; the ids end in the tag.
const std::string kSheet = "01JSHTTEAM", kTrade = "01JTRDTEAM";
void writeJournal(const CloudSession& as, const std::string& tag) {
  const std::string templateId = "01JTPL0000000000000000000" + tag, sheet = kSheet + tag, trade = kTrade + tag;
  push(as, "table_templates", rowOf("table_templates", as, templateId));
  push(as, "sheets", rowOf("sheets", as, sheet, {{"template_id", templateId}}));
  push(as, "trades", rowOf("trades", as, trade, {{"sheet_id", sheet}, {"context", "live"}}));
  push(as, "trade_stats_data", rowOf("trade_stats_data", as, trade, {{"sheet_id", sheet}}));
}

int oversightStatus(const CloudSession& as, const std::string& team, const CloudSession& member) {
  return rpc(as, "team_oversight_pull", {{"p_team_id", team}, {"p_member_user_id", member.userId}}).status;
}

// The members the owner's oversight totals name.
std::set<std::string> summarised(const CloudSession& as, const std::string& team) {
  std::set<std::string> ids;
  for (const auto& row : teamRpc(as, "team_oversight_summary", {{"p_team_id", team}})) ids.insert(row["user_id"]);
  return ids;
}

std::vector<std::string> invitations(const CloudSession& as) {
  std::vector<std::string> teams;
  for (const auto& row : teamRpc(as, "team_invitations_self", Json::object())) teams.push_back(row["team_id"]);
  return teams;
}

HttpReply respond(const CloudSession& as, const std::string& team, bool accept) {
  return rpc(as, "team_invitation_respond", {{"p_team_id", team}, {"p_accept", accept}});
}

std::string consentOf(const CloudSession& owner, const CloudSession& member) {
  const Json listed = teamAct(owner, {{"action", "list"}});
  for (const auto& row : listed["members"]) {
    if (row["user_id"] == member.userId) return row.value("consent", "");
  }
  return "<not listed>";
}

// The relationships a party reads by REST, as "<invite code> <status>".
std::vector<std::string> linksSeenBy(const CloudSession& as) {
  const HttpReply reply =
      cloud().call(restCall(as, "GET", "/rest/v1/mentor_relationships?select=*&order=created_at", {}));
  if (reply.status != 200) throw std::runtime_error("mentor_relationships: " + reply.body.toStdString());
  std::vector<std::string> rows;
  for (const auto& row : reply.json()) rows.push_back(row["invite_code"].get<std::string>() + " " + row["status"].get<std::string>());
  return rows;
}

std::string linkIdOf(const CloudSession& as, const std::string& code) {
  const HttpReply reply = cloud().call(restCall(
      as, "GET", "/rest/v1/mentor_relationships?select=id&invite_code=eq." + code, {}));
  const Json rows = reply.json();
  return rows.empty() ? std::string() : rows[0]["id"].get<std::string>();
}

HttpReply pullAsMentor(const CloudSession& as, const std::string& connection) {
  return rpc(as, "mentor_pull", {{"p_connection_id", connection}, {"p_last_pulled_at", "1970-01-01T00:00:00Z"}});
}

class Teams : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud().resetData();
    owner = cloud().makeUser();
    coach = cloud().makeUser();
    trader = cloud().makeUser();
    outsider = cloud().makeUser();
    cloud().setRole(coach.email, "mentor");
    team = cloud().makeTeam(owner.userId, "Desk");
    writeJournal(trader, "T");
    writeJournal(outsider, "O");
  }
  // Adds the person by e-mail, in another letter case than the account's.
  void add(const CloudSession& person, const std::string& role) {
    std::string shouted = person.email;
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    teamAct(owner, {{"action", "add-by-email"}, {"email", shouted}, {"name", nullptr}, {"role", role}});
  }
  // Nothing of the outsider's, and none of the team's answers, reach the outsider.
  void expectOutsiderReadsNothing() {
    EXPECT_EQ(oversightStatus(outsider, team, trader), 403);
    EXPECT_EQ(oversightStatus(owner, team, outsider), 403);
    EXPECT_EQ(teamAdmin(outsider, {{"action", "list"}}).status, 403);
    EXPECT_TRUE(linksSeenBy(outsider).empty());
    EXPECT_TRUE(invitations(outsider).empty());
  }
  CloudSession owner, coach, trader, outsider;
  std::string team;
};

TEST_F(Teams, OversightWaitsForConsentAndEndsWithTheAccessWindow) {
  add(trader, "trader");
  const std::string group = teamAct(owner, {{"action", "create-group"}, {"kind", "access"}, {"name", "Watch"},
                                          {"description", nullptr}, {"accessStart", nullptr}, {"accessEnd", nullptr},
                                          {"traderUserIds", {trader.userId}}, {"mentorUserIds", Json::array()}})["groupId"];
  // Asked, not yet answered: nothing is read, and the owner sees the question open.
  EXPECT_EQ(oversightStatus(owner, team, trader), 403);
  EXPECT_TRUE(summarised(owner, team).empty());
  EXPECT_EQ(consentOf(owner, trader), "pending");
  EXPECT_EQ(invitations(trader), std::vector<std::string>{team});
  EXPECT_TRUE(teamRpc(trader, "team_member_self", Json::object()).is_null());
  EXPECT_EQ(respond(outsider, team, true).status, 400);
  expectOutsiderReadsNothing();

  ASSERT_EQ(respond(trader, team, true).status, 200);
  EXPECT_EQ(consentOf(owner, trader), "accepted");
  EXPECT_TRUE(invitations(trader).empty());
  EXPECT_EQ(respond(trader, team, false).status, 400) << "an answer is given once";
  const HttpReply pulled = rpc(owner, "team_oversight_pull", {{"p_team_id", team}, {"p_member_user_id", trader.userId}});
  ASSERT_EQ(pulled.status, 200) << pulled.body.toStdString();
  EXPECT_EQ(pulled.json()["trades"].size(), 1u);
  EXPECT_EQ(summarised(owner, team), std::set<std::string>{trader.userId});
  expectOutsiderReadsNothing();

  // "End access now" cuts the very next answer; opened again, it waits for the member's answer.
  teamAct(owner, {{"action", "end-access-now"}, {"userId", trader.userId}});
  EXPECT_EQ(oversightStatus(owner, team, trader), 403);
  EXPECT_TRUE(summarised(owner, team).empty());
  teamAct(owner, {{"action", "extend-access"}, {"userId", trader.userId}, {"until", "2999-01-01T00:00:00Z"}});
  ASSERT_EQ(respond(trader, team, true).status, 200);

  // Each way the window closes, from an open window.
  struct Case {
    const char* what;
    Json change;
  };
  const Case closings[] = {
      {"the member's access ended", {{"action", "extend-access"}, {"userId", trader.userId}, {"until", "2020-01-01T00:00:00Z"}}},
      {"the group's window ended", {{"action", "update-group"}, {"groupId", group}, {"accessEnd", "2020-01-01T00:00:00Z"}}},
      {"the group's window not begun", {{"action", "update-group"}, {"groupId", group}, {"accessStart", "2999-01-01T00:00:00Z"}}},
      {"the group disabled", {{"action", "set-group-disabled"}, {"groupId", group}, {"disabled", true}}},
      {"the member removed", {{"action", "remove-from-team"}, {"userId", trader.userId}}},
  };
  for (const Case& closing : closings) {
    SCOPED_TRACE(closing.what);
    cloud().sql("UPDATE public.team_groups SET access_start = NULL, access_end = NULL, disabled = false");
    teamAct(owner, {{"action", "extend-access"}, {"userId", trader.userId}, {"until", "2999-01-01T00:00:00Z"}});
    ASSERT_EQ(oversightStatus(owner, team, trader), 200);
    teamAct(owner, closing.change);
    EXPECT_EQ(oversightStatus(owner, team, trader), 403);
    EXPECT_TRUE(summarised(owner, team).empty());
  }
  // Taken back after removal: asked again, and nothing is read until the answer.
  add(trader, "trader");
  teamAct(owner, {{"action", "move-to-group"}, {"userId", trader.userId}, {"groupId", group}});
  EXPECT_EQ(consentOf(owner, trader), "pending");
  EXPECT_EQ(oversightStatus(owner, team, trader), 403);
  expectOutsiderReadsNothing();
}

TEST_F(Teams, EachTeamAsksApartAndADeclinedInvitationAsksAgain) {
  const CloudSession other = cloud().makeUser();
  const std::string otherTeam = cloud().makeTeam(other.userId, "Other desk");
  add(trader, "trader");
  teamAct(other, {{"action", "add-by-email"}, {"email", trader.email}, {"name", nullptr}, {"role", "trader"}});
  for (const auto& [who, id] : {std::pair{owner, team}, std::pair{other, otherTeam}}) {
    teamAct(who, {{"action", "create-group"}, {"kind", "access"}, {"name", "Watch"}, {"description", nullptr},
                {"accessStart", nullptr}, {"accessEnd", nullptr}, {"traderUserIds", {trader.userId}},
                {"mentorUserIds", Json::array()}});
  }
  EXPECT_EQ(invitations(trader).size(), 2u);
  ASSERT_EQ(respond(trader, team, true).status, 200);
  ASSERT_EQ(respond(trader, otherTeam, false).status, 200);
  EXPECT_EQ(oversightStatus(owner, team, trader), 200);
  EXPECT_EQ(oversightStatus(other, otherTeam, trader), 403);
  EXPECT_EQ(consentOf(other, trader), "declined");

  // Sent again: asked again, and still nothing read before the answer.
  const Json again = teamAct(other, {{"action", "add-by-email"}, {"email", trader.email}, {"name", nullptr}, {"role", "trader"}});
  EXPECT_EQ(again["outcome"], "linked");
  EXPECT_EQ(invitations(trader), std::vector<std::string>{otherTeam});
  EXPECT_EQ(oversightStatus(other, otherTeam, trader), 403);

  // The team goes while its question is open: nothing is left to accept.
  cloud().sql("DELETE FROM public.teams WHERE id = '" + otherTeam + "'");
  EXPECT_TRUE(invitations(trader).empty());
  EXPECT_EQ(respond(trader, otherTeam, true).status, 400);
  expectOutsiderReadsNothing();
}

TEST_F(Teams, AMentorshipGroupLinksCoachAndTraderWhileItLasts) {
  add(coach, "mentor");
  add(trader, "trader");
  const std::string group = teamAct(owner, {{"action", "create-group"}, {"kind", "mentorship"}, {"name", "Cohort"},
                                          {"description", nullptr}, {"accessStart", nullptr}, {"accessEnd", nullptr},
                                          {"traderUserIds", {trader.userId}}, {"mentorUserIds", {coach.userId}}})["groupId"];
  const std::string code = "TEAM:" + group;
  // No link before both have accepted.
  EXPECT_TRUE(linksSeenBy(coach).empty());
  ASSERT_EQ(respond(trader, team, true).status, 200);
  EXPECT_TRUE(linksSeenBy(coach).empty());
  ASSERT_EQ(respond(coach, team, true).status, 200);
  EXPECT_EQ(linksSeenBy(coach), std::vector<std::string>{code + " active"});
  EXPECT_EQ(linksSeenBy(trader), std::vector<std::string>{code + " active"});
  expectOutsiderReadsNothing();

  // The trader shares the sheet on the team link; the coach reads it, the outsider does not.
  const std::string link = linkIdOf(trader, code);
  push(trader, "shared_trade_sheets", Json{{"id", "S" + link}, {"connection_id", link}, {"sheet_id", kSheet + "T"},
                                           {"is_shared", true}, {"created_at", "2025-03-01T00:00:00.000Z"}});
  const HttpReply read = pullAsMentor(coach, link);
  ASSERT_EQ(read.status, 200) << read.body.toStdString();
  EXPECT_EQ(read.json()["trades"].size(), 1u);
  EXPECT_EQ(pullAsMentor(outsider, link).status, 403);
  EXPECT_EQ(pullAsMentor(owner, link).status, 403);

  // Disabled: the link ends; enabled again: the same link, with what was shared on it.
  teamAct(owner, {{"action", "set-group-disabled"}, {"groupId", group}, {"disabled", true}});
  EXPECT_EQ(linksSeenBy(coach), std::vector<std::string>{code + " disconnected"});
  EXPECT_EQ(pullAsMentor(coach, link).status, 403);
  teamAct(owner, {{"action", "set-group-disabled"}, {"groupId", group}, {"disabled", false}});
  EXPECT_EQ(linksSeenBy(coach), std::vector<std::string>{code + " active"});
  EXPECT_EQ(pullAsMentor(coach, link).status, 200);

  // The coach leaves the group's mentors: ended.
  teamAct(owner, {{"action", "update-group"}, {"groupId", group}, {"mentorUserIds", Json::array()}});
  EXPECT_EQ(linksSeenBy(coach), std::vector<std::string>{code + " disconnected"});
  teamAct(owner, {{"action", "update-group"}, {"groupId", group}, {"mentorUserIds", {coach.userId}}});
  EXPECT_EQ(pullAsMentor(coach, link).status, 200);

  // The group deleted (its people staying in the team): ended.
  teamAct(owner, {{"action", "delete-group"}, {"groupId", group}, {"removeMembers", false},
                {"removeMentors", false}, {"removeTraders", false}});
  EXPECT_EQ(linksSeenBy(coach), std::vector<std::string>{code + " disconnected"});
  EXPECT_EQ(pullAsMentor(coach, link).status, 403);
  expectOutsiderReadsNothing();
}

TEST_F(Teams, AnAssignedMentorIsLinkedUntilTheTraderLeaves) {
  add(coach, "mentor");
  add(trader, "trader");
  ASSERT_EQ(respond(coach, team, true).status, 200);
  teamAct(owner, {{"action", "assign-mentor"}, {"userId", trader.userId}, {"mentorUserId", coach.userId}});
  EXPECT_TRUE(linksSeenBy(coach).empty()) << "the trader has not answered";
  ASSERT_EQ(respond(trader, team, true).status, 200);
  EXPECT_EQ(linksSeenBy(coach), std::vector<std::string>{"TEAM:" + team + " active"});

  // In a mentorship group the assigned link goes under the group.
  const std::string group = teamAct(owner, {{"action", "create-group"}, {"kind", "mentorship"}, {"name", "Cohort"},
                                          {"description", nullptr}, {"accessStart", nullptr}, {"accessEnd", nullptr},
                                          {"traderUserIds", {trader.userId}}, {"mentorUserIds", Json::array()}})["groupId"];
  EXPECT_EQ(linksSeenBy(coach),
            (std::vector<std::string>{"TEAM:" + team + " disconnected", "TEAM:" + group + " active"}));

  teamAct(owner, {{"action", "assign-mentor"}, {"userId", trader.userId}, {"mentorUserId", nullptr}});
  EXPECT_EQ(linksSeenBy(coach),
            (std::vector<std::string>{"TEAM:" + team + " disconnected", "TEAM:" + group + " disconnected"}));
  teamAct(owner, {{"action", "assign-mentor"}, {"userId", trader.userId}, {"mentorUserId", coach.userId}});
  teamAct(owner, {{"action", "remove-from-team"}, {"userId", trader.userId}});
  EXPECT_EQ(linksSeenBy(trader),
            (std::vector<std::string>{"TEAM:" + team + " disconnected", "TEAM:" + group + " disconnected"}));
  expectOutsiderReadsNothing();
}

TEST_F(Teams, ADeclinedMemberIsNeverLinked) {
  add(coach, "mentor");
  add(trader, "trader");
  ASSERT_EQ(respond(coach, team, true).status, 200);
  ASSERT_EQ(respond(trader, team, false).status, 200);
  teamAct(owner, {{"action", "create-group"}, {"kind", "mentorship"}, {"name", "Cohort"}, {"description", nullptr},
                {"accessStart", nullptr}, {"accessEnd", nullptr}, {"traderUserIds", {trader.userId}},
                {"mentorUserIds", {coach.userId}}});
  teamAct(owner, {{"action", "assign-mentor"}, {"userId", trader.userId}, {"mentorUserId", coach.userId}});
  EXPECT_TRUE(linksSeenBy(coach).empty());
  EXPECT_TRUE(linksSeenBy(trader).empty());
  expectOutsiderReadsNothing();
}

HttpReply mentorInvite(const CloudSession& as, const Json& body) {
  return cloud().call(restCall(as, "POST", "/functions/v1/mentor-invite", body));
}

// The trades a party reads by REST.
size_t tradesSeenBy(const CloudSession& as) {
  const HttpReply reply = cloud().call(restCall(as, "GET", "/rest/v1/trades?select=id", {}));
  if (reply.status != 200) throw std::runtime_error("trades: " + reply.body.toStdString());
  return reply.json().size();
}

// One of the two people ends the team link; nothing the owner does afterwards takes it up
// again or makes another link between them. Only the mentor's reconnect and the trader's
// accept do, and the link is then the team's again.
TEST_F(Teams, ALinkEndedByEitherPersonStaysEndedUntilBothAcceptAgain) {
  add(coach, "mentor");
  add(trader, "trader");
  ASSERT_EQ(respond(coach, team, true).status, 200);
  ASSERT_EQ(respond(trader, team, true).status, 200);
  const std::string group = teamAct(owner, {{"action", "create-group"}, {"kind", "mentorship"}, {"name", "Cohort"},
                                          {"description", nullptr}, {"accessStart", nullptr}, {"accessEnd", nullptr},
                                          {"traderUserIds", {trader.userId}}, {"mentorUserIds", {coach.userId}}})["groupId"];
  const std::string code = "TEAM:" + group;
  const std::string link = linkIdOf(trader, code);
  ASSERT_FALSE(link.empty());
  push(trader, "shared_trade_sheets", Json{{"id", "S" + link}, {"connection_id", link}, {"sheet_id", kSheet + "T"},
                                           {"is_shared", true}, {"created_at", "2025-03-01T00:00:00.000Z"}});
  ASSERT_EQ(pullAsMentor(coach, link).status, 200);
  ASSERT_EQ(tradesSeenBy(coach), 1u);

  struct Change {
    const char* what;
    std::vector<Json> calls;
  };
  const auto emptyAccessGroup = [](const std::string& name) {
    return Json{{"action", "create-group"}, {"kind", "access"}, {"name", name}, {"description", nullptr},
                {"accessStart", nullptr}, {"accessEnd", nullptr}, {"traderUserIds", Json::array()},
                {"mentorUserIds", Json::array()}};
  };
  const auto secondCohort = [&](const std::string& name) {
    return Json{{"action", "create-group"}, {"kind", "mentorship"}, {"name", name}, {"description", nullptr},
                {"accessStart", nullptr}, {"accessEnd", nullptr}, {"traderUserIds", {trader.userId}},
                {"mentorUserIds", {coach.userId}}};
  };
  const Change changes[] = {
      {"a new, empty access group", {emptyAccessGroup("Watch")}},
      {"the coach out of the group's mentors and back",
       {{{"action", "update-group"}, {"groupId", group}, {"mentorUserIds", Json::array()}},
        {{"action", "update-group"}, {"groupId", group}, {"mentorUserIds", {coach.userId}}}}},
      {"the group disabled and enabled",
       {{{"action", "set-group-disabled"}, {"groupId", group}, {"disabled", true}},
        {{"action", "set-group-disabled"}, {"groupId", group}, {"disabled", false}}}},
      {"the coach assigned as the trader's mentor",
       {{{"action", "assign-mentor"}, {"userId", trader.userId}, {"mentorUserId", coach.userId}}}},
      {"the trader's access ended and extended",
       {{{"action", "end-access-now"}, {"userId", trader.userId}},
        {{"action", "extend-access"}, {"userId", trader.userId}, {"until", "2999-01-01T00:00:00Z"}}}},
  };
  const auto activeLinks = [&] {
    std::vector<std::string> active;
    for (const std::string& row : linksSeenBy(coach)) {
      if (row.size() > 7 && row.compare(row.size() - 7, 7, " active") == 0) active.push_back(row);
    }
    return active;
  };
  // Whoever of the two ends it: the trader first, then the coach on the link taken up again.
  for (const CloudSession* ender : {&trader, &coach}) {
    const std::string who = ender == &trader ? "trader" : "coach";
    SCOPED_TRACE("ended by the " + who);
    const std::string current = linkIdOf(coach, code + "&status=eq.active");
    ASSERT_FALSE(current.empty());
    const size_t othersActive = activeLinks().size() - 1;
    ASSERT_EQ(mentorInvite(*ender, {{"action", "disconnect"}, {"relationshipId", current}}).status, 200);
    EXPECT_EQ(pullAsMentor(coach, current).status, 403);
    for (const Change& change : changes) {
      SCOPED_TRACE(change.what);
      for (const Json& call : change.calls) teamAct(owner, call);
      if (consentOf(owner, trader) == "pending") {
        ASSERT_EQ(respond(trader, team, true).status, 200);
      }
      EXPECT_EQ(pullAsMentor(coach, current).status, 403);
      EXPECT_EQ(tradesSeenBy(coach), 0u);
      EXPECT_LE(activeLinks().size(), othersActive);
    }
    // A new mentorship group with both of them makes no new link either, nor does the
    // trader's way back into the first one.
    teamAct(owner, secondCohort("Cohort after the " + who));
    EXPECT_LE(activeLinks().size(), othersActive);
    teamAct(owner, {{"action", "move-to-group"}, {"userId", trader.userId}, {"groupId", group}});
    EXPECT_LE(activeLinks().size(), othersActive);

    // Both accept again: the coach asks, nothing opens until the trader accepts.
    const HttpReply asked = mentorInvite(coach, {{"action", "reconnect"}, {"relationshipId", current}});
    ASSERT_EQ(asked.status, 200) << asked.body.toStdString();
    const std::string again = asked.json()["relationshipId"];
    teamAct(owner, emptyAccessGroup("Before the " + who + "'s answer"));
    EXPECT_EQ(pullAsMentor(coach, again).status, 403);
    const HttpReply accepted = mentorInvite(trader, {{"action", "accept-mentor-reconnect"}, {"relationshipId", again}});
    ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
    EXPECT_EQ(pullAsMentor(coach, again).status, 200);
    // The team's link again: it follows the roster.
    teamAct(owner, {{"action", "set-group-disabled"}, {"groupId", group}, {"disabled", true}});
    EXPECT_EQ(pullAsMentor(coach, again).status, 403);
    teamAct(owner, {{"action", "set-group-disabled"}, {"groupId", group}, {"disabled", false}});
    EXPECT_EQ(pullAsMentor(coach, again).status, 200);
  }
  expectOutsiderReadsNothing();
}

// "End access now" and then more time: the member is asked again and nothing is read until
// the member accepts.
TEST_F(Teams, AccessOpenedAgainAfterItEndedWaitsForTheMembersAnswer) {
  add(trader, "trader");
  teamAct(owner, {{"action", "create-group"}, {"kind", "access"}, {"name", "Watch"}, {"description", nullptr},
                {"accessStart", nullptr}, {"accessEnd", nullptr}, {"traderUserIds", {trader.userId}},
                {"mentorUserIds", Json::array()}});
  ASSERT_EQ(respond(trader, team, true).status, 200);
  ASSERT_EQ(oversightStatus(owner, team, trader), 200);
  teamAct(owner, {{"action", "end-access-now"}, {"userId", trader.userId}});
  teamAct(owner, {{"action", "extend-access"}, {"userId", trader.userId}, {"until", "2999-01-01T00:00:00Z"}});
  EXPECT_EQ(oversightStatus(owner, team, trader), 403);
  EXPECT_TRUE(summarised(owner, team).empty());
  EXPECT_EQ(consentOf(owner, trader), "pending");
  EXPECT_EQ(invitations(trader), std::vector<std::string>{team});
  ASSERT_EQ(respond(trader, team, true).status, 200);
  EXPECT_EQ(oversightStatus(owner, team, trader), 200);
  EXPECT_EQ(summarised(owner, team), std::set<std::string>{trader.userId});

  // Declined: still nothing, also after another extension of an access that has not ended.
  teamAct(owner, {{"action", "end-access-now"}, {"userId", trader.userId}});
  teamAct(owner, {{"action", "extend-access"}, {"userId", trader.userId}, {"until", "2999-01-01T00:00:00Z"}});
  ASSERT_EQ(respond(trader, team, false).status, 200);
  teamAct(owner, {{"action", "extend-access"}, {"userId", trader.userId}, {"until", "2999-06-01T00:00:00Z"}});
  EXPECT_EQ(oversightStatus(owner, team, trader), 403);
  expectOutsiderReadsNothing();
}

// What an auth call answers, for the provisioning test.
HttpReply authCall(const QByteArray& method, const QString& path, const Json& body,
                   std::optional<std::string> bearer = std::nullopt) {
  HttpCall call;
  call.method = method;
  call.path = path;
  if (!body.is_null()) call.body = QByteArray::fromStdString(body.dump());
  call.headers = {{"Content-Type", "application/json"}};
  call.bearer = std::move(bearer);
  return cloud().call(call);
}

// The fragment of the app address a mailed link sends the browser to.
std::map<std::string, std::string> followMailLink(const std::string& link) {
  const QUrl url(QString::fromStdString(link));
  HttpCall follow;
  follow.path = url.path() + "?" + url.query(QUrl::FullyEncoded);
  const HttpReply answer = cloud().call(follow);
  EXPECT_EQ(answer.status, 303) << answer.body.toStdString();
  const QUrl back(QString::fromUtf8(answer.header("location").value_or("")));
  std::map<std::string, std::string> fragment;
  for (const auto& [key, value] : QUrlQuery(back.fragment()).queryItems(QUrl::FullyDecoded))
    fragment[key.toStdString()] = value.toStdString();
  fragment["@address"] = back.toString(QUrl::RemoveFragment).toStdString();
  return fragment;
}

TEST_F(Teams, AProvisionedAddressGetsItsMailSetsAPasswordOnceAndSignsInAsAMentor) {
  const std::string address = "new.coach@example.com";
  const Json added =
      teamAct(owner, {{"action", "add-by-email"}, {"email", "  New.Coach@Example.com "}, {"name", "Nia"}, {"role", "mentor"}});
  EXPECT_EQ(added["outcome"], "provisioned");
  EXPECT_FALSE(added.contains("setPasswordMailFor")) << "the server takes its own note out";
  const std::string userId = added["userId"];
  const auto mails = cloud().sql("select kind || ' ' || coalesce(link, '') from auth.mail_outbox where email = '" +
                                 address + "' order by id");
  ASSERT_EQ(mails.size(), 1u);
  ASSERT_EQ(mails[0].rfind("invite ", 0), 0u) << mails[0];
  ASSERT_NE(mails[0].find("/auth/v1/verify?token="), std::string::npos) << mails[0];
  const std::string link = mails[0].substr(7);

  // Nobody signs in without the mailbox: the account has no password.
  EXPECT_EQ(authCall("POST", "/auth/v1/token?grant_type=password", {{"email", address}, {"password", "anything-1"}})
                .status,
            400);
  // A sign-up of the address resumes the same account through a new mail, not a second one.
  const HttpReply signUp = authCall("POST", "/auth/v1/signup", {{"email", address}, {"password", "chosen-by-someone"}});
  ASSERT_EQ(signUp.status, 200) << signUp.body.toStdString();
  EXPECT_FALSE(signUp.json().contains("access_token"));
  EXPECT_EQ(cloud().sql("select count(*) from auth.users where lower(email) = '" + address + "'").at(0), "1");
  EXPECT_EQ(cloud().sql("select count(*) from auth.mail_outbox where kind = 'invite' and email = '" + address + "'").at(0),
            "2");
  EXPECT_EQ(authCall("POST", "/auth/v1/token?grant_type=password",
                     {{"email", address}, {"password", "chosen-by-someone"}})
                .status,
            400)
      << "the password typed at sign-up is not kept";

  // The first mail was replaced by the second; the second's link signs in once.
  EXPECT_EQ(followMailLink(link).count("error_code"), 1u);
  const std::string latest = cloud().sql("select link from auth.mail_outbox where kind = 'invite' and email = '" +
                                         address + "' order by id desc limit 1").at(0);
  auto back = followMailLink(latest);
  EXPECT_EQ(back["@address"], "io.supabase.vornplix://login-callback");
  EXPECT_EQ(back["type"], "invite");
  ASSERT_FALSE(back["access_token"].empty());
  const HttpReply user = authCall("GET", "/auth/v1/user", nullptr, back["access_token"]);
  ASSERT_EQ(user.status, 200);
  EXPECT_EQ(user.json()["id"], userId);
  EXPECT_EQ(user.json()["app_metadata"].value("password_change_required", false), true);
  EXPECT_EQ(followMailLink(latest)["error_code"], "otp_expired") << "a link works once";

  const HttpReply set = authCall("PUT", "/auth/v1/user", {{"password", "my-own-pass-1"}}, back["access_token"]);
  ASSERT_EQ(set.status, 200) << set.body.toStdString();
  EXPECT_FALSE(set.json()["app_metadata"].contains("password_change_required"));
  const HttpReply in = authCall("POST", "/auth/v1/token?grant_type=password",
                                {{"email", "NEW.COACH@example.com"}, {"password", "my-own-pass-1"}});
  ASSERT_EQ(in.status, 200) << in.body.toStdString();
  EXPECT_EQ(cloud().sql("select role from public.profiles where id = '" + userId + "'").at(0), "mentor");
  expectOutsiderReadsNothing();
}

TEST_F(Teams, AnExistingAccountGetsNoMailAndItsRoleOnlyOnceItAccepts) {
  add(trader, "mentor");
  EXPECT_EQ(cloud().sql("select count(*) from auth.mail_outbox where email = '" + trader.email + "'").at(0), "0");
  EXPECT_EQ(cloud().sql("select role from public.profiles where id = '" + trader.userId + "'").at(0), "trader");
  ASSERT_EQ(respond(trader, team, true).status, 200);
  EXPECT_EQ(cloud().sql("select role from public.profiles where id = '" + trader.userId + "'").at(0), "mentor");
  // Its own password still signs in, and nothing asks it to set another.
  const HttpReply in = authCall("POST", "/auth/v1/token?grant_type=password",
                                {{"email", trader.email}, {"password", trader.password}});
  ASSERT_EQ(in.status, 200);
  EXPECT_FALSE(in.json()["user"]["app_metadata"].contains("password_change_required"));

  // Listed as a mentor of a mentorship group, an accepted trader becomes a mentor too.
  const CloudSession listed = cloud().makeUser();
  add(listed, "trader");
  ASSERT_EQ(respond(listed, team, true).status, 200);
  EXPECT_EQ(cloud().sql("select role from public.profiles where id = '" + listed.userId + "'").at(0), "trader");
  teamAct(owner, {{"action", "create-group"}, {"kind", "mentorship"}, {"name", "Cohort"}, {"description", nullptr},
                {"accessStart", nullptr}, {"accessEnd", nullptr}, {"traderUserIds", Json::array()},
                {"mentorUserIds", {listed.userId}}});
  EXPECT_EQ(cloud().sql("select role from public.profiles where id = '" + listed.userId + "'").at(0), "mentor");
}

// Two owners whose teams share people change them at the same moments, several calls at
// once as the app fires them. Every call must succeed and do what it would have done alone.
class TwoTeamsAtOnce : public Teams {
 protected:
  void SetUp() override {
    Teams::SetUp();
    other = cloud().makeUser();
    otherTeam = cloud().makeTeam(other.userId, "Other desk");
  }
  HttpCall adminCall(const CloudSession& as, const Json& body) const {
    return restCall(as, "POST", "/functions/v1/team-admin", body);
  }
  static Json addByEmail(const std::string& email, const char* role) {
    return {{"action", "add-by-email"}, {"email", email}, {"name", nullptr}, {"role", role}};
  }
  // Sends the calls together; false (with the failures reported) unless every one answered 200.
  bool allSucceed(const std::vector<HttpCall>& calls) {
    bool ok = true;
    const std::vector<HttpReply> replies = cloud().callTogether(calls);
    for (size_t i = 0; i < replies.size(); ++i) {
      if (replies[i].status == 200) continue;
      ok = false;
      ADD_FAILURE() << calls[i].body.toStdString() << " answered " << replies[i].status << " "
                    << replies[i].body.toStdString();
    }
    return ok;
  }
  CloudSession other;
  std::string otherTeam;
};

TEST_F(TwoTeamsAtOnce, RolesOfSharedMentorsAreGrantedByBothTeamsAtOnce) {
  // The same mentors joined the two teams in opposite orders.
  std::vector<CloudSession> mentors;
  for (int i = 0; i < 12; ++i) mentors.push_back(cloud().makeUser());
  for (const CloudSession& m : mentors) {
    teamAct(owner, addByEmail(m.email, "mentor"));
    ASSERT_EQ(respond(m, team, true).status, 200);
  }
  for (auto m = mentors.rbegin(); m != mentors.rend(); ++m) {
    teamAct(other, addByEmail(m->email, "mentor"));
    ASSERT_EQ(respond(*m, otherTeam, true).status, 200);
  }
  std::string ids;
  for (const CloudSession& m : mentors) ids += (ids.empty() ? "'" : ", '") + m.userId + "'";

  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The operator takes the role back: each team's next change gives it again.
    cloud().sql("update public.profiles set role = 'trader' where id in (" + ids + ")");
    std::vector<HttpCall> calls;
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(round) + "-" + std::to_string(i);
      calls.push_back(adminCall(owner, addByEmail("desk-" + n + "@example.com", "mentor")));
      calls.push_back(adminCall(other, addByEmail("other-" + n + "@example.com", "mentor")));
    }
    if (!allSucceed(calls)) break;
    ASSERT_EQ(cloud().sql("select count(*) from public.profiles where role = 'mentor' and id in (" + ids + ")").at(0),
              std::to_string(mentors.size()));
  }
}

TEST_F(TwoTeamsAtOnce, BothTeamsAddTheSameNewAddressAtOnce) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string address = "shared-" + std::to_string(round) + "@example.com";
    if (!allSucceed({adminCall(owner, addByEmail(address, "trader")), adminCall(other, addByEmail(address, "mentor"))}))
      break;
    // One account, in both teams, and one set-password mail: from the team that made it.
    EXPECT_EQ(cloud().sql("select count(*) from auth.users where email = '" + address + "'").at(0), "1");
    EXPECT_EQ(cloud().sql("select string_agg(m.role, ',' order by m.role) from public.team_members m"
                          " join auth.users u on u.id = m.user_id where u.email = '" + address + "'").at(0),
              "mentor,trader");
    EXPECT_EQ(cloud().sql("select count(*) from auth.mail_outbox where email = '" + address + "'").at(0), "1");
  }
}

// Another transaction holds the profile the call needs and then waits for the team the call
// holds: PostgreSQL rolls the call back as the deadlock's victim. The server runs it again
// once the way is clear, and the caller only sees it succeed.
TEST_F(Teams, ACallRolledBackByADeadlockRunsAgainAndSucceeds) {
  add(coach, "mentor");
  ASSERT_EQ(respond(coach, team, true).status, 200);
  cloud().sql("update public.profiles set role = 'trader' where id = '" + coach.userId + "'");

  vp::cloud::PgConnection other(cloud().superuserConninfo());
  // This side waits longer before it looks for a deadlock, so the call is the one that finds it.
  other.execScript("SET deadlock_timeout = '20s'; BEGIN");
  other.exec("update public.profiles set updated_at = now() where id = $1::uuid", {coach.userId});
  const std::vector<HttpReply> replies = cloud().callTogether(
      {restCall(owner, "POST", "/functions/v1/team-admin",
                {{"action", "extend-access"}, {"userId", coach.userId}, {"until", "2999-01-01T00:00:00Z"}})},
      [&] {
        cloud().waitUntil([] {
          return cloud().sql("select count(*) from pg_catalog.pg_locks where not granted").at(0) != "0";
        });
        other.exec("select 1 from public.teams where id = $1::uuid for update", {team});
        other.exec("COMMIT");
      });
  ASSERT_EQ(replies[0].status, 200) << replies[0].body.toStdString();
  EXPECT_EQ(replies[0].json(), (Json{{"success", true}}));
  EXPECT_EQ(cloud().sql("select role from public.profiles where id = '" + coach.userId + "'").at(0), "mentor");
  EXPECT_EQ(cloud().sql("select access_until > now() + interval '100 years' from public.team_members"
                        " where user_id = '" + coach.userId + "'").at(0),
            "t");
}

}  // namespace
}  // namespace vp::test::sync
