#pragma once
// The start-up steps that run before the root window: they prepare the process and make the
// root state container. Split from main so the failure path can be tested.
#include <memory>
#include <stdexcept>
#include <string>

#include "state/container/provider_container.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::app {

// Values read from the preferences store at start, each with its default.
struct StartupPreferences {
  bool sidebarCollapsed = false;
  bool showBrokerIconInSelector = true;
  bool propCalcInstrumentsCollapsed = false;
  bool propCalcStreaksCollapsed = false;
  bool operator==(const StartupPreferences&) const = default;
};

// A step whose failure stops start-up before the window shows.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StartupResult {
  std::unique_ptr<state::ProviderContainer> container;
  StartupPreferences preferences;
};

// Time zones, broker registry, the images folder (errors ignored) and the legacy image
// move in the background, the backend client, the preferences store and the root container.
// Throws StartupError naming the step that failed.
StartupResult prepareStartup(const state::BackendConfig& backend);

// Deletes "<documents>/broker-debug" with everything in it; failures are ignored.
void deleteBrokerDebugFolder();

}  // namespace vp::app
