#pragma once
// Who is signed in, as the router and the rest of the app see it. Without a backend client
// the user counts as signed in (as the local placeholder); with one, the client's auth
// events decide. Loading until the client's first event.
#include <memory>
#include <string>

#include "state/container/provider_container.h"

namespace vp::backend {
class CloudClient;
}

namespace vp::state {

// `unknown` is never produced here: the router uses it while there is no value yet.
enum class AuthStatus { unknown, authenticated, unauthenticated };

// Follows the client's event stream; transient events without a session are dropped.
class AuthStatusNotifier : public AsyncNotifier<AuthStatus> {
 public:
  explicit AuthStatusNotifier(Ref& ref);
  ~AuthStatusNotifier() override;

 private:
  std::weak_ptr<backend::CloudClient> _client;
  int _listener = 0;
};

extern const NotifierProvider<AuthStatusNotifier> authStatusStreamProvider;

inline const Provider<AsyncValue<AuthStatus>> authStateProvider(
    "authStateProvider", [](Ref& ref) { return ref.watch(authStatusStreamProvider); });

inline bool isAuthenticated(const AsyncValue<AuthStatus>& value) {
  return value.kind == AsyncValue<AuthStatus>::Kind::data && value.value == AuthStatus::authenticated;
}

// The sync-log line of a dropped event, `eventName` as the client names it.
std::string transientEventLogLine(const std::string& eventName);

}  // namespace vp::state
