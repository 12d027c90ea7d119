#pragma once
// The signed-in user's id, or the local placeholder when there is no backend or no session.
#include <string>

#include "state/container/provider_container.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

inline constexpr const char* kDevLocalUserId = "dev-local-user";

// Until the backend client exists there is never a session, so every run is local.
inline const Provider<std::string> currentUserIdProvider("currentUserIdProvider", [](Ref& ref) {
  (void)ref.watch(supabaseConfiguredProvider);
  return std::string(kDevLocalUserId);
});

}  // namespace vp::state
