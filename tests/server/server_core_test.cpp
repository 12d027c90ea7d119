/*
 * Sends HTTP calls and raw socket bytes to a running server and checks what it refuses and what it
 * survives: missing keys, bad tokens, oversized bodies, broken requests and a database that goes
 * away. Each test starts from one known row in core_notes, which anon may read, so the row's text
 * in a reply shows that a read got through. The fixture is shared between tests, so one that stops
 * PostgreSQL has to start it again before it ends. core_sleep keeps a call open inside the
 * database, long enough to drop its socket or restart PostgreSQL under it.
 */
#include "support/cloud_fixture.h"

#include "jwt.h"
#include "server_config.h"

#include <QDateTime>
#include <QUrl>
#include <QTcpSocket>

namespace {

using vp::test::CloudFixture;
using vp::test::HttpCall;
using vp::test::HttpReply;

// Body text of the only row in core_notes. Status 200 alone would not tell an empty result from a
// full one, so tests look for this text too.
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
    // The table outlives a single test, so the row with id 1 must be gone by now or the primary
    // key rejects this insert.
    cloud.sql(std::string("INSERT INTO public.core_notes VALUES (1, '") + kMarker + "')");
  }

  // Takes either a token in bearer or a complete Authorization value, scheme included, for headers
  // that are malformed on purpose. A default QByteArray is null, not just empty, so callers that
  // leave the second argument out add no raw header here.
  HttpReply readNotes(std::optional<std::string> bearer, QByteArray authorization = {}) {
    HttpCall call;
    call.path = QStringLiteral("/rest/v1/core_notes?select=*");
    call.bearer = std::move(bearer);
    if (!authorization.isNull()) call.headers.append({"Authorization", authorization});
    return cloud.call(call);
  }

  // The JSON key has to stay equal to the parameter name of core_sleep in SetUp, because the
  // argument is passed by name.
  static HttpCall sleepCall(double seconds) {
    HttpCall call;
    call.method = "POST";
    call.path = QStringLiteral("/rest/v1/rpc/core_sleep");
    call.body = QByteArray::fromStdString(nlohmann::json{{"seconds", seconds}}.dump());
    call.headers = {{"Content-Type", "application/json"}};
    return call;
  }

  // Counts sleeping backends in the whole PostgreSQL instance, whoever started them. A sleep left
  // over from elsewhere would therefore upset the waits for exactly 0 or 3.
  int sleepers() {
    return std::stoi(
        cloud.sql("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'").at(0));
  }

  std::string token(nlohmann::ordered_json payload, const std::string& secret) {
    return vp::cloud::signAccessToken(payload, secret);
  }

  // A negative expiresIn makes an expired token: with -60, exp lies a minute before iat. The
  // session_id is made up and belongs to no sign-in, so even a correctly signed, unexpired token
  // built from these claims is expected to be refused.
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
  // Two ways to be anonymous: no bearer at all, and the publishable key itself sent as the bearer,
  // although it is not a user's token.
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
    // The optional keeps a missing header apart from an empty one: QByteArray("") still counts as
    // a value and sends an apikey header with nothing in it.
    if (c.key) call.headers.append({"apikey", *c.key});
    const HttpReply reply = cloud.call(call);
    EXPECT_EQ(reply.status, 401) << c.name << ": " << reply.body.toStdString();
    EXPECT_FALSE(reply.body.contains(kMarker)) << c.name;
  }
}

TEST_F(ServerCore, RefusedTokensReadNothing) {
  const std::string good = cloud.makeUser().accessToken;
  // Cuts out the part between the first and last dot. For "h.p.s" the dots are at 1 and 3, so this
  // is substr(2, 1), which gives "p".
  const std::string payloadPart = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
  std::string forged = good;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  // Claims of a real session under a header that asks for no signature check. The final dot leaves
  // the signature part present but empty.
  const std::string unsignedToken =
      vp::cloud::base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + payloadPart + ".";
  // Signed first and padded afterwards: the filler goes in right after the first dot, at the start
  // of the payload, so the signature no longer covers what is sent.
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
      {"signed, of a session that never was",
       QByteArray::fromStdString("Bearer " + token(claims("authenticated"), cloud.jwtSecret())),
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
    // Only a 401 is parsed for its code; another status has already failed above, and its body
    // might not be JSON.
    if (c.code && reply.status == 401) {
      EXPECT_EQ(reply.json().value("code", ""), c.code) << c.name;
    }
  }
  // The good token itself is read as a signed-in caller.
  EXPECT_EQ(readNotes(good).status, 200);
}

// Raw bytes to the server, and what came back before it closed or a second went by.
QByteArray rawExchange(const QString& baseUrl, const QByteArray& bytes, bool closeAtOnce = false) {
  const QUrl url(baseUrl);
  QTcpSocket socket;
  socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
  if (!socket.waitForConnected(10000)) return "<no connection>";
  socket.write(bytes);
  socket.waitForBytesWritten(10000);
  // The wait for written bytes has to come first, because abort() throws away whatever is still in
  // the write buffer. The empty result means that no answer was awaited.
  if (closeAtOnce) {
    socket.abort();
    return {};
  }
  // The one-second wait begins anew after each chunk, so an answer that arrives in pieces is still
  // read whole. The loop ends on a silent second or when the server closes.
  QByteArray answer;
  while (socket.waitForReadyRead(1000)) answer += socket.readAll();
  return answer;
}

TEST_F(ServerCore, BodyOverTheLimitGets413) {
  const QString url =
      cloud.startExtraServer([](vp::cloud::ServerConfig& config) { config.maxBodyBytes = 1024; });
  HttpCall call;
  call.baseUrl = url;
  call.method = "POST";
  call.path = QStringLiteral("/rest/v1/core_notes");
  call.headers = {{"Content-Type", "application/json"}};
  // The 2000 letters plus 18 bytes of JSON around them make 2018 bytes, well over the 1024 set
  // above.
  call.body = QByteArray::fromStdString(
      nlohmann::json{{"id", 2}, {"body", std::string(2000, 'x')}}.dump());
  EXPECT_EQ(cloud.call(call).status, 413);
  EXPECT_EQ(cloud.sql("SELECT count(*) FROM public.core_notes").at(0), "1");
  // At the limit the body goes through to the table's rules (anon may not insert).
  call.body = QByteArray::fromStdString(nlohmann::json{{"id", 2}, {"body", "short"}}.dump());
  // This body is 23 bytes long. Any status but 413 will do, since only the size check is under
  // test.
  EXPECT_NE(cloud.call(call).status, 413);
}

TEST_F(ServerCore, MalformedAndAbandonedRequestsLeaveTheServerServing) {
  const QByteArray key = QByteArray::fromStdString(cloud.publishableKey());
  struct Case {
    const char* name;
    QByteArray bytes;
    bool closeAtOnce;
  };
  // The lengths matter here. The short body sends 6 of its promised 100 bytes, so the server is
  // left waiting for the rest. The sleep call's 16 bytes are complete, final newline included, so
  // the query really starts before the client goes away.
  const Case cases[] = {
      {"not HTTP", "HELLO THERE\r\n\r\n", false},
      {"bad request line", "GET\r\n\r\n", false},
      {"truncated headers then close", "GET /rest/v1/core_notes HTTP/1.1\r\nHost: x\r\napik", true},
      {"body shorter than its length then close",
       "POST /rest/v1/core_notes HTTP/1.1\r\nHost: x\r\napikey: " + key +
           "\r\nContent-Length: 100\r\n\r\n{\"id\":", true},
      {"closed before the slow answer",
       "POST /rest/v1/rpc/core_sleep HTTP/1.1\r\nHost: x\r\napikey: " + key +
           "\r\nContent-Type: application/json\r\nContent-Length: 16\r\n\r\n{\"seconds\":0.3}\n",
       true},
      {"unknown path", "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    const QByteArray answer = rawExchange(cloud.baseUrl(), c.bytes, c.closeAtOnce);
    EXPECT_FALSE(answer.startsWith("HTTP/1.1 2")) << c.name << ": " << answer.toStdString();
    // A plain read after each case ties a broken server to the input that broke it.
    EXPECT_EQ(readNotes(std::nullopt).status, 200) << "after " << c.name;
  }
  // The slow call's answer found its socket gone; the server is still there after it.
  cloud.waitUntil([this] {
    // The abandoned sleep has to end first, since only then does the server have an answer for the
    // closed socket.
    return sleepers() == 0;
  });
  EXPECT_EQ(readNotes(std::nullopt).status, 200);
}

TEST_F(ServerCore, DatabaseOutagesGive503AndTheServerRecovers) {
  // Calls in flight when PostgreSQL restarts fail with 503; later ones succeed.
  const std::vector<HttpCall> slow(3, sleepCall(30));
  const auto replies = cloud.callTogether(slow, [this] {
    // All three calls must be inside pg_sleep before the restart, or one could arrive late and
    // meet a different error. Their 30 seconds keep them from finishing normally first.
    cloud.waitUntil([this] {
      return sleepers() == 3;
    });
    cloud.restartPostgres();
  });
  for (const HttpReply& reply : replies) {
    EXPECT_EQ(reply.status, 503) << reply.body.toStdString();
    // PGRST001 is expected for a connection lost during a call; the request made while PostgreSQL
    // is down, further below, expects PGRST000.
    EXPECT_EQ(reply.json().value("code", ""), "PGRST001") << reply.body.toStdString();
  }
  // Every worker's connection broke or went stale; each opens again on its next request.
  const std::vector<HttpCall> reads(8, [] {
    // The lambda runs once, and the vector holds eight copies of the call it returns.
    HttpCall call;
    call.path = QStringLiteral("/rest/v1/core_notes?select=*");
    return call;
  }());
  for (const HttpReply& reply : cloud.callTogether(reads)) {
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
  }

  // While it is down, requests get 503 at once and the server stays up.
  cloud.stopPostgres();
  // Nothing but this call stands between stop and start; the reply is judged once the database is
  // back up for later tests.
  const HttpReply down = readNotes(std::nullopt);
  cloud.startPostgres();
  EXPECT_EQ(down.status, 503) << down.body.toStdString();
  EXPECT_EQ(down.json().value("code", ""), "PGRST000") << down.body.toStdString();
  EXPECT_EQ(readNotes(std::nullopt).status, 200);
}

}  // namespace
