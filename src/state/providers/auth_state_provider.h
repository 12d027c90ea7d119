#pragma once
// The backend session's authentication state. Until the backend client exists there is no
// session: the value is "unauthenticated" from the start.
#include "state/container/provider_container.h"

namespace vp::state {

enum class AuthStatus { authenticated, unauthenticated };

// Loading while the state is not yet known.
inline const Provider<AsyncValue<AuthStatus>> authStateProvider(
    "authStateProvider", [](Ref&) { return AsyncValue<AuthStatus>::data(AuthStatus::unauthenticated); });

inline bool isAuthenticated(const AsyncValue<AuthStatus>& value) {
  return value.kind == AsyncValue<AuthStatus>::Kind::data && value.value == AuthStatus::authenticated;
}

}  // namespace vp::state
