#pragma once
// What the router's redirects look at, and the shell's broker-icon flag. The router itself (app/router) is rebuilt from this
// snapshot whenever it changes.
#include <memory>

#include "state/container/provider_container.h"
#include "state/providers/account_links_provider.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/team_provider.h"

namespace vp::state {

enum class RouterAuthStatus { authenticated, unauthenticated, unknown };

struct RouterSnapshot {
  RouterAuthStatus auth = RouterAuthStatus::unknown;
  bool backendConfigured = false;
  bool hasStorageMode = true;  // false only once the mode has loaded and none is chosen
  bool isTeam = false;
  bool mustSetPassword = false;  // signed in by a recovery or set-password link, or provisioned
  bool operator==(const RouterSnapshot&) const = default;
};

// A sign-in state without a value counts as unknown.
inline const Provider<RouterSnapshot> routerSnapshotProvider("routerSnapshotProvider", [](Ref& ref) {
  RouterSnapshot s;
  s.backendConfigured = ref.watch(supabaseConfiguredProvider);
  const auto& auth = ref.watch(authStateProvider);
  if (auth.isLoading() || !auth.hasValue() || *auth.value == AuthStatus::unknown) {
    s.auth = RouterAuthStatus::unknown;
  } else {
    s.auth = *auth.value == AuthStatus::authenticated ? RouterAuthStatus::authenticated
                                                      : RouterAuthStatus::unauthenticated;
  }
  s.hasStorageMode = ref.watch(hasSyncModeProvider);
  s.isTeam = ref.watch(isTeamProvider);
  s.mustSetPassword = s.auth == RouterAuthStatus::authenticated && ref.watch(passwordSetupProvider);
  return s;
});

// Whether the sheet selector shows each sheet's broker icon. Seeded at start-up from
// "ui_show_broker_icon_in_selector" (default true); nothing changes it afterwards.
class ShowBrokerIconNotifier : public Notifier<bool> {
 public:
  explicit ShowBrokerIconNotifier(bool show = true) : Notifier(show) {}
};

inline const NotifierProvider<ShowBrokerIconNotifier> showBrokerIconInSelectorProvider(
    "showBrokerIconInSelectorProvider", [](Ref&) { return std::make_shared<ShowBrokerIconNotifier>(true); });

}  // namespace vp::state
