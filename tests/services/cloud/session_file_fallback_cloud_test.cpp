// A desktop without a working credential store: the session goes to a private file, the
// person is told once, a restart is still signed in, and the setting refuses the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "data/preferences/preferences_store.h"
#include "server/sync_test_support.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/fallback_credential_store.h"
#include "services/cloud/session_storage.h"

namespace vp::test::sync {
namespace {

namespace fs = std::filesystem;

// Takes the first `good` writes, then refuses every call: a store that fails half-way.
class FailingStore final : public CredentialStore {
 public:
  explicit FailingStore(int good = 0) : _good(good) {}
  std::optional<std::string> read(const std::string& key) override { return _inner.read(key); }
  bool write(const std::string& key, const std::string& value) override {
    if (_good-- <= 0) return false;
    return _inner.write(key, value);
  }
  bool remove(const std::string& key) override { return _inner.remove(key); }

 private:
  int _good;
  MemoryCredentialStore _inner;
};

class SessionFileFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud().resetData();
    std::random_device rd;
    root = fs::temp_directory_path() / ("vp_session_file_" + std::to_string(rd()));
    fs::create_directories(root);
    prefs = std::make_shared<PreferencesStore>(root / "preferences.json");
    user = cloud().makeUser();
  }
  void TearDown() override { fs::remove_all(root); }

  // One run of the app: its store over a failing credential store, and its client.
  struct Run {
    std::shared_ptr<backend::FallbackCredentialStore> store;
    std::shared_ptr<backend::SessionStorage> storage;
    std::shared_ptr<backend::CloudClient> client;
  };
  Run start(int goodWrites = 0) {
    Run r;
    r.store = std::make_shared<backend::FallbackCredentialStore>(std::make_shared<FailingStore>(goodWrites), root,
                                                                 prefs, [this] { ++notices; });
    r.storage = std::make_shared<backend::SessionStorage>(r.store);
    r.client = makeClient(cloud().baseUrl(), r.storage, false);
    r.client->initialize();
    return r;
  }

  fs::path root;
  std::shared_ptr<PreferencesStore> prefs;
  CloudSession user;
  int notices = 0;
};

TEST_F(SessionFileFallback, TheSessionOutlivesARestartAndTheNoticeShowsOnce) {
  for (int good : {0, 1}) {  // refused at once, or after the index went in
    SCOPED_TRACE(good);
    fs::remove(root / backend::FallbackCredentialStore::kFileName);
    prefs->remove(backend::FallbackCredentialStore::kNoticeShownKey);
    notices = 0;
    {
      Run first = start(good);
      ASSERT_FALSE(signIn(*first.client, user.email, user.password).error);
      EXPECT_TRUE(first.store->usingFile());
      EXPECT_EQ(notices, 1);
    }
    const fs::path file = root / backend::FallbackCredentialStore::kFileName;
    ASSERT_TRUE(fs::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only this user reads it";

    Run second = start(good);
    ASSERT_TRUE(second.client->currentSession().has_value()) << "still signed in after the restart";
    EXPECT_EQ(second.client->currentSession()->userId(), user.userId);
    // A refresh writes again: no second notice.
    ASSERT_FALSE(signIn(*second.client, user.email, user.password).error);
    EXPECT_EQ(notices, 1);

    // Signing out leaves nothing in the file: every entry was listed.
    second.storage->clear();
    EXPECT_TRUE(second.storage->keys().empty());
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(SessionFileFallback, TheSettingRefusesTheFileAndNothingIsKept) {
  {
    Run first = start();
    ASSERT_FALSE(signIn(*first.client, user.email, user.password).error);
    ASSERT_TRUE(first.store->usingFile());
  }
  prefs->setBool(backend::FallbackCredentialStore::kAllowFileKey, false);
  const fs::path file = root / backend::FallbackCredentialStore::kFileName;
  Run second = start();
  EXPECT_FALSE(fs::exists(file)) << "a refused file is removed at start";
  EXPECT_FALSE(second.client->currentSession().has_value());
  ASSERT_FALSE(signIn(*second.client, user.email, user.password).error);
  EXPECT_FALSE(second.store->usingFile());
  EXPECT_TRUE(second.store->refusedToKeep());
  EXPECT_FALSE(fs::exists(file));
  Run third = start();
  EXPECT_FALSE(third.client->currentSession().has_value()) << "sign-in is asked at each start";
}

}  // namespace
}  // namespace vp::test::sync
