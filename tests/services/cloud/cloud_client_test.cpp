// The backend client against the real server: sessions, refresh, REST, RPC, functions.
#include <QDateTime>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>

#include "server_config.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/pkce.h"
#include "services/cloud/rest_query.h"
#include "support/scripted_http_server.h"

namespace vp::test {
namespace {

using backend::AuthChangeEvent;
using backend::CloudClient;
using backend::ojson;
using backend::RestQuery;
using backend::SessionStorage;

// Whole seconds since the epoch, the unit in which a stored session keeps its expiry.
int64_t now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Each test builds its own clients. Two clients given the same storage, one after the other, stand
// for two runs of the app.
class CloudClientTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
  std::shared_ptr<SessionStorage> storage = std::make_shared<SessionStorage>(store);
  // Data left by an earlier test would disturb the row counts and exact results expected here.
  void SetUp() override { cloud.resetData(); }

  // Every event a client emits, in order.
  std::vector<backend::AuthState> recordEvents(CloudClient& client) {
    // Starts a fresh record, so a test may sign in first and still have the initial event at index
    // 0.
    events.clear();
    // An initialized client delivers its current state while subscribing. The returned copy holds
    // just those events; later ones reach the member only, so tests read `events`.
    client.onAuthStateChange([this](const backend::AuthState& s) { events.push_back(s); });
    return events;
  }
  std::vector<backend::AuthState> events;
};

// The first check uses the published example pair of the PKCE standard, which pins the hash and
// the encoding together.
TEST(Pkce, MatchesTheRfcVectorAndDrawsFreshVerifiers) {
  EXPECT_EQ(backend::codeChallengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const std::string a = backend::generateCodeVerifier();
  const std::string b = backend::generateCodeVerifier();
  // 32 bytes make 43 characters in base64url without padding, which is also the shortest verifier
  // the standard allows.
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, b);
  // Characters outside this set, such as plus, slash or the padding sign, would not be valid in a
  // verifier.
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
}

TEST(RestQueryText, WritesTheSyntaxAndEncodesEveryValue) {
  struct Case {
    const char* name;
    RestQuery query;
    const char* expected;
  };
  // Values are quoted for the filter syntax first and percent-encoded afterwards. In the list, a
  // stays bare, b,c gets quotes because of its comma, and the quote inside d"e is escaped with a
  // backslash, giving %22d%5C%22e%22. An unencoded ampersand would start a parameter of its own,
  // so it becomes %26.
  const Case cases[] = {
      {"select and eq", RestQuery("t").select("id,name").eq("id", "a b"), "select=id%2Cname&id=eq.a%20b"},
      {"ampersand stays a value", RestQuery("t").eq("name", "x&limit=1"), "name=eq.x%26limit%3D1"},
      {"is null and order", RestQuery("t").isNull("deleted_at").order("created_at", false).order("id"),
       "deleted_at=is.null&order=created_at.desc%2Cid.asc"},
      {"in quotes reserved values", RestQuery("t").in("id", {"a", "b,c", "d\"e"}),
       "id=in.%28a%2C%22b%2Cc%22%2C%22d%5C%22e%22%29"},
      {"or of two", RestQuery("t").anyOf({{"a", "eq", "1"}, {"b", "is", "null"}}), "or=%28a.eq.1%2Cb.is.null%29"},
      {"limit offset conflict", RestQuery("t").limit(5).offset(10).onConflict("id"),
       "limit=5&offset=10&on_conflict=id"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.query.encodedQuery(), c.expected) << c.name;
}

// The reply is judged against a clock passed in as an argument, so the results do not depend on
// when the test runs.
TEST(SessionReply, ReadsTheLifetimeOnThisMachinesClock) {
  const ojson user = {{"id", "u1"}, {"email", "a@b.c"}};
  struct Case {
    const char* name;
    ojson body;
    std::optional<int64_t> lifetime;  // none: refused
  };
  const int64_t t = 1'000'000;
  // expires_in wins over expires_at: with t at 1000000, a server clock hours behind still yields
  // 1003600. Only when expires_in is absent does expires_at count, so t + 90 gives 90 seconds. A
  // lifetime of zero or less, or a missing refresh token or user, refuses the whole reply.
  const Case cases[] = {
      {"full", {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600}, {"expires_at", t + 3600}, {"user", user}}, 3600},
      {"server clock hours off", {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600}, {"expires_at", t - 3 * 3600}, {"user", user}}, 3600},
      {"no expires_at", {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 60}, {"user", user}}, 60},
      {"only expires_at", {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_at", t + 90}, {"user", user}}, 90},
      {"zero lifetime", {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 0}, {"user", user}}, std::nullopt},
      {"negative lifetime", {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", -5}, {"user", user}}, std::nullopt},
      {"no refresh token", {{"access_token", "a"}, {"expires_in", 60}, {"user", user}}, std::nullopt},
      {"no user", {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 60}}, std::nullopt},
      {"not an object", ojson::array({1, 2}), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto session = backend::sessionFromReply(c.body, t);
    // Stops the test on a mismatch, so the next line does not dereference an empty lifetime.
    ASSERT_EQ(session.has_value(), c.lifetime.has_value()) << c.name;
    if (session) { EXPECT_EQ(session->expiresAt, t + *c.lifetime) << c.name; }
  }
}

TEST_F(CloudClientTest, UnreachableServerGivesTheNetworkErrorToTheCaller) {
  QTcpServer probe;
  // Port 0 lets the system pick a free port. Closing the probe again leaves a port where nothing
  // listens, so the connection is refused at once instead of timing out.
  probe.listen(QHostAddress::LocalHost, 0);
  const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  auto client = makeClient(closed, storage);
  const auto response = signIn(*client, "a@example.com", "password-123");
  ASSERT_TRUE(response.error);
  // Zero stands for no HTTP answer at all and sets a network failure apart from a refusal by the
  // server.
  EXPECT_EQ(response.error->status, 0);
  EXPECT_FALSE(response.error->message.empty());
  EXPECT_FALSE(client->currentSession());
}

TEST_F(CloudClientTest, WrongPasswordIsAnAuthErrorWithTheServersText) {
  const auto user = cloud.makeUser();
  auto client = makeClient(cloud.baseUrl(), storage);
  const auto response = signIn(*client, user.email, "wrong-password");
  ASSERT_TRUE(response.error);
  // The status, the code and the text are checked separately because callers receive them as
  // separate fields.
  EXPECT_EQ(response.error->status, 400);
  EXPECT_EQ(response.error->code, "invalid_credentials");
  EXPECT_EQ(response.error->message, "Invalid login credentials");
}

TEST_F(CloudClientTest, SessionIsRestoredFromTheStoreOnTheNextStart) {
  const auto user = cloud.makeUser();
  auto first = makeClient(cloud.baseUrl(), storage);
  first->initialize();
  ASSERT_FALSE(signIn(*first, user.email, user.password).error);
  // The first client is gone before the second exists, so the session can only come from the
  // store.
  first.reset();

  auto second = makeClient(cloud.baseUrl(), storage);
  second->initialize();
  recordEvents(*second);
  // Checked without waiting: a session that is still valid is announced during subscription, and
  // exactly once.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, AuthChangeEvent::initialSession);
  ASSERT_TRUE(events[0].session);
  EXPECT_EQ(events[0].session->userId(), user.userId);
  // Uses the restored token on the server, which shows that it was stored whole and not merely
  // that some session exists.
  const auto reply = waitReply([&](auto done) { second->getUser(done); });
  EXPECT_EQ(reply.status, 200) << reply.raw;
}

TEST_F(CloudClientTest, ExpiredStoredSessionIsRefreshedBeforeTheInitialEvent) {
  const auto user = cloud.makeUser();
  // The access token is made up and expired a minute ago, while the refresh token is real, so a
  // refresh is the only way to a working session.
  backend::AuthSession stale{"expired-token", user.refreshToken, 3600, now() - 60,
                             ojson{{"id", user.userId}, {"email", user.email}}};
  // Has to be in the store before initialize() looks for a session.
  storage->write(CloudClient::kSessionKey, stale.toJson().dump());
  auto client = makeClient(cloud.baseUrl(), storage);
  client->initialize();
  recordEvents(*client);
  // The initial event is held back until the refresh is answered, so unlike with a valid session
  // it may not be there yet.
  cloud.waitUntil([&] { return !events.empty(); });
  ASSERT_TRUE(events[0].session);
  EXPECT_EQ(events[0].event, AuthChangeEvent::initialSession);
  // A different refresh token proves that the event carries the renewed session and not the stale
  // one.
  EXPECT_NE(events[0].session->refreshToken, user.refreshToken);
}

TEST_F(CloudClientTest, ShortLivedTokensAreRefreshedAheadOfExpiry) {
  const auto user = cloud.makeUser();
  // Five seconds make the refresh fall within the wait. The user created through the fixture can
  // sign in on this server too.
  const QString server = cloud.startExtraServer([](cloud::ServerConfig& c) { c.accessTokenLifetimeSeconds = 5; });
  auto client = makeClient(server, storage);
  client->initialize();
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  const std::string firstToken = client->currentSession()->accessToken;
  recordEvents(*client);
  // The session is checked as well because a refresh that failed for the moment is reported by the
  // same event, without a session.
  cloud.waitUntil([&] {
    return std::any_of(events.begin(), events.end(), [](const auto& e) {
      return e.event == AuthChangeEvent::tokenRefreshed && e.session;
    });
  });
  // Nobody called refreshSession() here, so the new token comes from the client's own timing.
  EXPECT_NE(client->currentSession()->accessToken, firstToken);
  EXPECT_EQ(waitReply([&](auto done) { client->getUser(done); }).status, 200);
}

TEST_F(CloudClientTest, RefreshWhoseReplyIsLostEndsSignedInThroughTheReuseWindow) {
  const auto user = cloud.makeUser();
  CuttingRelay relay(portOf(cloud.baseUrl()));
  auto client = makeClient(relay.baseUrl(), storage);
  client->initialize();
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  // Remembered because a changed refresh token is the sign that the retry has succeeded.
  const std::string before = client->currentSession()->refreshToken;
  recordEvents(*client);
  // The server has already used up the old refresh token when the reply is dropped, so the retry
  // sends a token that counts as used.
  relay.cutNextReplyTo("grant_type=refresh_token");
  // No callback is given; the outcome is followed through the session and the events.
  client->refreshSession(nullptr);
  cloud.waitUntil([&] { return client->currentSession() && client->currentSession()->refreshToken != before; });
  EXPECT_TRUE(relay.cutDone());
  // The first answer was lost (one transient event), the retry got the same successor.
  ASSERT_GE(events.size(), 3u);
  // Index 0 is the initial event from subscribing, so index 1 is the first one caused by the
  // refresh.
  EXPECT_EQ(events[1].event, AuthChangeEvent::tokenRefreshed);
  EXPECT_FALSE(events[1].session);
  EXPECT_TRUE(events.back().session);
  // One request lost its reply and one was the retry; a higher count would mean further attempts.
  EXPECT_EQ(relay.countRequests("POST /auth/v1/token?grant_type=refresh_token"), 2);
}

TEST_F(CloudClientTest, RevokedRefreshTokenSignsOut) {
  const auto user = cloud.makeUser();
  auto client = makeClient(cloud.baseUrl(), storage);
  client->initialize();
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  // The logout goes around the client, with the token from makeUser(). The global scope ends all
  // sessions of the user, so the client's own is revoked without its knowledge.
  HttpCall logout;
  logout.method = "POST";
  logout.path = QStringLiteral("/auth/v1/logout?scope=global");
  logout.bearer = user.accessToken;
  ASSERT_EQ(cloud.call(logout).status, 204);
  recordEvents(*client);
  std::optional<backend::AuthResponse> refreshed;
  client->refreshSession([&](const backend::AuthResponse& r) { refreshed = r; });
  // Waits for the callback and not for the session to vanish, so that the error can be examined
  // too.
  cloud.waitUntil([&] { return refreshed.has_value(); });
  ASSERT_TRUE(refreshed->error);
  EXPECT_EQ(refreshed->error->code, "refresh_token_not_found");
  // Unlike a lost reply, a definite refusal ends the session.
  EXPECT_FALSE(client->currentSession());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, AuthChangeEvent::signedOut);
  // The stored copy has to go as well, or the next start would bring back a session that is
  // already dead.
  EXPECT_FALSE(storage->read(CloudClient::kSessionKey));
}

// A refused refresh is read by the service's code first: a server of the platform's dated API
// form ({code, message}) names a reuse or a ban only there.
TEST_F(CloudClientTest, ARefusedRefreshSaysWhyByItsCode) {
  struct Case {
    const char* name;
    std::string body;
    const char* reason;
  };
  // In the second case `code` is only the number 400, so the reason comes from error_code. The
  // third has no service code at all and is recognized by its text. A code that means neither
  // reuse nor a ban gives the general reason.
  const Case cases[] = {
      {"reuse, dated form", R"({"code":"refresh_token_already_used","message":"Refresh token was revoked"})", "reused"},
      {"ban, with error_code", R"({"code":400,"error_code":"user_banned","msg":"The user is off"})", "banned"},
      {"reuse, an older server's text", R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Already Used"})",
       "reused"},
      {"unknown token, dated form", R"({"code":"refresh_token_not_found","message":"gone"})", "ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new server and a new store, so no answer or session carries over to the
    // next.
    ScriptedHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script["POST /auth/v1/token"] = ScriptedAnswer{400, c.body};
    auto scriptedStorage = std::make_shared<SessionStorage>(std::make_shared<MemoryCredentialStore>());
    // Valid for another hour, so the client accepts it on start and the explicit refresh below is
    // the one that gets refused.
    backend::AuthSession held{"a-token", "a-refresh-token", 3600, now() + 3600, ojson{{"id", "u1"}}};
    scriptedStorage->write(CloudClient::kSessionKey, held.toJson().dump());
    auto client = makeClient(server.baseUrl(), scriptedStorage, false);
    client->initialize();
    // Makes sure the session is held first; the later check for none would otherwise prove
    // nothing.
    cloud.waitUntil([&] { return client->currentSession().has_value(); });
    std::optional<backend::AuthResponse> refreshed;
    client->refreshSession([&](const backend::AuthResponse& r) { refreshed = r; });
    cloud.waitUntil([&] { return refreshed.has_value(); });
    EXPECT_FALSE(client->currentSession());
    // The reason must remain readable after the session itself is gone.
    EXPECT_EQ(client->sessionEndReason(), c.reason);
  }
}

// A session whose access token the server refuses but whose refresh token is good.
void storeBadAccessToken(SessionStorage& storage, const CloudSession& user, const std::string& refreshToken) {
  // The expiry lies an hour ahead, so the client sees no need to refresh beforehand and learns of
  // the bad token from a 401.
  backend::AuthSession s{"not-a-token", refreshToken, 3600, now() + 3600, ojson{{"id", user.userId}}};
  storage.write(CloudClient::kSessionKey, s.toJson().dump());
}

TEST_F(CloudClientTest, Answer401IsRepeatedOnceAfterARefresh) {
  const auto user = cloud.makeUser();
  storeBadAccessToken(*storage, user, user.refreshToken);
  auto client = makeClient(cloud.baseUrl(), storage, false);
  client->initialize();
  // One call by the caller covers the 401, the refresh and the repeat; the callback sees just the
  // final reply.
  const auto reply = waitReply([&](auto done) { client->select(RestQuery("table_templates").select("id"), done); });
  EXPECT_EQ(reply.status, 200) << reply.raw;
  // The changed token shows that the reply came after a refresh.
  EXPECT_NE(client->currentSession()->accessToken, "not-a-token");

  // With a refresh token the server refuses too, the 401 reaches the caller.
  storeBadAccessToken(*storage, user, "unknown-refresh-token");
  // A new client is needed because the stored session is read at initialize(). It finds the entry
  // just overwritten, not the session the first client renewed.
  auto refused = makeClient(cloud.baseUrl(), storage, false);
  refused->initialize();
  const auto second = waitReply([&](auto done) { refused->select(RestQuery("table_templates"), done); });
  EXPECT_EQ(second.status, 401);
  ASSERT_TRUE(second.error);
  // The refused refresh also signs the client out; it does not keep a session that can no longer
  // work.
  EXPECT_FALSE(refused->currentSession());
}

// The raw reply is moved down to its handler, also through the refresh that follows a 401.
TEST_F(CloudClientTest, RawRpcReplyReachesItsHandlerWholeAfterARepeat) {
  const auto user = cloud.makeUser();
  storeBadAccessToken(*storage, user, user.refreshToken);
  auto client = makeClient(cloud.baseUrl(), storage, false);
  client->initialize();
  const ojson args = {{"p_last_pulled_at", "1970-01-01T00:00:00Z"}};
  const auto repeated = waitReply([&](auto done) { client->rpcRaw("sync_pull", args, done); });
  ASSERT_EQ(repeated.status, 200) << repeated.raw;
  // A raw call leaves the parsed body null and delivers the text alone, so parsing is up to the
  // caller.
  EXPECT_TRUE(repeated.body.is_null());
  // Parsing without exceptions turns broken text into a discarded value, which is not an object,
  // so a truncated reply fails the check instead of throwing.
  EXPECT_TRUE(ojson::parse(repeated.raw, nullptr, false).is_object()) << repeated.raw;

  // A refused refresh hands over the first 401, its text and error intact.
  storeBadAccessToken(*storage, user, "unknown-refresh-token");
  auto refused = makeClient(cloud.baseUrl(), storage, false);
  refused->initialize();
  const auto denied = waitReply([&](auto done) { refused->rpcRaw("sync_pull", args, done); });
  EXPECT_EQ(denied.status, 401);
  ASSERT_TRUE(denied.error);
  // The text was held back while the refresh ran; an empty one here would mean it was lost on the
  // way.
  EXPECT_FALSE(denied.raw.empty());
  EXPECT_FALSE(denied.error->message.empty());
}

TEST_F(CloudClientTest, HostileFilterValuesReachTheServerAsThemselves) {
  const auto user = cloud.makeUser();
  auto client = makeClient(cloud.baseUrl(), storage, false);
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  // Most of these contain a character with a meaning in the filter syntax or in a URL. p%20q would
  // turn into "p q" if it were decoded twice, and plain is the control.
  const std::vector<std::string> names = {"it's", "a,b", "(x)", "q\"uote", "a&select=*", "back\\slash", "p%20q", "plain"};
  ojson rows = ojson::array();
  for (size_t i = 0; i < names.size(); ++i)
    rows.push_back({{"id", "t" + std::to_string(i)}, {"user_id", user.userId}, {"name", names[i]},
                    {"created_at", "2025-01-01T00:00:00.000Z"}, {"updated_at", "2025-01-01T00:00:00.000Z"}});
  // The names travel in the JSON body here and not in a filter, so they are stored exactly as
  // written.
  ASSERT_EQ(waitReply([&](auto done) { client->insert(RestQuery("table_templates"), rows, done); }).status, 201);

  for (size_t i = 0; i < names.size(); ++i) {
    const std::string id = "t" + std::to_string(i);
    // Each name is tried in three places because a bare value, a list member and a condition
    // inside a group follow different quoting rules.
    struct Form {
      const char* name;
      RestQuery query;
    };
    // "none" matches no row. It is there to make the list and the group hold two members, so that
    // a stray comma or bracket would change how they are split.
    const Form forms[] = {
        {"eq", RestQuery("table_templates").select("id").eq("name", names[i])},
        {"in", RestQuery("table_templates").select("id").in("name", {names[i], "none"})},
        {"or", RestQuery("table_templates").select("id").anyOf({{"name", "eq", names[i]}, {"id", "eq", "none"}})},
    };
    for (const auto& f : forms) {
      const auto reply = waitReply([&](auto done) { client->select(f.query, done); });
      ASSERT_EQ(reply.status, 200) << f.name << " " << names[i] << ": " << reply.raw;
      // Exactly one row with just its id is accepted. If a&select=* broke out of its value, other
      // rows or columns would come back.
      EXPECT_EQ(reply.body, ojson::array({{{"id", id}}})) << f.name << " " << names[i];
    }
  }
}

TEST_F(CloudClientTest, SelectAllWalksRangePagesAndErrorsCarryTheirParts) {
  const auto user = cloud.makeUser();
  auto client = makeClient(cloud.baseUrl(), storage, false);
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  ojson rows = ojson::array();
  // Seven rows in pages of three give 3, 3 and 1, so the walk has to cross two page borders and
  // finish on a short page.
  for (int i = 0; i < 7; ++i)
    rows.push_back({{"id", "p" + std::to_string(i)}, {"user_id", user.userId}, {"name", "n"},
                    {"created_at", "2025-01-01T00:00:00.000Z"}, {"updated_at", "2025-01-01T00:00:00.000Z"}});
  ASSERT_TRUE(waitReply([&](auto done) { client->insert(RestQuery("table_templates"), rows, done); }).ok());
  std::optional<std::vector<ojson>> all;
  // The order by id keeps the pages consistent: without a fixed order, rows could be repeated or
  // missed between requests.
  client->selectAll(RestQuery("table_templates").select("id").order("id"), 3,
                    [&](std::vector<ojson> got, std::optional<backend::CloudError> error) {
                      EXPECT_FALSE(error);
                      // Set once at the end with all pages joined, so a value here also means the
                      // walk is over.
                      all = std::move(got);
                    });
  cloud.waitUntil([&] { return all.has_value(); });
  ASSERT_EQ(all->size(), 7u);
  // p6 is the single row of the third page, so its place at the end shows that the pages were
  // joined in order.
  EXPECT_EQ((*all)[6]["id"], "p6");

  // An unknown column is refused by the server, and the parts of its answer must reach the caller
  // as status, code and message.
  const auto bad = waitReply([&](auto done) { client->select(RestQuery("table_templates").select("nope"), done); });
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->status, 400);
  EXPECT_FALSE(bad.error->code.empty());
  EXPECT_FALSE(bad.error->message.empty());

  const auto rpc = waitReply([&](auto done) { client->rpc("no_such_function", ojson{{"a", 1}}, done); });
  ASSERT_TRUE(rpc.error);
  EXPECT_EQ(rpc.error->status, 404);

  std::optional<backend::FunctionReply> fn;
  // Function calls have a reply type of their own, whose error also keeps the body of the answer.
  client->invokeFunction("no-such-function", ojson::object(), [&](const backend::FunctionReply& r) { fn = r; });
  cloud.waitUntil([&] { return fn.has_value(); });
  ASSERT_TRUE(fn->error);
  EXPECT_EQ(fn->error->status, 404);
  EXPECT_FALSE(fn->error->body.empty());
}

TEST_F(CloudClientTest, RefusingStoreKeepsTheSessionForTheRun) {
  const auto user = cloud.makeUser();
  // Writes to this store fail, so the session can live in memory only.
  auto refusing = std::make_shared<SessionStorage>(std::make_shared<RefusingStore>());
  auto client = makeClient(cloud.baseUrl(), refusing, false);
  client->initialize();
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  // Stops here on failure, since the call below is meant to run with a session.
  ASSERT_TRUE(client->currentSession());
  // The session is not merely held but still accepted by the server, so a failed save costs the
  // user nothing until the next start.
  EXPECT_EQ(waitReply([&](auto done) { client->getUser(done); }).status, 200);
}

}  // namespace
}  // namespace vp::test
