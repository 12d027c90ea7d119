/*
 * Calls SQL functions over HTTP through the /functions/v1/ routes and checks the role they run
 * under, the status and text of failures, and the removal of stored objects they ask for. The
 * fixture clears the data, recreates its SQL functions with chosen grants and makes one user
 * before each of its tests, and invoke() sends the calls. A separate test at the end checks which
 * routes answer without the API key. Both use the one shared CloudFixture, so a test must not
 * count on what another left behind.
 */
#include "support/cloud_fixture.h"
#include "server_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;
using vp::test::CloudFixture;
using vp::test::CloudSession;
using vp::test::HttpCall;
using vp::test::HttpReply;

class FunctionsApi : public ::testing::Test {
 protected:
  // The grants decide the refusals tested below. PostgreSQL lets everyone execute a new function,
  // so that right is revoked first; then authenticated gets back all but test_closed, and anon
  // gets test_echo alone. test_text takes text instead of jsonb, to be a function of the wrong
  // signature.
  void SetUp() override {
    cloud.resetData();
    // Functions a migration could have written; made afresh for each test.
    cloud.sql(R"SQL(
      create or replace function functions.test_echo(p_body jsonb) returns jsonb
        language sql as $$ select jsonb_build_object('body', p_body, 'uid', auth.uid(),
                                                     'role', current_user::text) $$;
      create or replace function functions.test_raise(p_body jsonb) returns jsonb
        language plpgsql as $$ begin raise exception 'Nothing to clean'; end $$;
      create or replace function functions.test_fail(p_body jsonb) returns jsonb
        language sql as $$ select jsonb_build_object('n', 1 / 0) $$;
      create or replace function functions.test_orphans(p_body jsonb) returns jsonb
        language sql as $$ select jsonb_build_object('removed', 1, 'objectKeysToRemove',
                                                     p_body -> 'keys') $$;
      create or replace function functions.test_closed(p_body jsonb) returns jsonb
        language sql as $$ select '{}'::jsonb $$;
      create or replace function functions.test_text(p_body text) returns jsonb
        language sql as $$ select '{}'::jsonb $$;
      revoke all on function functions.test_echo(jsonb), functions.test_raise(jsonb),
        functions.test_fail(jsonb), functions.test_orphans(jsonb), functions.test_closed(jsonb),
        functions.test_text(text) from public;
      grant execute on function functions.test_echo(jsonb), functions.test_raise(jsonb),
        functions.test_fail(jsonb), functions.test_orphans(jsonb), functions.test_text(text)
        to authenticated;
      grant execute on function functions.test_echo(jsonb) to anon;
    )SQL");
    // Made after resetData(), which would otherwise wipe the user.
    a = cloud.makeUser();
  }

  // The name goes into the path as it stands, hyphens included: "test-echo" reaches
  // functions.test_echo. Without a bearer the call runs as anon.
  HttpReply invoke(const QString& name, const QByteArray& body,
                   std::optional<std::string> bearer) {
    HttpCall call;
    call.method = "POST";
    call.path = QStringLiteral("/functions/v1/") + name;
    call.body = body;
    call.headers = {{"Content-Type", "application/json"}};
    call.bearer = std::move(bearer);
    return cloud.call(call);
  }

  CloudFixture& cloud = CloudFixture::instance();
  CloudSession a;
};

TEST_F(FunctionsApi, RunsTheSqlFunctionUnderTheCallersRoleAndClaims) {
  const HttpReply signedIn = invoke("test-echo", R"({"x": [1, "two"]})", a.accessToken);
  ASSERT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
  EXPECT_EQ(json::parse(signedIn.body.toStdString()),
            json({{"body", {{"x", {1, "two"}}}}, {"role", "authenticated"}, {"uid", a.userId}}));

  // An empty body is accepted and echoed as null, unlike the malformed bodies of the next test.
  const HttpReply anon = invoke("test-echo", "", std::nullopt);
  ASSERT_EQ(anon.status, 200) << anon.body.toStdString();
  EXPECT_EQ(json::parse(anon.body.toStdString()), json({{"body", nullptr}, {"role", "anon"}, {"uid", nullptr}}));
}

TEST_F(FunctionsApi, AnswersFailuresWithAnErrorAndItsStatus) {
  // Each row is one call and its expected answer. A plain raise exception carries P0001, so its
  // text reaches the caller with 400, while the division by zero in test_fail gives 500 and a
  // general text. A missing grant is 401 for anon but 403 for a signed-in user.
  const struct {
    const char* name;
    QString function;
    QByteArray body;
    bool signedIn;
    int status;
    std::string error;
  } cases[] = {
      {"unknown name", "no-such-function", "{}", true, 404, "Function not found"},
      {"name outside the functions' alphabet", "Test_Echo", "{}", true, 404, "Function not found"},
      {"a function of another signature", "test-text", "{}", true, 404, "Function not found"},
      {"raised with P0001", "test-raise", "{}", true, 400, "Nothing to clean"},
      {"any other failure", "test-fail", "{}", true, 500, "Internal error"},
      {"anon where only signed-in callers may", "test-raise", "{}", false, 401, "Not signed in"},
      {"granted to nobody", "test-closed", "{}", true, 403, "Not allowed"},
      {"an array body", "test-echo", "[1]", true, 400, "The body must be a JSON object"},
      {"a string body", "test-echo", "\"x\"", true, 400, "The body must be a JSON object"},
      {"a body that is not JSON", "test-echo", "{\"x\":", true, 400,
       "The body must be a JSON object"},
  };
  for (const auto& c : cases) {
    const HttpReply reply =
        invoke(c.function, c.body, c.signedIn ? std::optional(a.accessToken) : std::nullopt);
    EXPECT_EQ(reply.status, c.status) << c.name;
    // The whole body is compared, so an extra field, such as a database detail, would fail the
    // test.
    EXPECT_EQ(reply.json(), json({{"error", c.error}})) << c.name;
  }
}

TEST_F(FunctionsApi, RemovesTheCallersOrphanedObjectsOnly) {
  const CloudSession b = cloud.makeUser();
  const QString objects = cloud.serverConfig().dataDir + QStringLiteral("/objects/");
  // Writes a one-byte object straight into the server's data directory. A failed ASSERT leaves
  // this lambda only, not the test.
  const auto place = [&](const std::string& key) {
    const QString path = objects + QString::fromStdString(key);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  };
  const std::string own = "users/" + a.userId + "/trades/t1/i1.png";
  const std::string others = "users/" + b.userId + "/trades/t1/i1.png";
  place(own);
  place(others);

  // Four keys of which one may be acted on: the caller's own, another user's, one that starts with
  // the caller's prefix but climbs out through "..", and a number instead of a string.
  const json body = {{"keys", {own, others, "users/" + a.userId + "/../" + b.userId + "/x", 7}}};
  const HttpReply reply =
      invoke("test-orphans", QByteArray::fromStdString(body.dump()), a.accessToken);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  // The list of keys is an instruction to the server and is taken out of the reply; the remaining
  // field passes through.
  EXPECT_EQ(reply.json(), json({{"removed", 1}}));
  EXPECT_FALSE(QFile::exists(objects + QString::fromStdString(own)));
  EXPECT_TRUE(QFile::exists(objects + QString::fromStdString(others)));
}

}  // namespace

namespace {

// The same route can differ by method: GET on /auth/v1/verify goes without the key, POST does not.
TEST(KeylessRoutes, OnlySignedObjectUrlsAndBrowserOpenedAuthLinksGoWithoutTheKey) {
  CloudFixture& cloud = CloudFixture::instance();
  const struct {
    QByteArray method;
    QString path;
    bool keyless;
  } cases[] = {
      {"GET", QStringLiteral("/auth/v1/verify?type=signup&token=x"), true},
      {"GET", QStringLiteral("/auth/v1/authorize?provider=google"), true},
      {"GET", QStringLiteral("/storage/v1/object/users/x/y.png?expires=1&signature=x"), true},
      {"POST", QStringLiteral("/auth/v1/verify"), false},
      {"POST", QStringLiteral("/auth/v1/token?grant_type=password"), false},
      {"GET", QStringLiteral("/auth/v1/user"), false},
      {"POST", QStringLiteral("/functions/v1/storage-url"), false},
      {"GET", QStringLiteral("/rest/v1/profiles"), false},
  };
  for (const auto& c : cases) {
    HttpCall call;
    call.method = c.method;
    call.path = c.path;
    call.withApiKey = false;
    if (c.method == "POST") call.body = "{}";
    const HttpReply reply = cloud.call(call);
    // The tokens and signatures here are made up, so a keyless route may still refuse the call;
    // what counts is that the refusal is not the 401 for a missing key.
    if (c.keyless) {
      EXPECT_NE(reply.status, 401) << c.path.toStdString();
    } else {
      EXPECT_EQ(reply.status, 401) << c.path.toStdString();
    }
  }
}

}  // namespace
