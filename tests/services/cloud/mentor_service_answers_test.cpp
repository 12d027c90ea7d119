// The mentor service over answers the real server never gives: what it sends as typed,
// how each kind of bad answer fails with nothing written here, and which refusals of a
// disconnect or delete count as "already gone".
#include <QTest>

#include <gtest/gtest.h>

#include <random>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "domain/utils/log.h"
#include "held_http_server.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/session_storage.h"
#include "services/mentor_service.h"
#include "support/exception_text.h"
#include "services/platform/credential_store.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;
using AJson = MentorService::Json;

// The user id in this answer is the one that relationship() writes as the mentee and that a newly
// made code carries as its mentor.
const char* const kAnswersSession =
    R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":"me","email":"me@example.com"}})";
// Every action of the mentor function goes to this one path and is told apart by its body.
// Counting requests with this line therefore counts calls of any action.
const std::string kMentorInviteLine = "POST /functions/v1/mentor-invite";

// Drives the real service and client against a local server that holds each request until the test
// answers it. A test starts a call, answers it with answerNext() and then waits for the callback,
// so it can choose any status and body.
class MentorServiceAnswersTest : public ::testing::Test {
 protected:
  HeldHttpServer server;
  fs::path root;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<MentorService> svc;
  std::vector<std::string> debugLines;

  void SetUp() override {
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    root = fs::temp_directory_path() / ("vp_mentor_answers_" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    db = std::make_shared<db::AppDatabase>([r = root] { return r; });
    // Token requests are answered at once with this session. That serves the sign-in here and also
    // the refresh in the test of the expired session, which no test has to answer by hand.
    server.automatic["POST /auth/v1/token"] = {200, kAnswersSession};
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = std::make_shared<backend::CloudClient>(
        backend::CloudClient::Options{server.baseUrl().toStdString(), "test-key", storage, false});
    bool done = false;
    client->signInWithPassword("me@example.com", "pw", [&](const backend::AuthResponse&) { done = true; });
    waitFor([&] { return done; });
    ASSERT_TRUE(client->currentSession());
    svc = std::make_shared<MentorService>(db, client, nullptr, nullptr);
  }
  // The service was given the database too, so both are released before the folder with its files
  // is removed. The log sink goes first because it captures this fixture.
  void TearDown() override {
    setDebugLogSinkForTesting({});
    svc.reset();
    db.reset();
    fs::remove_all(root);
  }

  // Waits for up to about ten seconds, 2000 rounds of 5 ms. qWait runs the event loop, without
  // which neither the server nor the client would get any further. A failed ASSERT leaves this
  // function, not the test that called it.
  static void waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) QTest::qWait(5);
    ASSERT_TRUE(condition());
  }
  // The request may not have arrived yet when this is called, so it is waited for first. This
  // returns once the answer is given, which is before the service's callback has run.
  void answerNext(const std::string& line, int status, const std::string& body) {
    waitFor([&] { return !server.waiting(line).empty(); });
    server.answer(server.waiting(line).front(), status, body);
  }
  // The list also holds requests that have been answered already, so the search runs from the end
  // to find the latest. The result is empty if the line was never requested.
  std::string lastBody(const std::string& line) const {
    for (auto it = server.requests.rbegin(); it != server.requests.rend(); ++it)
      if (it->line == line) return it->body;
    return {};
  }
  // The shared sheet is there to show whether a removal took the dependent rows along with the
  // relationship.
  void relationship(const std::string& id, const std::string& mentor = "m1", const std::string& status = "active") {
    db->connection().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, "
                         "created_at, updated_at) VALUES (?, ?, 'me', 'X', ?, 1, 1)",
                         id, mentor, status);
    db->connection().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
                         "VALUES (?, ?, 'sheet', 1, 0)",
                         "sh-" + id, id);
  }
  int64_t count(const std::string& sql) { return db->connection().queryInt(sql).value_or(-1); }
};

TEST_F(MentorServiceAnswersTest, TheCodeGoesAsTypedAndEveryBadAnswerLeavesNothingHere) {
  // OLD is with the same mentor, m1, as the invite accepted below. Accepting must replace it, and
  // its shared sheet must go with it.
  relationship("OLD");
  std::pair<AJson, std::string> out;
  bool finished = false;
  svc->acceptInvite("abc123", std::string("m1"), [&](const AJson& r, std::exception_ptr e) {
    out = {r, exceptionText(e)};
    finished = true;
  });
  answerNext(kMentorInviteLine, 200, R"({"relationshipId":"R1","mentorId":"m1","menteeId":"me","status":"active"})");
  waitFor([&] { return finished; });
  EXPECT_EQ(out.second, "");
  EXPECT_EQ(AJson::parse(lastBody(kMentorInviteLine)),
            AJson::parse(R"({"action":"accept-invite","code":"abc123","hideDollars":false})"));
  // The request carried the code as typed, abc123, while the local row holds it in capitals.
  EXPECT_EQ(db->mentoringDao().getRelationshipRaw("R1")->inviteCode, "ABC123");
  EXPECT_FALSE(db->mentoringDao().getRelationshipRaw("OLD"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM shared_trade_sheets"), 0);

  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string error;  // a part of the message
  } cases[] = {
      {"a list, not an object", 200, "[]", "not an object"},
      {"the id missing", 200, R"({"mentorId":"m1"})", "relationshipId"},
      {"the id a number", 200, R"({"relationshipId":5})", "relationshipId"},
      {"an error key", 200, R"({"error":"Invalid invite code"})", "Invalid invite code"},
      {"a status with an error object", 400, R"({"error":"Invalid invite code"})", "Invalid invite code"},
      {"an HTML page", 500, "<html><body>Bad gateway</body></html>", "Bad gateway"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // R1 from the first part is still there, so the count is compared with its value before the
    // call and not with 0.
    const auto before = count("SELECT COUNT(*) FROM mentor_relationships");
    finished = false;
    svc->acceptInvite("code", std::string("m2"), [&](const AJson& r, std::exception_ptr e) {
      out = {r, exceptionText(e)};
      finished = true;
    });
    answerNext(kMentorInviteLine, c.status, c.body);
    waitFor([&] { return finished; });
    EXPECT_NE(out.second.find(c.error), std::string::npos) << out.second;
    EXPECT_EQ(count("SELECT COUNT(*) FROM mentor_relationships"), before);
  }

  // A status error keeps its status.
  finished = false;
  int status = -1;
  svc->disconnect("R1", [&](std::exception_ptr e) {
    try {
      if (e) std::rethrow_exception(e);
    } catch (const MentorFunctionError& f) {
      // The status stays -1 if the error is of another type or there is none, so 403 here also
      // proves which type was thrown.
      status = f.status();
    } catch (...) {
    }
    finished = true;
  });
  answerNext(kMentorInviteLine, 403, R"({"error":"Only the mentor can do this"})");
  waitFor([&] { return finished; });
  EXPECT_EQ(status, 403);
  EXPECT_TRUE(db->mentoringDao().getRelationshipRaw("R1"));

  // A connection dropped mid-call: an error, nothing written.
  finished = false;
  svc->acceptInvite("code", std::string("m3"), [&](const AJson& r, std::exception_ptr e) {
    out = {r, exceptionText(e)};
    finished = true;
  });
  waitFor([&] { return !server.waiting(kMentorInviteLine).empty(); });
  // No answer is sent, and the callback must come with an error all the same. The server is of no
  // use after this, so nothing that needs it may follow in this test.
  server.die();
  waitFor([&] { return finished; });
  EXPECT_NE(out.second, "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM mentor_relationships WHERE mentor_id = 'm3'"), 0);
}

TEST_F(MentorServiceAnswersTest, WhichRefusalsOfADisconnectOrDeleteCountAsAlreadyGone) {
  // succeeds covers both a plain success and a refusal that counts as already gone. The text
  // decides, not the status alone: "already disconnected" is accepted in any case, even under
  // status 200, while "not found" counts for a delete but not for a disconnect.
  struct Case {
    const char* name;
    bool deleting;
    int status;
    std::string body;
    bool succeeds;
  } cases[] = {
      {"disconnect: 409 already disconnected, any case", false, 409, R"({"error":"Relationship Already Disconnected"})",
       true},
      {"disconnect: 409 with a plain text", false, 409, "already disconnected", true},
      {"disconnect: 404 fails", false, 404, R"({"error":"Relationship not found"})", false},
      {"disconnect: 409 of another kind fails", false, 409, R"({"error":"Relationship is pending"})", false},
      {"disconnect: an error key saying so", false, 200, R"({"error":"ALREADY disconnected"})", true},
      {"disconnect: another error key fails", false, 200, R"({"error":"nope"})", false},
      {"disconnect: a null error key fails", false, 200, R"({"error":null})", false},
      {"disconnect: success", false, 200, R"({"success":true})", true},
      {"disconnect: an HTML 500 fails", false, 500, "<html>oops</html>", false},
      {"delete: an error key not found", true, 200, R"({"error":"Relationship Not Found"})", true},
      {"delete: 404 not found", true, 404, R"({"error":"Relationship not found"})", true},
      {"delete: 409 already disconnected", true, 409, R"({"error":"already disconnected"})", true},
      {"delete: 403 fails", true, 403, R"({"error":"Only the mentor can do this"})", false},
      {"delete: 404 of another text fails", true, 404, R"({"error":"gone fishing"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from exactly one relationship with one shared sheet, whatever the case
    // before it removed or left.
    db->connection().run("DELETE FROM shared_trade_sheets");
    db->connection().run("DELETE FROM mentor_relationships");
    relationship("R");
    bool finished = false;
    std::string error;
    auto done = [&](std::exception_ptr e) {
      error = exceptionText(e);
      finished = true;
    };
    if (c.deleting)
      svc->deleteRelationship("R", done);
    else
      svc->disconnect("R", done);
    answerNext(kMentorInviteLine, c.status, c.body);
    waitFor([&] { return finished; });
    EXPECT_EQ(error.empty(), c.succeeds) << error;
    // The local rows follow the outcome: they go when the call succeeds, also when the server said
    // that there was nothing left to do, and they stay on a failure.
    EXPECT_EQ(db->mentoringDao().getRelationshipRaw("R").has_value(), !c.succeeds);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shared_trade_sheets"), c.succeeds ? 0 : 1);
  }
}

TEST_F(MentorServiceAnswersTest, CodeAnswersAreReadStrictlyAndThePullAlwaysSendsTheEpoch) {
  // The code must be present, the label null or a text, and the limit null or a whole number. A 5
  // in quotes or 2.5 is refused and not converted, and then no row is stored.
  struct Case {
    const char* name;
    std::string body;
    bool stored;
  } cases[] = {
      {"nulls", R"({"id":"C1","code":"ABCD","label":null,"maxUses":null})", true},
      {"a label and a limit", R"({"id":"C2","code":"EFGH","label":"Desk","maxUses":5})", true},
      {"a limit as text", R"({"id":"C3","code":"IJKL","label":null,"maxUses":"5"})", false},
      {"a limit with a fraction", R"({"id":"C4","code":"MNOP","label":null,"maxUses":2.5})", false},
      {"a label as a number", R"({"id":"C5","code":"QRST","label":3,"maxUses":null})", false},
      {"no code", R"({"id":"C6","label":null,"maxUses":null})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool finished = false;
    std::string error;
    svc->createInviteCode([&](const AJson&, std::exception_ptr e) {
      error = exceptionText(e);
      finished = true;
    });
    answerNext(kMentorInviteLine, 200, c.body);
    waitFor([&] { return finished; });
    EXPECT_EQ(error.empty(), c.stored) << error;
    const std::string id = AJson::parse(c.body)["id"];
    const auto row = db->mentoringDao().getInviteCodeRaw(id);
    EXPECT_EQ(row.has_value(), c.stored);
    if (row) {
      EXPECT_EQ(row->usesCount, 0);
      EXPECT_EQ(row->mentorId, "me");
      EXPECT_TRUE(row->isActive);
    }
  }
  // A label and a limit that were not given are sent as explicit nulls, not left out. Parsed
  // values are compared, so the order of the keys does not matter.
  EXPECT_EQ(AJson::parse(lastBody(kMentorInviteLine)),
            AJson::parse(R"({"action":"create-code","label":null,"maxUses":null})"));

  const std::string pull = "POST /rest/v1/rpc/mentor_pull";
  bool finished = false;
  std::string error;
  svc->pullMenteeData("conn-1", [&](const AJson&, std::exception_ptr e) {
    error = exceptionText(e);
    finished = true;
  });
  answerNext(pull, 200, "[]");
  waitFor([&] { return finished; });
  EXPECT_EQ(AJson::parse(lastBody(pull)),
            AJson::parse(R"({"p_connection_id":"conn-1","p_last_pulled_at":"1970-01-01T00:00:00Z"})"));
  EXPECT_NE(error.find("not an object"), std::string::npos);
  bool logged = false;
  // rfind with position 0 can match at the very start alone, so this tests for the prefix; the
  // text of the error after it is left open.
  for (const auto& l : debugLines) logged |= l.rfind("MentorService.pullMenteeData error: ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(MentorServiceAnswersTest, AnActiveCloudCodeMakesNoNewOneAndANullUseCountIsZero) {
  bool finished = false;
  std::optional<db::InviteCode> got;
  svc->getOrCreateCode([&](std::optional<db::InviteCode> c, std::exception_ptr) {
    got = c;
    finished = true;
  });
  // The list already has an active code, so the service takes it over and the count below must
  // find no call that would create another.
  answerNext("GET /rest/v1/invite_codes", 200,
             R"([{"id":"C9","mentor_id":"me","code":"ZXCVBNMQ","label":null,"uses_count":null,"max_uses":null,)"
             R"("is_active":true,"created_at":"2026-01-01T00:00:00Z"}])");
  waitFor([&] { return finished; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, "C9");
  EXPECT_EQ(got->usesCount, 0);
  EXPECT_EQ(got->maxUses, std::nullopt);
  // This is 2026-01-01T00:00:00Z in seconds since the epoch, so the ISO text was converted to a
  // number.
  EXPECT_EQ(got->createdAt, 1767225600);
  size_t calls = 0;
  for (const auto& r : server.requests) calls += r.line == kMentorInviteLine;
  EXPECT_EQ(calls, 0u);
}

TEST_F(MentorServiceAnswersTest, AnExpiredSessionIsRefreshedOnceThenTheErrorArrives) {
  bool finished = false;
  std::string error;
  svc->getMentorInfo("abc", [&](const AJson&, std::exception_ptr e) {
    error = exceptionText(e);
    finished = true;
  });
  answerNext(kMentorInviteLine, 401, R"({"error":"JWT expired"})");
  // The first 401 leads to a refresh and one repeat of the call. The second is final and its
  // message reaches the caller: a count of 1 would mean no repeat, and 3 a repeat too many.
  answerNext(kMentorInviteLine, 401, R"({"error":"JWT expired"})");
  waitFor([&] { return finished; });
  EXPECT_EQ(error, "JWT expired");
  size_t calls = 0;
  for (const auto& r : server.requests) calls += r.line == kMentorInviteLine;
  EXPECT_EQ(calls, 2u);
}

TEST_F(MentorServiceAnswersTest, WithoutASessionEveryOperationSaysNotAuthenticated) {
  // A credential store of its own keeps the fixture's session out of this client, although both
  // use the same server.
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  auto signedOut = std::make_shared<backend::CloudClient>(
      backend::CloudClient::Options{server.baseUrl().toStdString(), "test-key", storage, false});
  auto none = std::make_shared<MentorService>(db, signedOut, nullptr, nullptr);
  std::string error;
  none->acceptInvite("abc", std::string("m1"), [&](const AJson&, std::exception_ptr e) { error = exceptionText(e); });
  // Checked without a wait: the callback has run before acceptInvite returns, since no request is
  // made. postComment reports the same condition by throwing.
  EXPECT_EQ(error, "Not authenticated");
  EXPECT_THROW(none->postComment("t1", "hi"), std::runtime_error);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_comments"), 0);
  size_t calls = 0;
  for (const auto& r : server.requests) calls += r.line == kMentorInviteLine;
  EXPECT_EQ(calls, 0u);
}

}  // namespace
}  // namespace vp::test
