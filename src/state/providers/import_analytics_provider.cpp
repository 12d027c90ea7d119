#include "state/providers/import_analytics_provider.h"

#include "state/providers/preferences_provider.h"

namespace vp::state {

ImportAnalyticsNotifier::ImportAnalyticsNotifier(std::shared_ptr<PreferencesStore> prefs)
    : _prefs(std::move(prefs)), _recorder(*_prefs) {
  setData(_recorder.current());
}

void ImportAnalyticsNotifier::recordSync(const std::string& brokerType,
                                         const std::vector<std::string>& errors, bool success,
                                         int64_t tradesImported) {
  _recorder.recordSync(brokerType, errors, success, tradesImported);
  setData(_recorder.current());
}

void ImportAnalyticsNotifier::recordConnectionChange(const std::string& brokerType, bool connected) {
  _recorder.recordConnectionChange(brokerType, connected);
  setData(_recorder.current());
}

const NotifierProvider<ImportAnalyticsNotifier> importAnalyticsProvider(
    "importAnalyticsProvider", [](Ref& ref) {
      return std::make_shared<ImportAnalyticsNotifier>(ref.read(preferencesStoreProvider));
    });

}  // namespace vp::state
