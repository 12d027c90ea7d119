#include "app/startup.h"

#include <filesystem>

#include <QThreadPool>

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/app_paths.h"
#include "services/broker_adapters/broker_registry.h"
#include "services/platform/app_dirs.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/router_provider.h"
#include "state/providers/sidebar_layout_provider.h"

namespace vp::app {

StartupResult prepareStartup(const state::BackendConfig& backend) {
  // The time-zone database loads on first use; touching it here keeps that off later frames.
  (void)utcZone();
  (void)localZone();
  BrokerRegistry::initialize();
  try {
    (void)AppPaths::imagesDir();
  } catch (const std::exception& e) {
    debugLog("Startup", std::string("images folder: ") + e.what());
  }
  QThreadPool::globalInstance()->start([] { AppPaths::migrateImagesInBackground(); });

  bool backendReady = false;
  try {
    state::validateBackendConfig(backend);
    // No backend client ships in this build: a configured address is checked, not used.
    backendReady = false;
  } catch (const std::exception& e) {
    throw StartupError(std::string("The cloud backend could not be initialised: ") + e.what());
  }

  std::shared_ptr<PreferencesStore> store;
  try {
    store = std::make_shared<PreferencesStore>(AppPaths::dataDir() / "preferences.json");
  } catch (const std::exception& e) {
    throw StartupError(std::string("The preferences could not be opened: ") + e.what());
  }

  StartupResult result;
  auto& p = result.preferences;
  p.sidebarCollapsed = store->getBool(state::kSidebarCollapsedKey).value_or(false);
  p.showBrokerIconInSelector = store->getBool("ui_show_broker_icon_in_selector").value_or(true);
  p.propCalcInstrumentsCollapsed = store->getBool("prop_calc_instruments_collapsed").value_or(false);
  p.propCalcStreaksCollapsed = store->getBool("prop_calc_streaks_collapsed").value_or(false);

  std::vector<state::Override> overrides;
  overrides.push_back(state::preferencesStoreProvider.overrideWithValue(store));
  overrides.push_back(state::sidebarLayoutProvider.overrideWith(
      [store](state::Ref&) { return std::make_shared<state::SidebarLayoutNotifier>(store); }));
  const bool showIcons = p.showBrokerIconInSelector;
  overrides.push_back(state::showBrokerIconInSelectorProvider.overrideWith(
      [showIcons](state::Ref&) { return std::make_shared<state::ShowBrokerIconNotifier>(showIcons); }));
  // The two prop-calculator flags are read above; their state holders arrive with the
  // calculator and take their overrides from `preferences` then.
  overrides.push_back(state::supabaseConfiguredProvider.overrideWithValue(backendReady));
  result.container = std::make_unique<state::ProviderContainer>(std::move(overrides));
  return result;
}

void deleteBrokerDebugFolder() {
  try {
    std::error_code ec;
    const std::filesystem::path documents = documentsRoot();
    // Only ever below an absolute documents folder, never the working folder.
    if (documents.empty() || !documents.is_absolute()) return;
    const std::filesystem::path folder = documents / "broker-debug";
    std::filesystem::remove_all(folder, ec);
    if (ec) debugLog("Startup", "broker-debug not deleted: " + ec.message());
  } catch (const std::exception& e) {
    debugLog("Startup", std::string("broker-debug not deleted: ") + e.what());
  }
}

}  // namespace vp::app
