#pragma once
// The holders of the per-broker import options. Each loads its record from the
// preferences at creation and writes every change back at once; they live for the whole
// run. A failed read leaves the defaults (plan skip, automatic zone).
#include <memory>
#include <optional>
#include <string>

#include "services/import/options/broker_import_options.h"
#include "state/container/provider_container.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

namespace detail {
std::optional<std::string> readZonePref(const PreferencesStore* prefs, const std::string& key);
std::optional<std::string> readTextPref(const PreferencesStore* prefs, const std::string& key);
// Removes the key for none; false when the store could not be written.
bool writeZonePref(PreferencesStore* prefs, const std::string& key, const std::optional<std::string>& zone);
bool writeTextPref(PreferencesStore* prefs, const std::string& key, const std::string& value);
}  // namespace detail

// Options with one zone under `zoneKey`.
template <class Options>
class ZoneImportOptionsNotifier : public Notifier<Options> {
 public:
  ZoneImportOptionsNotifier(std::shared_ptr<PreferencesStore> prefs, std::string zoneKey)
      : _prefs(std::move(prefs)), _zoneKey(std::move(zoneKey)) {
    _loadFromPrefs();
  }
  // Watchers see the new zone at once; the key is removed for none. False when the write
  // failed (the state keeps the choice for this run).
  bool setTimezone(std::optional<std::string> zone) {
    _replaceZone(zone);
    return detail::writeZonePref(_prefs.get(), _zoneKey, zone);
  }
  const std::string& zoneKey() const { return _zoneKey; }

 protected:
  void _loadFromPrefs() { _replaceZone(detail::readZonePref(_prefs.get(), _zoneKey)); }
  void _replaceZone(std::optional<std::string> zone) {
    Options next = this->state();
    next.timezoneId = std::move(zone);
    this->setState(std::move(next));
  }
  std::shared_ptr<PreferencesStore> _prefs;
  std::string _zoneKey;
};

// Options with a commission plan under `planKey` besides the zone.
template <class Options, class PlanX>
class PlanImportOptionsNotifier : public ZoneImportOptionsNotifier<Options> {
 public:
  using Plan = decltype(Options{}.plan);
  PlanImportOptionsNotifier(std::shared_ptr<PreferencesStore> prefs, std::string planKey, std::string zoneKey)
      : ZoneImportOptionsNotifier<Options>(prefs, std::move(zoneKey)), _planKey(std::move(planKey)) {
    const auto stored = detail::readTextPref(this->_prefs.get(), _planKey);
    this->setState(this->state().copyWith(
        PlanX::fromId(stored ? std::optional<std::string_view>(*stored) : std::nullopt)));
  }
  // skip is written as "skip", never removed.
  bool setPlan(Plan plan) {
    this->setState(this->state().copyWith(plan));
    return detail::writeTextPref(this->_prefs.get(), _planKey, std::string(PlanX::id(plan)));
  }

 private:
  std::string _planKey;
};

using TradovateImportOptionsNotifier = PlanImportOptionsNotifier<TradovateImportOptions, TradovatePlanX>;
using NinjaTraderImportOptionsNotifier = PlanImportOptionsNotifier<NinjaTraderImportOptions, NinjaTraderPlanX>;
using LightspeedImportOptionsNotifier = ZoneImportOptionsNotifier<LightspeedImportOptions>;
using OandaImportOptionsNotifier = ZoneImportOptionsNotifier<OandaImportOptions>;
using TradingViewImportOptionsNotifier = ZoneImportOptionsNotifier<TradingViewImportOptions>;
using WebullImportOptionsNotifier = ZoneImportOptionsNotifier<WebullImportOptions>;
using WallClockImportOptionsNotifier = ZoneImportOptionsNotifier<WallClockImportOptions>;

extern const NotifierProvider<TradovateImportOptionsNotifier> tradovateImportOptionsProvider;
extern const NotifierProvider<NinjaTraderImportOptionsNotifier> ninjatraderImportOptionsProvider;
extern const NotifierProvider<LightspeedImportOptionsNotifier> lightspeedImportOptionsProvider;
extern const NotifierProvider<OandaImportOptionsNotifier> oandaImportOptionsProvider;
extern const NotifierProvider<TradingViewImportOptionsNotifier> tradingViewImportOptionsProvider;
extern const NotifierProvider<WebullImportOptionsNotifier> webullImportOptionsProvider;
// Keyed by preset key ("cqg", "ftmo", "match_trader", "mt5", "mt4"); one holder per key.
extern const NotifierFamily<WallClockImportOptionsNotifier, std::string> wallClockImportOptionsProvider;

// "<presetKey>_timezone".
std::string wallClockTimezonePrefKey(const std::string& presetKey);

// The zone an import runs in: the chosen one when set and not "auto", else the user's
// display zone (userTimezoneNameProvider). A chosen name the zone database lacks is passed
// on as it is; the importers then read in the computer's zone.
std::string resolveBrokerImportTimezone(ProviderContainer& container, const std::optional<std::string>& zoneId);

}  // namespace vp::state
