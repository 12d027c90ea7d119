#pragma once
// View settings of the trades screen kept per sheet in the preferences store: how many
// leftmost columns stay in place, and the metrics hidden from the metrics banner. Both
// families are keyed by the sheet id (the empty text without a sheet).
#include <memory>
#include <set>
#include <string>

#include "domain/statistics/metric_chip_data.h"
#include "state/container/provider_container.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

// 0, 1 or 2 frozen columns; 2 until the sheet stores another count.
class FrozenColumnNotifier : public Notifier<int> {
 public:
  static constexpr int kDefaultCount = 2;
  FrozenColumnNotifier(std::shared_ptr<PreferencesStore> prefs, std::string key);
  // Clamps to 0..2, publishes, then stores.
  void setCount(int count);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
  std::string _prefKey;
};

class HiddenMetricsNotifier : public Notifier<std::set<MetricId>> {
 public:
  HiddenMetricsNotifier(std::shared_ptr<PreferencesStore> prefs, std::string key);
  // Adds to the hidden set; stores only when the set grew.
  void hideMany(const std::set<MetricId>& metrics);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
  std::string _prefKey;
};

extern const NotifierFamily<FrozenColumnNotifier, std::string> frozenColumnProvider;
extern const NotifierFamily<HiddenMetricsNotifier, std::string> hiddenMetricsProvider;

}  // namespace vp::state
