// The team-admin client against a server that records what it received and answers as
// told: the bodies' keys and order, how answers become results, and the team state over
// answers that come late, out of order, malformed or never.
#include <QTest>

#include <gtest/gtest.h>

#include "domain/utils/log.h"
#include "held_http_server.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/session_storage.h"
#include "services/cloud/team_admin_service.h"
#include "services/platform/credential_store.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"

namespace vp::test {
namespace {

using backend::TeamAdminReply;
using backend::TeamAdminService;
using teams::Json;

// The answer the fixture gives to the sign-in. Team-admin requests are held instead, until a test
// answers them.
const char* const kOwnerSession =
    R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":"u1","email":"owner@example.com"}})";
// Method and path in one string, the form in which the server records a request. The helpers below
// compare the whole line, so a change in either part must be made here.
const std::string kFunction = "POST /functions/v1/team-admin";

// Signs a real client in against a local server and collects the debug lines. A test then starts a
// call, waits until its request is held, answers it by hand and waits for the effect.
class TeamAdminServiceTest : public ::testing::Test {
 protected:
  // Declared before the client, so it is destroyed after it: members go in reverse order of
  // declaration.
  HeldHttpServer server;
  std::shared_ptr<backend::CloudClient> client;
  // Filled by the sink that SetUp installs. Some tests wait on these lines, because a dropped or
  // unreadable answer changes nothing else they could observe.
  std::vector<std::string> debugLines;

  void SetUp() override {
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    // This route is answered without a test's help. Without it the sign-in below would wait for an
    // answer nobody gives.
    server.automatic["POST /auth/v1/token"] = {200, kOwnerSession};
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = std::make_shared<backend::CloudClient>(
        backend::CloudClient::Options{server.baseUrl().toStdString(), "test-key", storage, false});
    bool done = false;
    client->signInWithPassword("owner@example.com", "pw", [&](const backend::AuthResponse&) { done = true; });
    waitFor([&] { return done; });
    ASSERT_TRUE(client->currentSession());
  }
  // The sink holds a pointer to this fixture, so it is taken out before the fixture is destroyed.
  void TearDown() override { setDebugLogSinkForTesting({}); }

  // Polls up to 1000 times with 5 ms between, about five seconds. QTest::qWait runs the Qt event
  // loop meanwhile, so network events and queued callbacks get through; a plain sleep would hold
  // them up. The condition is evaluated again after the loop, so it must be repeatable. A timeout
  // is a fatal failure that returns from this helper, not from its caller.
  static void waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) QTest::qWait(5);
    ASSERT_TRUE(condition());
  }
  // The body of the newest request to the function, as the server received it.
  std::string lastBody() const {
    // Answered requests stay in the record, so a test can read the body after its call has
    // completed. Searching from the end skips the sign-in and older calls.
    for (auto it = server.requests.rbegin(); it != server.requests.rend(); ++it)
      if (it->line == kFunction) return it->body;
    return {};
  }
  size_t functionRequests() const {
    size_t n = 0;
    for (const auto& r : server.requests) n += r.line == kFunction;
    return n;
  }
  // Answers the request that has been held longest. The wait comes first because a call returns
  // before its request has reached the server.
  void answerNext(int status, const std::string& body) {
    waitFor([&] { return !server.waiting(kFunction).empty(); });
    server.answer(server.waiting(kFunction).front(), status, body);
  }
};

// Bodies are compared as text, so key order counts as well as content. For an update, a field that
// is not named is absent from the body, while one named with nullopt is sent as null: that is how
// "leave it" differs from "clear it".
TEST_F(TeamAdminServiceTest, BodiesCarryTheActionFirstAndOnlyWhatIsGiven) {
  TeamAdminService svc(client);
  using teams::TeamTime;
  // Microseconds must survive the round trip: .000123 comes back with six digits. The "extending"
  // case shows the other form, where 11:00 at +01:00 is sent as 10:00:00.000Z, in UTC with three
  // digits.
  const TeamTime start = *teams::parseTeamIso("2025-03-01T10:00:00.000123Z");
  const struct {
    const char* name;
    // Each case takes the callback as an argument, so one loop can drive methods with different
    // parameters.
    std::function<void(TeamAdminService::Done)> send;
    const char* body;
  } cases[] = {
      {"only the traders",
       [&](auto done) { svc.updateGroup("g1", {.traderUserIds = std::vector<std::string>{"t1", "t2"}}, done); },
       R"({"action":"update-group","groupId":"g1","traderUserIds":["t1","t2"]})"},
      {"clearing the end", [&](auto done) { svc.updateGroup("g1", {.accessEnd = std::nullopt}, done); },
       R"({"action":"update-group","groupId":"g1","accessEnd":null})"},
      {"clearing the description", [&](auto done) { svc.updateGroup("g1", {.description = std::nullopt}, done); },
       R"({"action":"update-group","groupId":"g1","description":null})"},
      {"every field of an update",
       [&](auto done) {
         svc.updateGroup("g1",
                         {.name = "N", .description = std::string("D"), .kind = "access", .traderUserIds = std::vector<std::string>{},
                          .mentorUserIds = std::vector<std::string>{"m"}, .accessStart = start, .accessEnd = start},
                         done);
       },
       R"({"action":"update-group","groupId":"g1","name":"N","description":"D","kind":"access","traderUserIds":[],"mentorUserIds":["m"],"accessStart":"2025-03-01T10:00:00.000123Z","accessEnd":"2025-03-01T10:00:00.000123Z"})"},
      {"a new group has all seven keys",
       [&](auto done) { svc.createGroup("G", std::nullopt, "mentorship", {"t"}, {}, start, std::nullopt, done); },
       R"({"action":"create-group","name":"G","description":null,"kind":"mentorship","traderUserIds":["t"],"mentorUserIds":[],"accessStart":"2025-03-01T10:00:00.000123Z","accessEnd":null})"},
      {"adding without a name", [&](auto done) { svc.addByEmail("a@example.com", std::nullopt, "trader", done); },
       R"({"action":"add-by-email","email":"a@example.com","role":"trader"})"},
      {"adding with a name, untrimmed", [&](auto done) { svc.addByEmail("a@example.com", " Ann ", "mentor", done); },
       R"({"action":"add-by-email","email":"a@example.com","name":" Ann ","role":"mentor"})"},
      {"deleting", [&](auto done) { svc.deleteGroup("g1", true, false, true, done); },
       R"({"action":"delete-group","groupId":"g1","removeMembers":true,"removeMentors":false,"removeTraders":true})"},
      {"moving out of every group", [&](auto done) { svc.moveToGroup("u", std::nullopt, done); },
       R"({"action":"move-to-group","userId":"u","groupId":null})"},
      {"no mentor", [&](auto done) { svc.assignMentor("u", std::nullopt, done); },
       R"({"action":"assign-mentor","userId":"u","mentorUserId":null})"},
      {"extending", [&](auto done) { svc.extendAccess("u", *teams::parseTeamIso("2025-03-01T11:00:00+01:00"), done); },
       R"({"action":"extend-access","userId":"u","until":"2025-03-01T10:00:00.000Z"})"},
      {"listing", [&](auto done) { svc.list(done); }, R"({"action":"list"})"},
  };
  // One call at a time: the next case starts after this one's callback, so the newest recorded
  // body belongs to the case being checked.
  for (const auto& c : cases) {
    bool done = false;
    c.send([&](const TeamAdminReply&) { done = true; });
    answerNext(200, "{}");
    waitFor([&] { return done; });
    EXPECT_EQ(lastBody(), c.body) << c.name;
  }
}

// A status of 200 does not settle success. An "error" key makes the answer an error even when its
// value is null, which becomes the text "null", and so does a body that is not an object. An empty
// body with 200 counts as an empty object.
TEST_F(TeamAdminServiceTest, AnswersBecomeDataOrAnError) {
  TeamAdminService svc(client);
  const struct {
    const char* name;
    int status;
    const char* body;
    const char* error;  // empty: success
    const char* data;
  } cases[] = {
      {"error set to null", 200, R"({"error":null,"members":[]})", "null", ""},
      {"an empty answer", 200, "", "", "{}"},
      {"an object", 200, R"({"members":[]})", "", R"({"members":[]})"},
      {"data that is not an object", 200, "[1]", "team-admin list answered array, not an object", ""},
      {"details as an object", 403, R"({"error":"You do not own a team"})", "You do not own a team", ""},
      {"details as an object without error", 400, R"({"message":"x"})", R"({"message":"x"})", ""},
      {"details as text", 500, "upstream broke", "upstream broke", ""},
      {"no details", 502, "", "team-admin failed", ""},
  };
  for (const auto& c : cases) {
    debugLines.clear();
    // Starts empty, so the wait can tell "no answer yet" from an answer that carries an error.
    std::optional<TeamAdminReply> reply;
    svc.list([&](const TeamAdminReply& r) { reply = r; });
    answerNext(c.status, c.body);
    waitFor([&] { return reply.has_value(); });
    if (*c.error) {
      EXPECT_EQ(reply->error, c.error) << c.name;
    } else {
      EXPECT_FALSE(reply->error) << c.name;
      EXPECT_EQ(reply->data.dump(), c.data) << c.name;
    }
    // The log follows the HTTP status, not the result: "[1]" with 200 gives an error but no line,
    // while 502 with an empty body gives one line ending in "team-admin failed".
    const bool failureStatus = c.status >= 300;
    EXPECT_EQ(debugLines.size(), failureStatus ? 1u : 0u) << c.name;
    // The size check above does not stop the test when it fails, so the index is guarded here.
    if (failureStatus && !debugLines.empty()) {
      EXPECT_EQ(debugLines[0], std::string("team-admin list FunctionError: ") + c.error) << c.name;
    }
  }
}

// ---- the team state over this server ----

class TeamStateOverHeldServerTest : public TeamAdminServiceTest {
 protected:
  // The container reads the client of the base fixture. As a member of the derived class it is
  // destroyed before that client and the server.
  std::unique_ptr<state::ProviderContainer> container;
  // The base part runs first: the override below needs the client that it creates and signs in.
  void SetUp() override {
    TeamAdminServiceTest::SetUp();
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{state::supabaseClientProvider.overrideWithValue(client)});
  }
  // The first call builds the notifier, which schedules a refresh. Each test therefore starts with
  // this call and answers that request before doing anything else.
  state::TeamNotifier& team() { return container->notifier(state::teamProvider); }
  static std::string roster(std::initializer_list<const char*> ids) {
    Json members = Json::array();
    for (const char* id : ids) members.push_back({{"user_id", id}, {"email", std::string(id) + "@example.com"}});
    return Json{{"members", members}, {"groups", Json::array()}}.dump();
  }
  std::vector<std::string> memberIds() {
    std::vector<std::string> out;
    for (const auto& m : container->read(state::teamProvider).members) out.push_back(m.userId);
    return out;
  }
};

TEST_F(TeamStateOverHeldServerTest, AnOlderRefreshAnswerArrivingLastIsDropped) {
  (void)team();  // the build schedules the first refresh
  // This is answer 1, so the two refreshes below are numbered 2 and 3.
  answerNext(200, roster({"first"}));
  waitFor([&] { return memberIds() == std::vector<std::string>{"first"}; });
  team().refresh();
  team().refresh();
  waitFor([&] { return server.waiting(kFunction).size() == 2; });
  // Taken before anything is answered, because an answered request leaves the waiting list. The
  // entries are in order of arrival: held[0] is refresh 2, held[1] is refresh 3.
  const auto held = server.waiting(kFunction);
  server.answer(held[1], 200, roster({"newer"}));
  // The newer answer must be applied before the older one is sent, or the test would not show a
  // late arrival.
  waitFor([&] { return memberIds() == std::vector<std::string>{"newer"}; });
  server.answer(held[0], 200, roster({"older"}));
  // A dropped answer leaves the members as they were, so its log line is the sign that it has been
  // handled.
  waitFor([&] { return !debugLines.empty(); });
  EXPECT_EQ(memberIds(), std::vector<std::string>{"newer"});
  EXPECT_EQ(debugLines.back(), "team _refresh answer 2 dropped: answer 3 is newer");
}

// The owner ends one member's access, then another's while the first change's refresh is
// out: that refresh's view, read before the second change reached the server, does not
// bring the second member back as active; the second change's own refresh settles both.
TEST_F(TeamStateOverHeldServerTest, ARefreshReadBeforeALaterChangeDoesNotUndoIt) {
  // An unknown id reads as suspended, a status no view here uses, so a member that vanished fails
  // the comparisons with expired.
  const auto status = [&](const std::string& id) {
    for (const auto& m : container->read(state::teamProvider).members)
      if (m.userId == id) return m.status;
    return teams::TeamMemberStatus::suspended;
  };
  // The arguments are the statuses of members "a" and "b", in that order.
  const auto view = [](const char* a, const char* b) {
    return Json{{"members", {{{"user_id", "a"}, {"status", a}}, {{"user_id", "b"}, {"status", b}}}},
                {"groups", Json::array()}}
        .dump();
  };
  (void)team();
  answerNext(200, view("active", "active"));
  waitFor([&] { return memberIds().size() == 2; });
  team().endAccessNow("a");
  answerNext(200, "{}");  // the change; its refresh goes out
  // The answered change has left the list, so the one request waiting is its refresh.
  waitFor([&] { return server.waiting(kFunction).size() == 1; });
  const size_t firstRefresh = server.waiting(kFunction).front();
  team().endAccessNow("b");
  EXPECT_EQ(status("b"), teams::TeamMemberStatus::expired) << "at once";
  waitFor([&] { return server.waiting(kFunction).size() == 2; });
  // The newest entry is the change to "b"; the refresh held since before it stands in front.
  const size_t secondChange = server.waiting(kFunction).back();

  server.answer(firstRefresh, 200, view("expired", "active"));
  // Ends on either outcome, the view applied to "b" or dropped with a log line, so a wrong result
  // shows in the checks below and not as a timeout.
  waitFor([&] {
    return status("b") != teams::TeamMemberStatus::expired ||
           std::any_of(debugLines.begin(), debugLines.end(), [](const std::string& l) { return l.find("dropped") != std::string::npos; });
  });
  EXPECT_EQ(status("a"), teams::TeamMemberStatus::expired);
  EXPECT_EQ(status("b"), teams::TeamMemberStatus::expired) << "the older view undid the newer change";

  // Once the second change is accepted, its own refresh goes out, and that view has both members
  // expired.
  server.answer(secondChange, 200, "{}");
  waitFor([&] { return server.waiting(kFunction).size() == 1; });
  answerNext(200, view("expired", "expired"));
  waitFor([&] { return status("b") == teams::TeamMemberStatus::expired; });
  EXPECT_EQ(status("a"), teams::TeamMemberStatus::expired);
  EXPECT_EQ(status("b"), teams::TeamMemberStatus::expired);
}

TEST_F(TeamStateOverHeldServerTest, UnreadableAnswersLeaveTheStateAsItWas) {
  (void)team();
  answerNext(200, roster({"a", "b"}));
  waitFor([&] { return memberIds().size() == 2; });
  // The first four are objects whose members cannot be read: not an array, a null id, a numeric
  // id, a numeric email. The last is no object at all, which the client already turns into an
  // error.
  const char* const answers[] = {R"({"members":{"user_id":"x"}})", R"({"members":[{"user_id":null}]})",
                                 R"({"members":[{"user_id":7}]})", R"({"members":[{"user_id":"x","email":3}]})",
                                 "[]"};
  for (const char* answer : answers) {
    // Cleared in each round, so the wait below sees the line of this answer and not that of the
    // previous one.
    debugLines.clear();
    team().refresh();
    answerNext(200, answer);
    waitFor([&] { return !debugLines.empty(); });
    EXPECT_EQ(memberIds(), (std::vector<std::string>{"a", "b"})) << answer;
    EXPECT_TRUE(debugLines.back().starts_with("team _refresh failed (keeping optimistic state): ")) << answer;
  }
}

TEST_F(TeamStateOverHeldServerTest, AServerThatDiesDuringAPushKeepsTheOptimisticState) {
  (void)team();
  answerNext(200, roster({"a"}));
  waitFor([&] { return memberIds().size() == 1; });
  // Capitals and the trailing blank are removed before the push, as the body below shows. The
  // service sends what it is given, so this happens in the team state.
  team().addByEmail("New@Example.com ", std::nullopt, teams::TeamRole::trader);
  waitFor([&] { return !server.waiting(kFunction).empty(); });
  EXPECT_EQ(lastBody(), R"({"action":"add-by-email","email":"new@example.com","role":"trader"})");
  // The push is still held here, so it fails, and so does the refresh meant to repair it. With no
  // server view to take over, the added member stays.
  server.die();
  waitFor([&] {
    return std::any_of(debugLines.begin(), debugLines.end(),
                       [](const std::string& l) { return l.starts_with("team _refresh failed"); });
  });
  // The failed change is logged first, then the failed refresh that follows from it.
  EXPECT_TRUE(debugLines.front().starts_with("team mutation failed, re-syncing: ")) << debugLines.front();
  // Fatal on purpose: the next line reads the second member.
  ASSERT_EQ(memberIds().size(), 2u);
  EXPECT_EQ(container->read(state::teamProvider).members[1].email, "new@example.com");
}

TEST_F(TeamStateOverHeldServerTest, ALocalGroupIdRefusedByTheServerIsRepairedByTheRefresh) {
  (void)team();
  answerNext(200, roster({"a"}));
  waitFor([&] { return memberIds().size() == 1; });
  // The group is returned at once with a local id starting with "g_", before the server has
  // answered.
  const auto group = team().createGroup("Desk", std::nullopt, teams::TeamGroupKind::mentorship, {"a"}, {},
                                        std::nullopt, std::nullopt);
  // Sent with the local id, as the server's own id is not known yet. That is why the server can
  // refuse this change although it accepted the group.
  team().setGroupDisabled(group.id, true);
  EXPECT_TRUE(group.id.starts_with("g_"));
  EXPECT_EQ(container->read(state::teamProvider).members[0].groupId, group.id);
  waitFor([&] { return server.waiting(kFunction).size() == 2; });
  const auto held = server.waiting(kFunction);
  server.answer(held[0], 200, "{}");
  server.answer(held[1], 404, R"({"error":"Group not found"})");
  // The accepted change and the refused one each cause a refresh.
  waitFor([&] { return server.waiting(kFunction).size() == 2; });  // the two refreshes
  // The server's view has its own id for the group and no mention of it being disabled.
  const std::string serverView =
      R"({"members":[{"user_id":"a","group_id":"0b9f3c4e-0000-4000-8000-000000000001","group_name":"Desk"}],
          "groups":[{"id":"0b9f3c4e-0000-4000-8000-000000000001","name":"Desk","trader_user_ids":["a"]}]})";
  // Both refreshes get the same view, so it does not matter which of them is applied last.
  for (size_t i : server.waiting(kFunction)) server.answer(i, 200, serverView);
  // The size is checked first, so groups[0] is not read from an empty list. The local group also
  // makes a size of one, hence the check that its id is no longer a local one.
  waitFor([&] { return container->read(state::teamProvider).groups.size() == 1 &&
                       !container->read(state::teamProvider).groups[0].id.starts_with("g_"); });
  // The refused change is undone: the state now follows the server's view.
  EXPECT_FALSE(container->read(state::teamProvider).groups[0].disabled);
  EXPECT_TRUE(std::find(debugLines.begin(), debugLines.end(), "team mutation failed, re-syncing: Group not found") !=
              debugLines.end());
}

}  // namespace
}  // namespace vp::test
