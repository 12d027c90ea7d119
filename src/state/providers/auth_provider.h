#pragma once
// The auth service of the sign-in screens, the secure store's session entries, the app's
// version, and the listener that mirrors the session into the store and stamps the user.
#include <memory>
#include <string>

#include "state/container/provider_container.h"

namespace vp::backend {
class AuthService;
class SessionStorage;
class WebAuthHelper;
}  // namespace vp::backend

namespace vp::state {

// Over an in-memory store unless start-up gives the system's.
extern const Provider<std::shared_ptr<backend::SessionStorage>> sessionStorageProvider;
// The browser sign-in helper; none where the platform gives none.
extern const Provider<std::shared_ptr<backend::WebAuthHelper>> webAuthHelperProvider;
extern const Provider<std::shared_ptr<backend::AuthService>> authServiceProvider;

struct AppVersion {
  std::string build;
  std::string version;
  bool operator==(const AppVersion&) const = default;
};
// From the build's version settings.
extern const Provider<AsyncValue<AppVersion>> currentVersionProvider;

// "linux" on this build, "windows" on Windows, "macos" on macOS.
const char* runningPlatformName();

// Installs the session listener while there is a client; the value says whether it did.
// Kept alive by the root window.
extern const Provider<bool> sessionSyncProvider;

}  // namespace vp::state
