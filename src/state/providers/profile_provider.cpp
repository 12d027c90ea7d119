#include "state/providers/profile_provider.h"

#include <stdexcept>

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/cloud_client.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

namespace {

using backend::ojson;

// The value of a row, or the error of one that cannot be read.
ProfileValue valueOf(const ojson& row) {
  try {
    return ProfileValue::data(Profile::fromJson(row));
  } catch (const std::exception& e) {
    return ProfileValue::failure(e.what());
  }
}

std::string storedProfileKey(const std::string& userId) { return std::string(kStoredProfileKeyPrefix) + userId; }

// The user's profile as last read from the cloud; none when absent, unreadable or another user's.
std::optional<Profile> readStoredProfile(const PreferencesStore* prefs, const std::string& userId) {
  if (!prefs) return std::nullopt;
  const auto text = prefs->getString(storedProfileKey(userId));
  if (!text) return std::nullopt;
  const ojson row = ojson::parse(*text, nullptr, false);
  if (!row.is_object()) return std::nullopt;
  try {
    Profile profile = Profile::fromJson(row);
    if (profile.id != userId) return std::nullopt;
    return profile;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void storeProfile(PreferencesStore* prefs, const ProfileValue& value) {
  if (!prefs || !value.value || !*value.value) return;
  const Profile& profile = **value.value;
  if (!prefs->setString(storedProfileKey(profile.id), profile.toJson().dump()))
    debugLog("Profile", "the profile could not be stored");
}

}  // namespace

ojson newProfileRow(const ojson& user) {
  std::optional<std::string> name;
  if (user.is_object()) {
    const auto meta = user.find("user_metadata");
    if (meta != user.end() && meta->is_object()) {
      const auto full = meta->find("full_name");
      if (full != meta->end() && full->is_string() && !full->get<std::string>().empty()) name = full->get<std::string>();
    }
    const auto email = user.find("email");
    if (!name && email != user.end() && email->is_string() && !email->get<std::string>().empty()) {
      const std::string& address = email->get_ref<const std::string&>();
      name = address.substr(0, address.find('@'));
    }
  }
  return ojson{{"id", user.is_object() ? user.value("id", std::string()) : std::string()},
               {"display_name", name ? ojson(*name) : ojson(nullptr)},
               {"timezone", kDefaultProfileTimezone},
               {"role", kDefaultProfileRole}};
}

ProfileNotifier::ProfileNotifier(ProfileValue value) { setState(std::move(value)); }

ProfileNotifier::ProfileNotifier(Ref& ref) {
  (void)ref.watch(authStateProvider);
  const auto client = ref.watch(supabaseClientProvider);
  const auto& session = client ? client->currentSession() : std::optional<backend::AuthSession>();
  if (!session || session->userId().empty()) {
    setData(std::nullopt);
    return;
  }
  const std::string userId = session->userId();
  const ojson user = session->user;
  // The last profile the cloud gave stands in at once and while the cloud cannot be
  // reached, so the display zone and the name do not depend on the server being up.
  std::shared_ptr<PreferencesStore> prefs = ref.watch(preferencesStoreProvider);
  const std::optional<Profile> stored = readStoredProfile(prefs.get(), userId);
  if (stored) setData(*stored);
  auto failed = [this, stored](const std::string& error) {
    if (!stored) return setError(error);
    debugLog("Profile", "the cloud's profile could not be read, the stored one stays: " + error);
  };
  auto settle = [this, prefs](ProfileValue value) {
    storeProfile(prefs.get(), value);
    setState(std::move(value));
  };
  std::weak_ptr<bool> alive = _alive;
  std::weak_ptr<backend::CloudClient> weakClient = client;
  auto query = backend::RestQuery("profiles").select("*").eq("id", userId).limit(1);
  client->select(query, [this, alive, weakClient, user, failed, settle](const backend::CloudReply& reply) {
    if (alive.expired()) return;
    if (reply.error) return failed(reply.error->message);
    if (!reply.body.is_array()) return setError("Profile read gave no row list");
    if (!reply.body.empty()) return settle(valueOf(reply.body.front()));
    auto c = weakClient.lock();
    if (!c) return setData(std::nullopt);
    ojson row = newProfileRow(user);
    c->insert(backend::RestQuery("profiles"), row, [alive, row, failed, settle](const backend::CloudReply& inserted) mutable {
      if (alive.expired()) return;
      if (inserted.error) return failed(inserted.error->message);
      // The server's own creation time is not read back.
      row["created_at"] = isoUtcMs(nowMs());
      settle(valueOf(row));
    });
  });
}

const NotifierProvider<ProfileNotifier> profileProvider(
    "profileProvider", [](Ref& ref) { return std::make_shared<ProfileNotifier>(ref); });

Override overrideProfile(ProfileValue value) {
  return profileProvider.overrideWith([value](Ref&) { return std::make_shared<ProfileNotifier>(value); });
}

}  // namespace vp::state
