/*
 * Checks over HTTP who may read and write rows of the profiles table and how often a display name
 * may change. Before each test the shared data is reset, two users are made, and each posts its
 * own row, so both start from the same known values. Requests go out through one helper, as either
 * user or as an anonymous caller, and the replies are held against a table of cases. The stored
 * row is also read by direct SQL, so a wrong write shows even when the reply looks right. Cases in
 * a table run in order on the same data.
 */
#include "support/cloud_fixture.h"

#include <string>

namespace {

using vp::test::CloudFixture;
using vp::test::CloudSession;
using vp::test::HttpCall;
using vp::test::HttpReply;

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud.resetData();
    a = cloud.makeUser();
    b = cloud.makeUser();
    for (const CloudSession* user : {&a, &b}) {
      const HttpReply created = call(user, "POST", "", R"({"id":")" + user->userId +
                                                           R"(","display_name":"first","timezone":"Europe/Berlin"})");
      // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test runs
      // without both rows in place.
      ASSERT_EQ(created.status, 201) << created.body.toStdString();
    }
  }

  // user null: the caller is anon.
  HttpReply call(const CloudSession* user, QByteArray method, const std::string& query,
                 const std::string& body = {}, QByteArray prefer = {}) {
    HttpCall request;
    request.method = std::move(method);
    request.path = QString::fromStdString("/rest/v1/profiles" + query);
    request.body = QByteArray::fromStdString(body);
    // Only requests with a body get a Content-Type; the GET and DELETE cases go out without one.
    if (!body.empty()) request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (!prefer.isEmpty()) request.headers.append(qMakePair(QByteArray("Prefer"), prefer));
    if (user) request.bearer = user->accessToken;
    return cloud.call(request);
  }

  // The stored row as the owner sees it behind the server.
  std::string stored(const CloudSession& user) {
    // A fresh row reads "first|Europe/Berlin|trader". concat_ws skips nulls, so a null column
    // shortens the text instead of leaving an empty slot.
    const auto rows = cloud.sql("SELECT concat_ws('|', display_name, timezone, role) FROM public.profiles WHERE id = '" +
                                user.userId + "'");
    return rows.empty() ? "<none>" : rows[0];
  }

  std::string code(const HttpReply& reply) {
    // With exceptions switched off, a body that is not JSON parses to a discarded value. That is
    // no object, so the code comes back empty and the caller's comparison fails instead of
    // throwing.
    const auto body = nlohmann::json::parse(reply.body.toStdString(), nullptr, false);
    return body.is_object() ? body.value("code", std::string()) : std::string();
  }

  CloudFixture& cloud = CloudFixture::instance();
  CloudSession a;
  CloudSession b;
};

TEST_F(Profiles, AUserReadsAndWritesOnlyTheOwnRow) {
  const HttpReply own = call(&a, "GET", "?select=*&id=eq." + a.userId);
  ASSERT_EQ(own.status, 200);
  const auto rows = own.json();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], a.userId);
  EXPECT_EQ(rows[0]["display_name"], "first");
  // SetUp sent neither role nor created_at, so both values were filled in on the server's side.
  EXPECT_EQ(rows[0]["role"], "trader");
  EXPECT_FALSE(rows[0]["created_at"].is_null());

  struct Case {
    const char* name;
    const CloudSession* caller;
    QByteArray method;
    std::string query;
    std::string body;
    QByteArray prefer;
    int status;
    std::string expected;  // the error code, or the body for a success
  };
  const std::string aId = a.userId;
  // Rows hidden from B are no error for GET, PATCH or DELETE: the request matches nothing and
  // answers 200 with "[]" when the rows are asked for. Writing a row under A's id is an error
  // instead, 42501. The same code comes with 403 for a signed-in caller and 401 for anon. The
  // patch without a filter really changes B's timezone, which the last check of this test relies
  // on.
  const Case cases[] = {
      {"B reads A's row", &b, "GET", "?select=*&id=eq." + aId, "", "", 200, "[]"},
      {"B reads everything", &b, "GET", "?select=id", "", "", 200, R"([{"id":")" + b.userId + R"("}])"},
      {"B patches A's row", &b, "PATCH", "?id=eq." + aId, R"({"display_name":"taken"})", "return=representation",
       200, "[]"},
      {"B patches every row", &b, "PATCH", "", R"({"timezone":"Asia/Tokyo"})", "", 204, ""},
      {"B upserts onto A's id", &b, "POST", "?on_conflict=id", R"({"id":")" + aId + R"(","display_name":"taken"})",
       "resolution=merge-duplicates", 403, "42501"},
      {"B inserts A's id", &b, "POST", "", R"({"id":")" + aId + R"(","display_name":"taken"})", "", 403, "42501"},
      {"B moves the own row onto A's id", &b, "PATCH", "?id=eq." + b.userId, R"({"id":")" + aId + R"("})", "", 403,
       "42501"},
      {"B deletes A's row", &b, "DELETE", "?id=eq." + aId, "", "return=representation", 200, "[]"},
      {"B deletes the own row", &b, "DELETE", "?id=eq." + b.userId, "", "return=representation", 200, "[]"},
      // anon holds no privilege on the table: refused as PostgreSQL refuses it.
      {"anon reads", nullptr, "GET", "?select=*", "", "", 401, "42501"},
      {"anon patches", nullptr, "PATCH", "?id=eq." + aId, R"({"display_name":"taken"})", "", 401, "42501"},
      {"anon upserts", nullptr, "POST", "?on_conflict=id", R"({"id":")" + aId + R"(","display_name":"taken"})",
       "resolution=merge-duplicates", 401, "42501"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = call(c.caller, c.method, c.query, c.body, c.prefer);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    if (c.status >= 400) {
      // For a refusal, expected holds the error code; for a success it holds the whole JSON body.
      // The 204 case leaves it empty, so only its status is compared.
      EXPECT_EQ(code(reply), c.expected);
    } else if (!c.expected.empty()) {
      EXPECT_EQ(reply.json(), nlohmann::ordered_json::parse(c.expected));
    }
    // Checked after each case rather than once at the end, so the trace names the request that
    // altered A's row.
    EXPECT_EQ(stored(a), "first|Europe/Berlin|trader");
  }
  // B's own "every row" patch reached B's row only; no delete policy keeps it.
  EXPECT_EQ(stored(b), "first|Asia/Tokyo|trader");
}

TEST_F(Profiles, DisplayNameChangesAtMostOnceADay) {
  const std::string id = a.userId;
  struct Step {
    const char* name;
    QByteArray method;
    std::string query;
    std::string body;
    int status;
    std::string name_after;
  };
  const std::string upsert = "?on_conflict=id";
  // Each step starts from what the one before left. The first change starts the 24 hours, "third"
  // is then refused, and sending "second" again passes because the name does not change. Setting
  // the change time to null is answered with 204, yet the next step shows that the limit still
  // holds.
  const Step steps[] = {
      {"the first change", "POST", upsert, R"({"id":")" + id + R"(","display_name":"second","updated_at":"2024-05-01T10:00:00Z"})",
       201, "second"},
      {"a second change the same day", "POST", upsert, R"({"id":")" + id + R"(","display_name":"third"})", 400, "second"},
      {"only updated_at", "POST", upsert, R"({"id":")" + id + R"(","updated_at":"2024-05-01T11:00:00Z"})", 201, "second"},
      {"the same name again", "PATCH", "?id=eq." + id, R"({"display_name":"second"})", 204, "second"},
      {"clearing the change time does not help", "PATCH", "?id=eq." + id, R"({"display_name_changed_at":null})", 204,
       "second"},
      {"so a change still fails", "PATCH", "?id=eq." + id, R"({"display_name":"third"})", 400, "second"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The row exists since SetUp, so a POST needs merge-duplicates to update it instead of
    // colliding with its id. For PATCH the empty string makes call() leave the Prefer header out.
    const HttpReply reply = call(&a, s.method, s.query, s.body, s.method == "POST" ? "resolution=merge-duplicates" : "");
    EXPECT_EQ(reply.status, s.status) << reply.body.toStdString();
    if (s.status == 400) {
      EXPECT_EQ(code(reply), "P0001");
      EXPECT_EQ(reply.json()["message"], "Display name can only be changed once every 24 hours");
    }
    EXPECT_EQ(cloud.sql("SELECT display_name FROM public.profiles WHERE id = '" + id + "'")[0], s.name_after);
  }
  // A day later the name may change again.
  cloud.sql("DO $$ BEGIN PERFORM set_config('session_replication_role', 'replica', true); "
            "UPDATE public.profiles SET display_name_changed_at = now() - interval '25 hours' WHERE id = '" + id +
            "'; END $$");
  const HttpReply later = call(&a, "PATCH", "?id=eq." + id, R"({"display_name":"third"})");
  EXPECT_EQ(later.status, 204) << later.body.toStdString();
  EXPECT_EQ(stored(a), "third|Europe/Berlin|trader");
  // B's name was never touched by A's changes, and B's own first change is free.
  EXPECT_EQ(call(&b, "PATCH", "?id=eq." + b.userId, R"({"display_name":"b2"})").status, 204);
  EXPECT_EQ(stored(b), "b2|Europe/Berlin|trader");
}

}  // namespace
