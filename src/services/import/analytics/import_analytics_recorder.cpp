#include "services/import/analytics/import_analytics_recorder.h"

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"

namespace vp {

ImportAnalytics loadImportAnalytics(const PreferencesStore& prefs) {
  const std::optional<std::string> text = prefs.getString(kImportAnalyticsPrefKey);
  if (!text) return {};
  const std::optional<Json> json = parseJson(*text);
  std::optional<ImportAnalytics> record = json ? ImportAnalytics::fromJson(*json) : std::nullopt;
  if (!record) {
    debugLog("Import", "stored import analytics unreadable; starting from an empty record");
    return {};
  }
  return *record;
}

ImportAnalyticsRecorder::ImportAnalyticsRecorder(PreferencesStore& prefs) : _prefs(prefs) {}

ImportAnalytics ImportAnalyticsRecorder::current() {
  std::lock_guard lock(_mutex);
  return _valueLocked();
}

bool ImportAnalyticsRecorder::recordSync(const std::string& brokerType,
                                         const std::vector<std::string>& errors, bool success,
                                         int64_t tradesImported) {
  std::lock_guard lock(_mutex);
  ImportAnalytics& record = _valueLocked();
  ++record.syncsByBroker[brokerType];
  for (const std::string& message : errors) ++record.errorCounts[categorizeError(message)];
  ++record.totalSyncs;
  if (success) ++record.successfulSyncs;
  record.totalTradesImported += tradesImported;
  record.lastSyncAt = nowMs();
  return _saveLocked();
}

bool ImportAnalyticsRecorder::recordConnectionChange(const std::string& brokerType,
                                                     bool connected) {
  std::lock_guard lock(_mutex);
  ImportAnalytics& record = _valueLocked();
  if (connected) {
    ++record.connectionsByBroker[brokerType];
  } else {
    auto it = record.connectionsByBroker.find(brokerType);
    if (it != record.connectionsByBroker.end() && it->second > 0) --it->second;
  }
  return _saveLocked();
}

ImportAnalytics& ImportAnalyticsRecorder::_valueLocked() {
  if (!_value) _value = loadImportAnalytics(_prefs);
  return *_value;
}

bool ImportAnalyticsRecorder::_saveLocked() {
  return _prefs.setString(kImportAnalyticsPrefKey, toCompactJson(_value->toJson()));
}

}  // namespace vp
