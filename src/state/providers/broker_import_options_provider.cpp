/*
 * Binds each broker's import options to their preference keys and settles the time zone an import
 * runs in. The notifier templates load and store through the helpers in `detail`, while the
 * providers here supply only the store and the keys. Options with a plan take two keys, the others
 * one, and the wall-clock family builds its key from the preset.
 */
#include "state/providers/broker_import_options_provider.h"

#include "data/preferences/preferences_store.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

namespace detail {

// A missing store reads like a missing key, so the holders need no check of their own.
std::optional<std::string> readTextPref(const PreferencesStore* prefs, const std::string& key) {
  if (!prefs) return std::nullopt;
  return prefs->getString(key);
}

// An empty stored name counts as no choice, so it never reaches the options as a zone. Plan texts
// are read without this step and go to fromId even when empty.
std::optional<std::string> readZonePref(const PreferencesStore* prefs, const std::string& key) {
  auto zone = readTextPref(prefs, key);
  if (!zone || zone->empty()) return std::nullopt;
  return zone;
}

bool writeZonePref(PreferencesStore* prefs, const std::string& key, const std::optional<std::string>& zone) {
  if (!prefs) return false;
  // Removing the key makes the next load find none again, which is how the automatic zone survives
  // a restart.
  return zone ? prefs->setString(key, *zone) : prefs->remove(key);
}

// A missing store counts as a failed write, so setPlan returns false though the plan has changed
// in memory.
bool writeTextPref(PreferencesStore* prefs, const std::string& key, const std::string& value) {
  return prefs && prefs->setString(key, value);
}

}  // namespace detail

const NotifierProvider<TradovateImportOptionsNotifier> tradovateImportOptionsProvider(
    "tradovateImportOptionsProvider", [](Ref& ref) {
      // The plan key goes before the zone key. Both are plain strings, so the compiler would
      // accept them swapped and each option would then read the other's entry.
      return std::make_shared<TradovateImportOptionsNotifier>(ref.read(preferencesStoreProvider),
                                                              "tradovate_perf_plan", "tradovate_timezone");
    });

const NotifierProvider<NinjaTraderImportOptionsNotifier> ninjatraderImportOptionsProvider(
    "ninjatraderImportOptionsProvider", [](Ref& ref) {
      return std::make_shared<NinjaTraderImportOptionsNotifier>(ref.read(preferencesStoreProvider),
                                                                "ninjatrader_plan", "ninjatrader_timezone");
    });

const NotifierProvider<LightspeedImportOptionsNotifier> lightspeedImportOptionsProvider(
    "lightspeedImportOptionsProvider", [](Ref& ref) {
      return std::make_shared<LightspeedImportOptionsNotifier>(ref.read(preferencesStoreProvider),
                                                               "lightspeed_timezone");
    });

const NotifierProvider<OandaImportOptionsNotifier> oandaImportOptionsProvider("oandaImportOptionsProvider", [](Ref& ref) {
  return std::make_shared<OandaImportOptionsNotifier>(ref.read(preferencesStoreProvider), "oanda_timezone");
});

const NotifierProvider<TradingViewImportOptionsNotifier> tradingViewImportOptionsProvider(
    "tradingViewImportOptionsProvider", [](Ref& ref) {
      return std::make_shared<TradingViewImportOptionsNotifier>(ref.read(preferencesStoreProvider),
                                                                "tradingview_timezone");
    });

const NotifierProvider<WebullImportOptionsNotifier> webullImportOptionsProvider("webullImportOptionsProvider",
                                                                                [](Ref& ref) {
  return std::make_shared<WebullImportOptionsNotifier>(ref.read(preferencesStoreProvider), "webull_timezone");
});

// "mt5" becomes "mt5_timezone". The fixed zone keys above end the same way, so a preset named like
// one of their prefixes would share its entry.
std::string wallClockTimezonePrefKey(const std::string& presetKey) { return presetKey + "_timezone"; }

const NotifierFamily<WallClockImportOptionsNotifier, std::string> wallClockImportOptionsProvider(
    "wallClockImportOptionsProvider", [](Ref& ref, const std::string& presetKey) {
      // The derived key keeps presets apart: a zone chosen for one leaves the others as they were.
      return std::make_shared<WallClockImportOptionsNotifier>(ref.read(preferencesStoreProvider),
                                                              wallClockTimezonePrefKey(presetKey));
    });

std::string resolveBrokerImportTimezone(ProviderContainer& container, const std::optional<std::string>& zoneId) {
  // "Europe/Paris" is returned as it is, while none, an empty text and "auto" all fall through to
  // the user's zone.
  if (zoneId && !zoneId->empty() && *zoneId != "auto") return *zoneId;
  // Read once at the call; the caller gets a copy of the name, which a later change of the display
  // zone does not alter.
  return container.read(userTimezoneNameProvider);
}

}  // namespace vp::state
