#pragma once
// The cloud backend's build settings and whether its client was initialised. A build
// without an address runs the whole journal locally: nothing is initialised, nothing
// redirects, and the user is the local placeholder.
#include <string>

#include "state/container/provider_container.h"

namespace vp::state {

struct BackendConfig {
  std::string url;
  std::string publishableKey;  // never logged
  bool configured() const { return !url.empty(); }
};

// The values compiled in (empty unless the build sets them).
BackendConfig backendConfigFromBuild();

// Checks a configured backend before start-up goes on; throws std::runtime_error naming
// what is wrong (an address that is not http(s), a missing key).
void validateBackendConfig(const BackendConfig& config);

// True when the backend client has been initialised; `main` overrides it then.
inline const Provider<bool> supabaseConfiguredProvider("supabaseConfiguredProvider",
                                                       [](Ref&) { return false; });

}  // namespace vp::state
