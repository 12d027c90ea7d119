// Authentication state, the current user, the session mirror and the user stamp, over the
// real server.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "domain/utils/log.h"
#include "server_config.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_test_support.h"
#include "data/logging/sync_logger.h"
#include "state/providers/auth_provider.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::test {
namespace {

using backend::ojson;
using backend::SessionStorage;
using state::AuthStatus;

// Follows the browser's first redirect, as the platform's helper would, or answers as told.
class ScriptedWebAuth : public backend::WebAuthHelper {
 public:
  // The first value makes a real request, the second hands back the redirect address with an error
  // and no code, and the third fails without giving any address.
  enum class Mode { follow, noCode, cancel };
  // Read when authenticate() runs, so a test can switch it between sign-ins on the same helper.
  Mode mode = Mode::follow;
  // Calls `done` once per call: before returning in the two scripted modes, later from the event
  // loop in `follow`. A caller must therefore cope with both timings.
  void authenticate(const std::string& url, const std::string&, std::function<void(const Outcome&)> done) override {
    if (mode == Mode::cancel) return done({std::nullopt, "CANCELED", "The user closed the browser"});
    if (mode == Mode::noCode)
      return done({std::string(backend::kOAuthRedirect) + "?error=access_denied", {}, {}});
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    // The redirect itself is the wanted answer. If Qt followed it, the Location header read below
    // would be gone from the final reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The server asks every request for the key, this browser-facing one included.
    request.setRawHeader("apikey", QByteArray::fromStdString(CloudFixture::instance().publishableKey()));
    QNetworkReply* reply = _network.get(request);
    // With the reply as context, the connection ends when the reply does. `done` is captured by
    // copy because it is called after this function has returned.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
      // Deletion waits for the event loop, so the reply can still be read in the rest of this
      // handler.
      reply->deleteLater();
      const QByteArray location = reply->rawHeader("Location");
      // Without a Location header the server did not redirect, so its body is passed on as the
      // message, which then shows up in a failed expectation.
      if (location.isEmpty()) return done({std::nullopt, "FAILED", reply->readAll().toStdString()});
      done({location.toStdString(), {}, {}});
    });
  }

 private:
  // Replies are children of this manager, so the helper has to outlive a running request or `done`
  // is not called.
  QNetworkAccessManager _network;
};

// A test prepares the storage, calls start() with a client or null, and then acts through the
// providers. Storage outlives the container, so a second start() in the same test behaves like a
// restart of the app.
class AuthStateTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  // Held beside the storage that wraps it, so a test can put entries in underneath the wrapper.
  std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
  std::shared_ptr<SessionStorage> storage = std::make_shared<SessionStorage>(store);
  std::shared_ptr<ScriptedWebAuth> webAuth = std::make_shared<ScriptedWebAuth>();
  // Gives each test its own log directory, so a log line found there comes from that test.
  QTemporaryDir dataDir;
  std::vector<std::string> debugLines;

  void SetUp() override {
    cloud.resetData();
    SyncLogger::setDirectory(dataDir.path().toStdString());
    // The sink captures the fixture, which is why TearDown has to remove it before the fixture is
    // destroyed.
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
  }
  void TearDown() override {
    setDebugLogSinkForTesting({});
    SyncLogger::setDirectory({});
    // Subscriptions go before the container that handed them out.
    subscriptions.clear();
    container.reset();
  }

  // A root container over `client`, kept alive as the root window keeps it.
  void start(std::shared_ptr<backend::CloudClient> c) {
    client = c;
    std::vector<state::Override> overrides;
    // A null client is a valid value here and stands for an app without a backend.
    overrides.push_back(state::supabaseClientProvider.overrideWithValue(client));
    overrides.push_back(state::sessionStorageProvider.overrideWithValue(storage));
    overrides.push_back(state::webAuthHelperProvider.overrideWithValue(std::shared_ptr<backend::WebAuthHelper>(webAuth)));
    container = std::make_unique<state::ProviderContainer>(std::move(overrides));
    // The callbacks do nothing; listening is what keeps the two providers running, so they react
    // to client events without a test having to read them.
    subscriptions.push_back(container->listen(state::sessionSyncProvider, [](bool) {}));
    subscriptions.push_back(container->listen(state::authStateProvider, [](const auto&) {}));
    // Comes last so that the initial session event finds the providers already listening.
    if (client) client->initialize();
  }
  // Empty while the provider has no value yet, and an empty result compares unequal to either
  // status, so such a test fails instead of crashing.
  std::optional<AuthStatus> status() {
    const auto& v = container->read(state::authStateProvider);
    return v.value;
  }
  // Looked up on each call, so it belongs to the container of the latest start(). A reference must
  // not be kept across a container reset.
  backend::AuthService& auth() { return *container->read(state::authServiceProvider); }
  // Asks the database directly, so it shows what the server stored and not what the client
  // believes. at(0) throws if the user does not exist.
  std::string serverMetadata(const std::string& userId) {
    return cloud.sql("select raw_user_meta_data::text from auth.users where id = '" + userId + "'").at(0);
  }

  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<state::ProviderContainer> container;
  // Declared after the container and the client, so destruction in reverse order releases
  // subscriptions first even if TearDown did not.
  std::vector<state::Subscription> subscriptions;
};

TEST_F(AuthStateTest, WithoutABackendTheLocalUserIsSignedIn) {
  start(nullptr);
  EXPECT_EQ(status(), AuthStatus::authenticated);
  EXPECT_EQ(container->read(state::currentUserIdProvider), "dev-local-user");
  EXPECT_FALSE(container->read(state::sessionSyncProvider));
  EXPECT_FALSE(container->read(state::supabaseConfiguredProvider));
  std::optional<std::string> message;
  // There is no wait after this call: the failure has to arrive before it returns, or `message`
  // stays empty and the comparison fails.
  auth().signInWithGoogle([&](const auto& failure) { message = failure ? failure->message : ""; });
  EXPECT_EQ(message, "Auth not configured");
  // The local user must leave nothing behind that a later start could take for a session.
  EXPECT_TRUE(storage->keys().empty());
}

TEST_F(AuthStateTest, SignUpAndSignInMoveTheStateAndStampTheUser) {
  start(makeClient(cloud.baseUrl(), storage));
  EXPECT_EQ(status(), AuthStatus::unauthenticated);
  // Being signed out does not empty the user id; it falls back to the local user.
  EXPECT_EQ(container->read(state::currentUserIdProvider), "dev-local-user");

  std::optional<backend::AuthResponse> signedUp;
  auth().signUpWithPassword("new.user@example.com", "password-123", [&](const auto& r) { signedUp = r; });
  cloud.waitUntil([&] { return signedUp.has_value(); });
  ASSERT_FALSE(signedUp->error) << signedUp->error->message;
  EXPECT_EQ(status(), AuthStatus::authenticated);
  // The id is fetched from the database to compare the provider with an independent source.
  const std::string serverId =
      cloud.sql("select id::text from auth.users where email = 'new.user@example.com'").at(0);
  EXPECT_EQ(container->read(state::currentUserIdProvider), serverId);
  // The session mirror must hold the very token the client is using.
  EXPECT_EQ(storage->read(SessionStorage::kAccessTokenKey), client->currentSession()->accessToken);
  // The stamp is sent in the background after sign-in, so the test polls the server for it.
  cloud.waitUntil([&] { return serverMetadata(serverId).find("app_channel") != std::string::npos; });

  // Sign out, then in again with metadata of the user's own that the stamp must keep.
  std::optional<bool> out;
  auth().signOut([&](const auto& failure) { out = !failure; });
  cloud.waitUntil([&] { return out.has_value(); });
  EXPECT_EQ(status(), AuthStatus::unauthenticated);
  EXPECT_FALSE(storage->read(SessionStorage::kAccessTokenKey));
  // This drops app_channel and sets an old version. The wait after the next sign-in can then only
  // be satisfied by a new stamp, not by the one from sign-up.
  cloud.sql("update auth.users set raw_user_meta_data = '{\"theme\": \"dark\", \"app_version\": \"0.1+1\"}' "
            "where id = '" + serverId + "'");
  std::optional<backend::AuthResponse> signedIn;
  auth().signInWithPassword("new.user@example.com", "password-123", [&](const auto& r) { signedIn = r; });
  cloud.waitUntil([&] { return signedIn.has_value(); });
  ASSERT_FALSE(signedIn->error);
  cloud.waitUntil([&] { return serverMetadata(serverId).find("app_channel") != std::string::npos; });
  const ojson metadata = ojson::parse(serverMetadata(serverId));
  // The theme surviving shows that the stamp is merged into the metadata and does not replace it.
  EXPECT_EQ(metadata["theme"], "dark");
  EXPECT_EQ(metadata["platform"], "linux");
  // Can be dereferenced here because the stamp, which contains the version, has already arrived.
  // Version 1.2 with build 7 would be stamped as 1.2+7.
  const auto version = *container->read(state::currentVersionProvider).value;
  EXPECT_EQ(metadata["app_version"], version.version + "+" + version.build);
  EXPECT_EQ(metadata["app_channel"], "stable");
}

TEST_F(AuthStateTest, ASecondStartWithTheSameVersionSendsNoUpdate) {
  const auto user = cloud.makeUser();
  // Requests pass through the relay so that they can be counted; a repeated stamp with equal
  // values would leave no trace in the metadata.
  CuttingRelay relay(portOf(cloud.baseUrl()));
  start(makeClient(relay.baseUrl(), storage));
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  // The count shows that the update went out, the metadata in the session that its answer came
  // back. Stopping after the count alone could drop the client before it holds the stamped user.
  cloud.waitUntil([&] { return relay.countRequests("PUT /auth/v1/user") == 1 &&
                               client->currentSession()->user.dump().find("app_channel") != std::string::npos; });
  // Ends the first run from the outside in: subscriptions, then the container, then the client
  // they use.
  subscriptions.clear();
  container.reset();
  client.reset();

  // The same storage is passed again, so the session comes back without a sign-in.
  start(makeClient(relay.baseUrl(), storage));
  EXPECT_EQ(status(), AuthStatus::authenticated);
  EXPECT_EQ(container->read(state::currentUserIdProvider), user.userId);
  // Anything sent now would be behind this call.
  EXPECT_EQ(waitReply([&](auto done) { client->getUser(done); }).status, 200);
  // One is the total over both starts, so the second start added none.
  EXPECT_EQ(relay.countRequests("PUT /auth/v1/user"), 1);
}

TEST_F(AuthStateTest, TransientEventKeepsTheUserAndTheBrokerCredentials) {
  const auto user = cloud.makeUser();
  CuttingRelay relay(portOf(cloud.baseUrl()));
  start(makeClient(relay.baseUrl(), storage));
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  // Written after sign-in, since a start without a session would have cleared it.
  ASSERT_TRUE(storage->write("broker_credentials_conn1", "{\"apiKey\":\"k\"}"));
  const std::string before = client->currentSession()->refreshToken;
  // The server carries out the refresh but its reply is lost, so the client reports a refresh
  // event without a session before it tries again.
  relay.cutNextReplyTo("grant_type=refresh_token");
  client->refreshSession(nullptr);
  cloud.waitUntil([&] { return client->currentSession()->refreshToken != before; });

  EXPECT_EQ(status(), AuthStatus::authenticated);
  EXPECT_EQ(storage->read("broker_credentials_conn1"), "{\"apiKey\":\"k\"}");
  EXPECT_EQ(storage->read(SessionStorage::kAccessTokenKey), client->currentSession()->accessToken);
  // Proves that the transient event did occur; without this the checks above would also pass after
  // an undisturbed refresh.
  EXPECT_NE(SyncLogger::read().find(state::transientEventLogLine("tokenRefreshed")), std::string::npos);
}

TEST_F(AuthStateTest, AStartWithoutASessionClearsEveryEntryOfTheApp) {
  // Plays credentials left over from an earlier run, with no session stored beside them.
  storage->write("broker_credentials_conn1", "secret");
  store->write("other_app_entry", "kept");  // not written through this app's storage
  start(makeClient(cloud.baseUrl(), storage));
  EXPECT_EQ(status(), AuthStatus::unauthenticated);
  EXPECT_TRUE(storage->keys().empty());
  EXPECT_EQ(store->read("other_app_entry"), "kept");
}

TEST_F(AuthStateTest, RefusedStoreWritesAreLoggedAndTheSessionLives) {
  const auto user = cloud.makeUser();
  // Has to be replaced before start(), which copies the pointer into the overrides.
  storage = std::make_shared<SessionStorage>(std::make_shared<RefusingStore>());
  start(makeClient(cloud.baseUrl(), storage));
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  EXPECT_EQ(status(), AuthStatus::authenticated);
  // rfind with position 0 is a prefix test: the line must begin with this text.
  EXPECT_NE(std::find_if(debugLines.begin(), debugLines.end(),
                         [](const std::string& l) { return l.rfind("[SessionStorage] saveAccessToken failed: ", 0) == 0; }),
            debugLines.end());
  // A failed write may be logged, but the token it was meant to save must not appear in any
  // captured line.
  for (const auto& line : debugLines) EXPECT_EQ(line.find(client->currentSession()->accessToken), std::string::npos);
}

TEST_F(AuthStateTest, GoogleSignInExchangesTheCodeOrSaysWhyNot) {
  // The extra server signs in this configured identity by itself, so no real Google account is
  // involved.
  const QString server = cloud.startExtraServer([](cloud::ServerConfig& c) { c.testIdentityEmail = "g.user@example.com"; });
  start(makeClient(server, storage));
  struct Case {
    ScriptedWebAuth::Mode mode;
    const char* code;  // empty: succeeds
    const char* message;
  };
  // The order matters: both failures expect a signed-out state, so the case that signs in has to
  // come last.
  const Case cases[] = {
      {ScriptedWebAuth::Mode::noCode, "no_code", "No authorization code received"},
      {ScriptedWebAuth::Mode::cancel, "CANCELED", "The user closed the browser"},
      {ScriptedWebAuth::Mode::follow, "", ""},
  };
  for (const auto& c : cases) {
    webAuth->mode = c.mode;
    // The outer optional says whether the callback ran, the inner one whether it brought a
    // failure. Success is an outer value holding an empty inner one.
    std::optional<std::optional<backend::AuthFailure>> result;
    auth().signInWithGoogle([&](const auto& failure) { result = failure; });
    cloud.waitUntil([&] { return result.has_value(); });
    if (*c.code) {
      ASSERT_TRUE(result->has_value()) << c.code;
      EXPECT_EQ((*result)->code, c.code);
      EXPECT_EQ((*result)->message, c.message);
      EXPECT_EQ(status(), AuthStatus::unauthenticated) << c.code;
    } else {
      EXPECT_FALSE(result->has_value()) << (*result)->message;
      EXPECT_EQ(status(), AuthStatus::authenticated);
      EXPECT_EQ(auth().currentUserEmail(), "g.user@example.com");
      // The verifier serves a single exchange and must be gone from storage once that has
      // succeeded.
      EXPECT_FALSE(storage->read(backend::CloudClient::kCodeVerifierKey));
    }
  }
}

TEST(BackendConfigCheck, AcceptsHttpsAndLoopbackHttpOnly) {
  struct Case {
    const char* url;
    const char* key;
    bool ok;
  };
  const Case cases[] = {
      {"", "", true},  // local only
      {"https://cloud.example.com", "k", true},
      {"http://127.0.0.1:54321", "k", true},
      {"http://localhost:54321", "k", true},
      {"http://[::1]:54321", "k", true},
      {"http://cloud.example.com", "k", false},
      {"http://10.0.0.2:54321", "k", false},
      {"ftp://127.0.0.1", "k", false},
      {"https://cloud.example.com", "", false},
  };
  for (const auto& c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(state::validateBackendConfig({c.url, c.key})) << c.url;
    } else {
      EXPECT_THROW(state::validateBackendConfig({c.url, c.key}), std::runtime_error) << c.url;
    }
  }
  // Both variables are set, and both must win over the built-in values passed below.
  qputenv("VORN_PLIX_BACKEND_URL", "http://127.0.0.1:1");
  qputenv("VORN_PLIX_BACKEND_KEY", "env-key");
  const auto run = state::backendConfigForRun({"https://built.example.com", "built-key"});
  // Removed before the checks, so that the last call sees a clean environment and later tests in
  // this process are not affected.
  qunsetenv("VORN_PLIX_BACKEND_URL");
  qunsetenv("VORN_PLIX_BACKEND_KEY");
  EXPECT_EQ(run.url, "http://127.0.0.1:1");
  EXPECT_EQ(run.publishableKey, "env-key");
  EXPECT_EQ(state::backendConfigForRun({"https://built.example.com", "built-key"}).url, "https://built.example.com");
}

}  // namespace
}  // namespace vp::test
