// The session store against the real server: a credential store that runs an event loop
// while it waits (as a desktop keychain does) and delivers a refused refresh in that loop,
// and sessions kept apart per data folder and backend.
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include "data/preferences/preferences_store.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/fallback_credential_store.h"
#include "services/cloud/session_storage.h"

namespace vp::test::session_storage {
namespace {

namespace fs = std::filesystem;
using backend::AuthChangeEvent;
using backend::CloudClient;
using backend::ojson;
using backend::SessionStorage;

int64_t now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Every call runs a local event loop until `settled` says so (or 5 s passed), the way a
// keychain job is waited for: replies and timers of the caller's thread are delivered in it.
class NestedLoopStore final : public CredentialStore {
 public:
  std::function<bool()> settled = [] { return true; };
  std::optional<std::string> read(const std::string& key) override {
    spin();
    return inner.read(key);
  }
  bool write(const std::string& key, const std::string& value) override {
    spin();
    return inner.write(key, value);
  }
  bool remove(const std::string& key) override {
    spin();
    return inner.remove(key);
  }
  MemoryCredentialStore inner;

 private:
  void spin() {
    if (settled()) return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (settled()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
  }
};

class SessionStorageCloudTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  void SetUp() override {
    cloud.resetData();
    std::random_device rd;
    root = fs::temp_directory_path() / ("vp_session_storage_" + std::to_string(rd()));
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

// A session ended on another device, then a start whose stored session has expired: the
// refresh is refused while a write to the store is still waiting for it.
TEST_F(SessionStorageCloudTest, ARefusalDeliveredInsideTheStoresEventLoopEndsTheSessionWithoutHanging) {
  enum class Stack { sessionStorage, withFileFallback };
  for (Stack stack : {Stack::sessionStorage, Stack::withFileFallback}) {
    SCOPED_TRACE(stack == Stack::sessionStorage ? "session storage" : "with the file fallback");
    const auto user = cloud.makeUser();
    auto keychain = std::make_shared<NestedLoopStore>();
    auto prefs = std::make_shared<PreferencesStore>(root / "preferences.json");
    std::shared_ptr<CredentialStore> below = keychain;
    if (stack == Stack::withFileFallback)
      below = std::make_shared<backend::FallbackCredentialStore>(keychain, root, prefs, [] {}, "s");
    auto storage = std::make_shared<SessionStorage>(below, stack == Stack::withFileFallback ? "s" : "");
    {
      auto first = makeClient(cloud.baseUrl(), storage, false);
      first->initialize();
      ASSERT_FALSE(signIn(*first, user.email, user.password).error);
    }
    // Ended elsewhere: every refresh token of the user is revoked.
    HttpCall logout;
    logout.method = "POST";
    logout.path = QStringLiteral("/auth/v1/logout?scope=global");
    logout.bearer = user.accessToken;
    ASSERT_EQ(cloud.call(logout).status, 204);
    // The stored session expired while the app was closed.
    auto stored = backend::AuthSession::fromJson(ojson::parse(*storage->read(CloudClient::kSessionKey)));
    ASSERT_TRUE(stored);
    stored->expiresAt = now() - 60;
    ASSERT_TRUE(storage->write(CloudClient::kSessionKey, stored->toJson().dump()));

    auto client = makeClient(cloud.baseUrl(), storage, true);
    std::vector<backend::AuthState> events;
    client->onAuthStateChange([&](const backend::AuthState& s) { events.push_back(s); });
    client->initialize();  // the refresh is out
    // A write whose store waits until the refusal has been handled inside its loop.
    keychain->settled = [&] { return !client->sessionEndReason().empty(); };
    EXPECT_TRUE(storage->write(SessionStorage::kAccessTokenKey, "token"));
    keychain->settled = [] { return true; };
    cloud.waitUntil([&] { return !events.empty(); });

    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(events.back().session);
    EXPECT_FALSE(client->currentSession());
    EXPECT_EQ(client->sessionEndReason(), "ended");
    EXPECT_FALSE(storage->read(CloudClient::kSessionKey));
    // The index still lists every entry the store holds.
    const auto listed = storage->keys();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), SessionStorage::kAccessTokenKey), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), CloudClient::kSessionKey), 0);
    storage->clear();
    EXPECT_TRUE(storage->keys().empty());
    EXPECT_FALSE(storage->read(SessionStorage::kAccessTokenKey));
    fs::remove(root / backend::FallbackCredentialStore::kFileName);
  }
}

// One keychain for the desktop; two data folders signed in to two servers, and a fresh
// folder on the first server.
TEST_F(SessionStorageCloudTest, EachDataFolderAndBackendKeepsItsOwnSession) {
  const QString secondServer = cloud.startExtraServer([](auto&) {});
  const auto a = cloud.makeUser();
  const auto b = cloud.makeUser();
  auto keychain = std::make_shared<MemoryCredentialStore>();
  struct Copy {
    fs::path folder;
    QString url;
  };
  const Copy first{root / "first" / "Vorn Plix", cloud.baseUrl()};
  const Copy second{root / "second" / "Vorn Plix", secondServer};
  const Copy trial{root / "trial" / "Vorn Plix", cloud.baseUrl()};
  auto storageOf = [&](const Copy& c) {
    return std::make_shared<SessionStorage>(keychain, SessionStorage::scopeFor(c.folder, c.url.toStdString()));
  };
  {
    auto one = makeClient(first.url, storageOf(first), false);
    one->initialize();
    ASSERT_FALSE(signIn(*one, a.email, a.password).error);
    auto two = makeClient(second.url, storageOf(second), false);
    two->initialize();
    ASSERT_FALSE(signIn(*two, b.email, b.password).error);
  }
  // The trial starts signed out and clears what it keeps, as a start without a session does.
  auto trialStorage = storageOf(trial);
  auto fresh = makeClient(trial.url, trialStorage, false);
  fresh->initialize();
  EXPECT_FALSE(fresh->currentSession());
  trialStorage->clear();

  auto one = makeClient(first.url, storageOf(first), false);
  one->initialize();
  ASSERT_TRUE(one->currentSession());
  EXPECT_EQ(one->currentSession()->userId(), a.userId);
  auto two = makeClient(second.url, storageOf(second), false);
  two->initialize();
  ASSERT_TRUE(two->currentSession());
  EXPECT_EQ(two->currentSession()->userId(), b.userId);

  // The same folder with a trailing slash on the address is the same place.
  EXPECT_EQ(SessionStorage::scopeFor(first.folder, first.url.toStdString() + "/"),
            SessionStorage::scopeFor(first.folder, first.url.toStdString()));
  cloud.stopExtraServers();
}

// Entries an earlier version wrote (an index of another shape, a session that is no JSON)
// read as nothing and are replaced without harm.
TEST_F(SessionStorageCloudTest, EntriesOfAnotherFormatReadAsNothing) {
  auto keychain = std::make_shared<MemoryCredentialStore>();
  const std::string scope = SessionStorage::scopeFor(root, cloud.baseUrl().toStdString());
  for (const char* index : {"{\"keys\":[1]}", "not json", "[1, null, \"vorn_plix.auth.session\"]"}) {
    SCOPED_TRACE(index);
    keychain->write(SessionStorage::storedKey(scope, SessionStorage::kIndexKey), index);
    keychain->write(SessionStorage::storedKey(scope, CloudClient::kSessionKey), "{\"access_token\": 5");
    auto storage = std::make_shared<SessionStorage>(keychain, scope);
    auto client = makeClient(cloud.baseUrl(), storage, false);
    client->initialize();
    EXPECT_FALSE(client->currentSession());
    EXPECT_TRUE(storage->write(SessionStorage::kAccessTokenKey, "t"));
    storage->clear();
    EXPECT_FALSE(keychain->read(SessionStorage::storedKey(scope, SessionStorage::kAccessTokenKey)));
  }
}

}  // namespace
}  // namespace vp::test::session_storage
