/*
 * Reduces the client's auth events to signed in or signed out. Without a client it reports signed
 * in at once and registers no listener. Otherwise a sign-out is tested first and wins over any
 * session in the event, a session means signed in, and an initial event without one means signed
 * out.
 */
#include "state/providers/auth_state_provider.h"

#include "services/cloud/cloud_client.h"
#include "data/logging/sync_logger.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

std::string transientEventLogLine(const std::string& eventName) {
  return "authState: ignoring transient null-session event \"" + eventName +
         "\" — NOT a sign-out, no logout/redirect (usually a token refresh failing on a skewed clock)";
}

AuthStatusNotifier::AuthStatusNotifier(Ref& ref) {
  auto client = ref.watch(supabaseClientProvider);
  if (!client) {
    setData(AuthStatus::authenticated);
    return;
  }
  _client = client;
  _listener = client->onAuthStateChange([this](const backend::AuthState& state) {
    using backend::AuthChangeEvent;
    if (state.event == AuthChangeEvent::signedOut) {
      setData(AuthStatus::unauthenticated);
    } else if (state.session) {
      setData(AuthStatus::authenticated);
    } else if (state.event == AuthChangeEvent::initialSession) {
      setData(AuthStatus::unauthenticated);
    } else {
      // The last value stays: a signed-in user remains so when a refresh fails for a while.
      SyncLogger::log(transientEventLogLine(backend::authChangeEventName(state.event)));
    }
  });
}

AuthStatusNotifier::~AuthStatusNotifier() {
  // The listener captures `this` and has to go before the notifier does.
  if (auto c = _client.lock()) c->removeAuthListener(_listener);
}

const NotifierProvider<AuthStatusNotifier> authStatusStreamProvider(
    "authStatusStreamProvider", [](Ref& ref) { return std::make_shared<AuthStatusNotifier>(ref); });

}  // namespace vp::state
