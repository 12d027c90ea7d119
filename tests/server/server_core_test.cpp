#include "support/cloud_fixture.h"

#include "jwt.h"

#include <QDateTime>
#include <QTcpSocket>

namespace {

using vp::test::CloudFixture;
using vp::test::HttpCall;
using vp::test::HttpReply;

constexpr const char* kMarker = "readable-only-with-a-good-key";

class ServerCore : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud.resetData();
    // A table anon may read, so that a refused token cannot hide behind anon's empty view.
    cloud.sql(
        "CREATE TABLE IF NOT EXISTS public.core_notes (id int PRIMARY KEY, body text);"
        "GRANT SELECT ON public.core_notes TO anon, authenticated;"
        "CREATE OR REPLACE FUNCTION public.core_sleep(seconds float8) RETURNS int "
        "LANGUAGE sql AS 'SELECT 1 FROM pg_sleep(seconds)';"
        "GRANT EXECUTE ON FUNCTION public.core_sleep(float8) TO anon;");
    cloud.sql(std::string("INSERT INTO public.core_notes VALUES (1, '") + kMarker + "')");
  }

  HttpReply readNotes(std::optional<std::string> bearer, QByteArray authorization = {}) {
    HttpCall call;
    call.path = QStringLiteral("/rest/v1/core_notes?select=*");
    call.bearer = std::move(bearer);
    if (!authorization.isNull()) call.headers.append({"Authorization", authorization});
    return cloud.call(call);
  }

  static HttpCall sleepCall(double seconds) {
    HttpCall call;
    call.method = "POST";
    call.path = QStringLiteral("/rest/v1/rpc/core_sleep");
    call.body = QByteArray::fromStdString(nlohmann::json{{"seconds", seconds}}.dump());
    call.headers = {{"Content-Type", "application/json"}};
    return call;
  }

  std::string token(nlohmann::ordered_json payload, const std::string& secret) {
    return vp::cloud::signAccessToken(payload, secret);
  }

  nlohmann::ordered_json claims(const std::string& role, int64_t expiresIn = 3600) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    return {{"sub", "6d7f3c1e-0000-4000-8000-000000000001"},
            {"role", role},
            {"email", "someone@example.com"},
            {"aud", "authenticated"},
            {"session_id", "6d7f3c1e-0000-4000-8000-000000000002"},
            {"iat", now},
            {"exp", now + expiresIn}};
  }

  CloudFixture& cloud = CloudFixture::instance();
};

TEST_F(ServerCore, PublishableKeyAloneReadsAsAnon) {
  for (const auto& bearer : {std::optional<std::string>(), std::optional(cloud.publishableKey())}) {
    const HttpReply reply = readNotes(bearer);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_TRUE(reply.body.contains(kMarker)) << reply.body.toStdString();
  }
}

TEST_F(ServerCore, ApiKeyIsRequiredEverywhere) {
  struct Case {
    const char* name;
    QString path;
    std::optional<QByteArray> key;  // nullopt: no apikey header
  };
  const Case cases[] = {
      {"rest, missing", QStringLiteral("/rest/v1/core_notes"), std::nullopt},
      {"rest, wrong", QStringLiteral("/rest/v1/core_notes"), QByteArray("vp_publishable_x")},
      {"rest, empty", QStringLiteral("/rest/v1/core_notes"), QByteArray("")},
      {"auth, missing", QStringLiteral("/auth/v1/user"), std::nullopt},
      {"auth, wrong", QStringLiteral("/auth/v1/settings"), QByteArray("nope")},
      {"functions, missing", QStringLiteral("/functions/v1/anything"), std::nullopt},
  };
  for (const Case& c : cases) {
    HttpCall call;
    call.path = c.path;
    call.withApiKey = false;
    if (c.key) call.headers.append({"apikey", *c.key});
    const HttpReply reply = cloud.call(call);
    EXPECT_EQ(reply.status, 401) << c.name << ": " << reply.body.toStdString();
    EXPECT_FALSE(reply.body.contains(kMarker)) << c.name;
  }
}

TEST_F(ServerCore, RefusedTokensReadNothing) {
  const std::string good = token(claims("authenticated"), cloud.jwtSecret());
  const std::string payloadPart = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
  std::string forged = good;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  const std::string unsignedToken =
      vp::cloud::base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + payloadPart + ".";
  std::string huge = token(claims("authenticated"), cloud.jwtSecret());
  huge.insert(huge.find('.') + 1, std::string(100 * 1024, 'A'));

  struct Case {
    const char* name;
    QByteArray authorization;
    const char* code;  // nullptr: any code
  };
  const Case cases[] = {
      {"forged signature", QByteArray::fromStdString("Bearer " + forged), "PGRST301"},
      {"alg none", QByteArray::fromStdString("Bearer " + unsignedToken), "PGRST301"},
      {"expired", QByteArray::fromStdString("Bearer " + token(claims("authenticated", -60),
                                                              cloud.jwtSecret())),
       "PGRST303"},
      {"role service_role",
       QByteArray::fromStdString("Bearer " + token(claims("service_role"), cloud.jwtSecret())),
       "PGRST301"},
      {"role postgres",
       QByteArray::fromStdString("Bearer " + token(claims("postgres"), cloud.jwtSecret())),
       "PGRST301"},
      {"other secret",
       QByteArray::fromStdString("Bearer " + token(claims("authenticated"), "another-secret")),
       "PGRST301"},
      {"100 kB token", QByteArray::fromStdString("Bearer " + huge), nullptr},
      {"garbage", "Bearer not.a.token", "PGRST301"},
      {"no Bearer word", QByteArray::fromStdString(good), nullptr},
      {"Basic scheme", "Basic dXNlcjpwYXNz", nullptr},
      {"Bearer without token", "Bearer", nullptr},
  };
  for (const Case& c : cases) {
    const HttpReply reply = readNotes(std::nullopt, c.authorization);
    EXPECT_EQ(reply.status, 401) << c.name << ": " << reply.body.left(300).toStdString();
    EXPECT_FALSE(reply.body.contains(kMarker)) << c.name;
    if (c.code && reply.status == 401) {
      EXPECT_EQ(reply.json().value("code", ""), c.code) << c.name;
    }
  }
  // The good token itself is read as a signed-in caller.
  EXPECT_EQ(readNotes(good).status, 200);
}

}  // namespace
