#pragma once
// The metrics a banner pins, in the user's order, per scope (a sheet id, the empty text
// without a sheet, or a scope of the mentor views), kept in "metrics_pinned_<scope>".
#include <memory>
#include <string>
#include <vector>

#include "domain/statistics/metric_chip_data.h"
#include "state/container/provider_container.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

class PinnedMetricsNotifier : public Notifier<std::vector<MetricId>> {
 public:
  static constexpr size_t kMaxPinned = 15;
  static const std::vector<MetricId>& defaultPins();

  // Starts with the defaults and reads the stored list at once (the store is in memory).
  PinnedMetricsNotifier(std::shared_ptr<PreferencesStore> prefs, std::string scope);

  // Unpins a pinned metric or pins one at the end; false (and no change) when 15 are
  // pinned already.
  bool toggle(MetricId metric);
  // Moves the metric at `oldIndex` to `newIndex` of the list without it (clamped to the
  // last place). Pairs outside 0 <= old < length, new <= length change nothing.
  void reorder(int oldIndex, int newIndex);

 private:
  void _load();
  void _save(const std::vector<MetricId>& list);
  std::shared_ptr<PreferencesStore> _prefs;
  std::string _prefKey;
};

extern const NotifierFamily<PinnedMetricsNotifier, std::string> pinnedMetricIdsProvider;

}  // namespace vp::state
