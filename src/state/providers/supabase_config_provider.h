#pragma once
// The cloud backend's settings and its client. A run without an address keeps the whole
// journal local: no client, nothing redirects, and the user is the local placeholder.
#include <memory>
#include <string>

#include "state/container/provider_container.h"

namespace vp::backend {
class CloudClient;
}

namespace vp::state {

struct BackendConfig {
  std::string url;
  std::string publishableKey;  // never logged
  bool configured() const { return !url.empty(); }
};

// The values compiled in (empty unless the build sets them).
BackendConfig backendConfigFromBuild();
// The build's values with VORN_PLIX_BACKEND_URL and VORN_PLIX_BACKEND_KEY over them, each
// where it is set and not empty.
BackendConfig backendConfigForRun(BackendConfig build);

// Checks a configured backend before start-up goes on; throws std::runtime_error naming
// what is wrong (an address that is not https, or http only for this machine; a missing key).
void validateBackendConfig(const BackendConfig& config);

// The run's backend client, or none; start-up overrides it when a backend is configured.
inline const Provider<std::shared_ptr<backend::CloudClient>> supabaseClientProvider(
    "supabaseClientProvider", [](Ref&) { return std::shared_ptr<backend::CloudClient>(); });

// True when the backend client exists.
inline const Provider<bool> supabaseConfiguredProvider(
    "supabaseConfiguredProvider", [](Ref& ref) { return ref.watch(supabaseClientProvider) != nullptr; });

}  // namespace vp::state
