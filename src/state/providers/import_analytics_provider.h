#pragma once
// The broker-sync counters as state: loads the stored record, and records syncs and
// connection changes through one recorder, so writes close together lose no count.
#include <memory>
#include <string>
#include <vector>

#include "services/import/analytics/import_analytics_recorder.h"
#include "state/container/provider_container.h"

namespace vp::state {

class ImportAnalyticsNotifier : public AsyncNotifier<ImportAnalytics> {
 public:
  // `prefs` is shared with the container's preferences store.
  explicit ImportAnalyticsNotifier(std::shared_ptr<PreferencesStore> prefs);

  void recordSync(const std::string& brokerType, const std::vector<std::string>& errors,
                  bool success, int64_t tradesImported);
  void recordConnectionChange(const std::string& brokerType, bool connected);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
  ImportAnalyticsRecorder _recorder;
};

extern const NotifierProvider<ImportAnalyticsNotifier> importAnalyticsProvider;

}  // namespace vp::state
