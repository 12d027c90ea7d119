/*
 * Keeps the session storage and the user's metadata in step with the client's session, and
 * supplies the auth service and version around that. The sync provider listens to the client: each
 * session's access token goes to the storage, a real end of the session clears it, and a sign-in
 * or start also stamps platform, version and channel on the user. The stamp is sent only when the
 * metadata differs from it.
 */
#include "state/providers/auth_provider.h"

#include "domain/utils/log.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/session_storage.h"
#include "services/platform/credential_store.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

namespace {

constexpr const char* kChannel = "stable";

// The key and its type are checked before the read, because a const lookup of a missing key is
// undefined and get<std::string>() throws on other types. One missing or different entry is enough
// to stamp again.
bool alreadyStamped(const backend::ojson& metadata, const std::string& version) {
  const auto is = [&metadata](const char* key, const std::string& value) {
    return metadata.contains(key) && metadata[key].is_string() && metadata[key].get<std::string>() == value;
  };
  return metadata.is_object() && is("platform", runningPlatformName()) && is("app_version", version) &&
         is("app_channel", kChannel);
}

void stampUser(backend::CloudClient& client, const backend::AuthSession& session, const AppVersion& version) {
  // Version "1.4.0" with build "27" gives "1.4.0+27", so a new build alone also renews the stamp.
  const std::string versionText = version.version + "+" + version.build;
  backend::ojson metadata = session.user.value("user_metadata", backend::ojson::object());
  // value() falls back only for a missing key; a stored null or text comes through and is replaced
  // here, as keys cannot be set on text.
  if (!metadata.is_object()) metadata = backend::ojson::object();
  if (alreadyStamped(metadata, versionText)) return;
  // The three entries are set on a copy of the existing metadata, so its other entries are sent
  // along unchanged.
  metadata["platform"] = runningPlatformName();
  metadata["app_version"] = versionText;
  metadata["app_channel"] = kChannel;
  // A failure is only logged; the next sign-in or start compares the metadata again and retries if
  // the stamp is still missing.
  client.updateUser(backend::ojson{{"data", metadata}}, [](const backend::AuthResponse& response) {
    if (response.error) debugLog("Auth", "Platform stamp failed: " + response.error->message);
  });
}

}  // namespace

const char* runningPlatformName() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

const Provider<std::shared_ptr<backend::SessionStorage>> sessionStorageProvider("sessionStorageProvider", [](Ref&) {
  return std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
});

const Provider<std::shared_ptr<backend::WebAuthHelper>> webAuthHelperProvider(
    "webAuthHelperProvider", [](Ref&) { return std::shared_ptr<backend::WebAuthHelper>(); });

const Provider<std::shared_ptr<backend::AuthService>> authServiceProvider("authServiceProvider", [](Ref& ref) {
  return std::make_shared<backend::AuthService>(ref.watch(supabaseClientProvider), ref.watch(webAuthHelperProvider));
});

const Provider<AsyncValue<AppVersion>> currentVersionProvider("currentVersionProvider", [](Ref&) {
  // The build comes first, following the field order of AppVersion.
  return AsyncValue<AppVersion>::data(AppVersion{VP_BUILD_NUMBER, VP_APP_VERSION});
});

const Provider<bool> sessionSyncProvider("sessionSyncProvider", [](Ref& ref) {
  auto client = ref.watch(supabaseClientProvider);
  if (!client) return false;
  auto storage = ref.read(sessionStorageProvider);
  const AsyncValue<AppVersion> version = ref.read(currentVersionProvider);
  // The client holds the listener, so a strong pointer captured in it would form a cycle and keep
  // the client alive.
  std::weak_ptr<backend::CloudClient> weak = client;
  const int id = client->onAuthStateChange([weak, storage, version](const backend::AuthState& state) {
    using backend::AuthChangeEvent;
    if (!state.session) {
      // A transient event (a refresh that failed and will be retried) is no sign-out: the
      // store, broker credentials included, stays as it is.
      if (state.event == AuthChangeEvent::signedOut || state.event == AuthChangeEvent::initialSession)
        storage->clear();
      return;
    }
    // Saved for every event that carries a session, so a refreshed token replaces the old one; the
    // stamp below is limited to two events.
    storage->saveAccessToken(state.session->accessToken);
    if (state.event != AuthChangeEvent::signedIn && state.event != AuthChangeEvent::initialSession) return;
    auto c = weak.lock();
    if (!c) return;
    if (!version.value) {
      debugLog("Auth", "Platform stamp failed: " + (version.error.empty() ? std::string("no version") : version.error));
      return;
    }
    stampUser(*c, *state.session, *version.value);
  });
  // The listener is removed through the weak pointer too, so a client that went first is no
  // problem.
  ref.onDispose([weak, id] {
    if (auto c = weak.lock()) c->removeAuthListener(id);
  });
  return true;
});

}  // namespace vp::state
