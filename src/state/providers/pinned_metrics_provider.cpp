#include "state/providers/pinned_metrics_provider.h"

#include <algorithm>

#include "data/preferences/preferences_store.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

const std::vector<MetricId>& PinnedMetricsNotifier::defaultPins() {
  static const std::vector<MetricId> pins = {MetricId::tradesCount, MetricId::wrTrades,    MetricId::totalR,
                                             MetricId::pnlNet,      MetricId::profitFactor, MetricId::expectancy,
                                             MetricId::maxDrawdown, MetricId::avgWin,      MetricId::oneToOneRate,
                                             MetricId::sharpe};
  return pins;
}

PinnedMetricsNotifier::PinnedMetricsNotifier(std::shared_ptr<PreferencesStore> prefs, std::string scope)
    : Notifier(defaultPins()), _prefs(std::move(prefs)), _prefKey("metrics_pinned_" + scope) {
  _load();
}

void PinnedMetricsNotifier::_load() {
  if (!_prefs) return;
  const auto stored = _prefs->getStringList(_prefKey);
  if (!stored) return;
  std::vector<MetricId> list;
  for (const auto& name : *stored) {
    auto id = metricIdFromName(name);
    // realR never has a value of its own, so a pin of it would stay empty for ever.
    if (!id || *id == MetricId::realR) continue;
    list.push_back(*id);
  }
  if (list.size() > kMaxPinned) list.resize(kMaxPinned);
  const bool shrank = list.size() < stored->size();
  setState(list);
  if (shrank) _save(list);
}

void PinnedMetricsNotifier::_save(const std::vector<MetricId>& list) {
  if (!_prefs) return;
  std::vector<std::string> names;
  names.reserve(list.size());
  for (MetricId id : list) names.emplace_back(metricIdName(id));
  _prefs->setStringList(_prefKey, names);
}

bool PinnedMetricsNotifier::toggle(MetricId metric) {
  std::vector<MetricId> next = state();
  auto at = std::find(next.begin(), next.end(), metric);
  if (at != next.end()) {
    next.erase(at);
  } else {
    if (next.size() >= kMaxPinned) return false;
    next.push_back(metric);
  }
  setState(next);
  _save(next);
  return true;
}

void PinnedMetricsNotifier::reorder(int oldIndex, int newIndex) {
  const int length = static_cast<int>(state().size());
  if (oldIndex < 0 || oldIndex >= length || newIndex > length) return;
  std::vector<MetricId> next = state();
  const MetricId moved = next[size_t(oldIndex)];
  next.erase(next.begin() + oldIndex);
  const int at = std::clamp(newIndex, 0, length - 1);
  next.insert(next.begin() + at, moved);
  setState(next);
  _save(next);
}

const NotifierFamily<PinnedMetricsNotifier, std::string> pinnedMetricIdsProvider(
    "pinnedMetricIdsProvider", [](Ref& ref, const std::string& scope) {
      return std::make_shared<PinnedMetricsNotifier>(ref.watch(preferencesStoreProvider), scope);
    });

}  // namespace vp::state
