// The profile's provider against a scripted server: rows of the wrong shape end in the
// error state, a missing row is made once, and no backend means no profile.
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data/preferences/preferences_store.h"
#include "support/scripted_http_server.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/session_storage.h"
#include "services/platform/credential_store.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::test {
namespace {

using ojson = nlohmann::ordered_json;

const char* const kProfileSession =
    R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":"u1","email":"ann.lee@example.com"}})";

class ProfileRowsTest : public ::testing::Test {
 protected:
  ScriptedHttpServer server;
  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<state::ProviderContainer> container;
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vp_profile_rows_" + std::to_string(std::random_device()()));
  std::shared_ptr<PreferencesStore> prefs = std::make_shared<PreferencesStore>(dir / "preferences.json");

  void TearDown() override {
    container.reset();
    std::filesystem::remove_all(dir);
  }
  void signIn() {
    server.script["POST /auth/v1/token"] = ScriptedAnswer{200, kProfileSession};
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = std::make_shared<backend::CloudClient>(
        backend::CloudClient::Options{server.baseUrl().toStdString(), "test-key", storage, false});
    bool done = false;
    client->signInWithPassword("ann.lee@example.com", "pw", [&](const backend::AuthResponse&) { done = true; });
    for (int i = 0; i < 500 && !done; ++i) QTest::qWait(10);
    ASSERT_TRUE(client->currentSession());
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::supabaseClientProvider.overrideWithValue(client), state::preferencesStoreProvider.overrideWithValue(prefs)});
  }
  state::ProfileValue settled() {
    for (int i = 0; i < 500 && container->read(state::profileProvider).isLoading(); ++i) QTest::qWait(10);
    return container->read(state::profileProvider);
  }
};

TEST_F(ProfileRowsTest, RowsOfTheWrongShapeGiveTheErrorState) {
  struct Case {
    const char* name;
    const char* rows;
    const char* error;  // empty: a profile
  };
  const Case cases[] = {
      {"no id", R"([{"display_name":"Ann"}])", "Profile column \"id\" is missing"},
      {"id as a number", R"([{"id":5}])", "Profile column \"id\" is not text"},
      {"zone as a number", R"([{"id":"u1","timezone":7}])", "Profile column \"timezone\" is not text"},
      {"bad creation time", R"([{"id":"u1","created_at":"yesterday"}])",
       "Profile column \"created_at\" is not an ISO-8601 date-time"},
      {"not a list", R"({"id":"u1"})", "Profile read gave no row list"},
      {"null zone reads as the default", R"([{"id":"u1","timezone":null}])", ""},
  };
  signIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script["GET /rest/v1/profiles"] = ScriptedAnswer{200, c.rows};
    container->invalidate(state::profileProvider);
    const auto value = settled();
    if (*c.error) {
      EXPECT_TRUE(value.hasError());
      EXPECT_EQ(value.error, c.error);
      EXPECT_EQ(container->read(state::profileTimezoneProvider), "") << "an error counts as no profile";
    } else {
      ASSERT_TRUE(value.hasValue() && *value.value);
      EXPECT_EQ((*value.value)->timezone, "America/Chicago");
      EXPECT_EQ(container->read(state::profileTimezoneProvider), "America/Chicago");
    }
  }
  EXPECT_EQ(server.count("POST /rest/v1/profiles"), 0) << "a row that exists is never inserted";
}

TEST_F(ProfileRowsTest, AMissingRowIsMadeAndAFailedInsertIsAnError) {
  signIn();
  server.script["GET /rest/v1/profiles"] = ScriptedAnswer{200, "[]"};
  server.script["POST /rest/v1/profiles"] = ScriptedAnswer{201, "[]"};
  auto value = settled();
  ASSERT_TRUE(value.hasValue() && *value.value);
  EXPECT_EQ((*value.value)->displayName, "ann.lee");
  EXPECT_EQ((*value.value)->role, "trader");
  EXPECT_EQ(ojson::parse(server.bodies.back()),
            ojson::parse(R"({"id":"u1","display_name":"ann.lee","timezone":"America/Chicago","role":"trader"})"));

  server.script["POST /rest/v1/profiles"] = ScriptedAnswer{403, R"({"code":"42501","message":"permission denied"})"};
  // The profile read before stands while the cloud refuses; without one the refusal is the value.
  const int posts = server.count("POST /rest/v1/profiles");
  container->invalidate(state::profileProvider);
  (void)container->read(state::profileProvider);
  for (int i = 0; i < 500 && server.count("POST /rest/v1/profiles") == posts; ++i) QTest::qWait(10);
  QTest::qWait(50);
  value = container->read(state::profileProvider);
  ASSERT_TRUE(value.hasValue() && *value.value) << value.error;
  EXPECT_EQ((*value.value)->displayName, "ann.lee");
  prefs->remove(std::string(state::kStoredProfileKeyPrefix) + "u1");
  container->invalidate(state::profileProvider);
  value = settled();
  EXPECT_TRUE(value.hasError());
  EXPECT_EQ(value.error, "permission denied");
}

TEST_F(ProfileRowsTest, NewRowNamesTheUser) {
  struct Case {
    const char* name;
    const char* user;
    ojson displayName;
  };
  const Case cases[] = {
      {"e-mail only", R"({"id":"u1","email":"ann@x.io"})", "ann"},
      {"Google's full name", R"({"id":"u1","email":"ann@x.io","user_metadata":{"full_name":"Ann Lee"}})", "Ann Lee"},
      {"first @ only", R"({"id":"u1","email":"a@b@c"})", "a"},
      {"no e-mail", R"({"id":"u1"})", nullptr},
      {"full name not text", R"({"id":"u1","email":"ann@x.io","user_metadata":{"full_name":3}})", "ann"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ojson row = state::newProfileRow(ojson::parse(c.user));
    EXPECT_EQ(row["display_name"], c.displayName);
    EXPECT_EQ(row["timezone"], "America/Chicago");
    EXPECT_EQ(row["role"], "trader");
  }
}

TEST(ProfileWithoutBackend, IsNoneAndInsertsNothing) {
  state::ProviderContainer container;
  const auto value = container.read(state::profileProvider);
  ASSERT_TRUE(value.hasValue());
  EXPECT_FALSE(*value.value);
}

}  // namespace
}  // namespace vp::test
