#pragma once
// The signed-in user's id, or the local placeholder when there is no backend or no session.
#include <memory>
#include <string>

#include "services/cloud/cloud_client.h"
#include "state/container/provider_container.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

inline constexpr const char* kDevLocalUserId = "dev-local-user";

// Made again on every change of the auth state, so a sign-in or sign-out re-keys its readers.
inline const Provider<std::string> currentUserIdProvider("currentUserIdProvider", [](Ref& ref) {
  (void)ref.watch(authStateProvider);
  const auto& client = ref.watch(supabaseClientProvider);
  if (!client) return std::string(kDevLocalUserId);
  return client->currentUserId().value_or(kDevLocalUserId);
});

}  // namespace vp::state
