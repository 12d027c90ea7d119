/*
 * Loads each sheet's frozen column count and hidden metrics from the preferences store when their
 * notifier is built, and writes changes back under a key made of a fixed prefix and the sheet id.
 * Without a store both notifiers still work, but their state lives in memory alone.
 */
#include "state/providers/trades_table_prefs.h"

#include <algorithm>
#include <vector>

#include "data/preferences/preferences_store.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

namespace {

// Clamps while still 64 bits wide: 4294967297 gives 2, whereas narrowing to int first would
// typically give 1.
int clampFrozen(int64_t count) { return int(std::clamp<int64_t>(count, 0, 2)); }

}  // namespace

// The store is in memory, so the stored value is published at once.
FrozenColumnNotifier::FrozenColumnNotifier(std::shared_ptr<PreferencesStore> prefs, std::string key)
    : Notifier(kDefaultCount), _prefs(std::move(prefs)), _prefKey("frozen_col_" + key) {
  if (!_prefs) return;
  if (auto old = _prefs->getBool(_prefKey)) {
    // Older versions stored a flag: frozen first column or none.
    int count = *old ? 1 : 0;
    // The flag and the count share one key, so the removal has to come before the write or it
    // would delete the new count.
    _prefs->remove(_prefKey);
    _prefs->setInt(_prefKey, count);
    setState(count);
  } else if (auto stored = _prefs->getInt(_prefKey)) {
    // The stored number is left as it is: a stored 5 shows as 2 until setCount writes again.
    setState(clampFrozen(*stored));
  }
}

void FrozenColumnNotifier::setCount(int count) {
  int clamped = clampFrozen(count);
  setState(clamped);
  if (_prefs) _prefs->setInt(_prefKey, clamped);
}

HiddenMetricsNotifier::HiddenMetricsNotifier(std::shared_ptr<PreferencesStore> prefs, std::string key)
    : _prefs(std::move(prefs)), _prefKey("metrics_hidden_" + key) {
  if (!_prefs) return;
  auto names = _prefs->getStringList(_prefKey);
  if (!names) return;
  std::set<MetricId> hidden;
  for (const auto& name : *names) {
    // Names of metrics that no longer exist are dropped.
    for (int i = 0; i < kMetricIdCount; ++i) {
      // The cast relies on metric ids running from 0 to kMetricIdCount - 1 without gaps.
      auto id = static_cast<MetricId>(i);
      if (metricIdName(id) == name) {
        hidden.insert(id);
        break;
      }
    }
  }
  setState(std::move(hidden));
}

void HiddenMetricsNotifier::hideMany(const std::set<MetricId>& metrics) {
  if (metrics.empty()) return;
  std::set<MetricId> next = state();
  next.insert(metrics.begin(), metrics.end());
  // next contains the whole old set, so equal sizes mean nothing was added.
  if (next.size() == state().size()) return;
  std::vector<std::string> names;
  names.reserve(next.size());
  // Names are collected before next is moved into the state. They are what the constructor matches
  // on, so renaming a metric loses its stored hiding.
  for (MetricId id : next) names.emplace_back(metricIdName(id));
  setState(std::move(next));
  if (_prefs) _prefs->setStringList(_prefKey, names);
}

const NotifierFamily<FrozenColumnNotifier, std::string> frozenColumnProvider(
    "frozenColumnProvider", [](Ref& ref, const std::string& key) {
      return std::make_shared<FrozenColumnNotifier>(ref.watch(preferencesStoreProvider), key);
    });

const NotifierFamily<HiddenMetricsNotifier, std::string> hiddenMetricsProvider(
    "hiddenMetricsProvider", [](Ref& ref, const std::string& key) {
      return std::make_shared<HiddenMetricsNotifier>(ref.watch(preferencesStoreProvider), key);
    });

}  // namespace vp::state
