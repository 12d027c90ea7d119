#pragma once
// Keeps the broker-sync counters in the preferences store under "import_analytics".
// Every update starts from the record the previous one left (the first from the stored
// record, loaded on first use) and writes the whole record back, so updates that arrive
// close together, from any thread, lose no count.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/import/analytics/import_analytics.h"

namespace vp {

class PreferencesStore;

inline constexpr const char* kImportAnalyticsPrefKey = "import_analytics";

// The stored record; the empty record when none is stored or it cannot be read.
ImportAnalytics loadImportAnalytics(const PreferencesStore& prefs);

class ImportAnalyticsRecorder {
 public:
  // `prefs` is not owned and must outlive the recorder.
  explicit ImportAnalyticsRecorder(PreferencesStore& prefs);

  ImportAnalytics current();

  // One sync of a connection of `brokerType`. Each error message counts once in its
  // category. Returns false when the record could not be written to disk (it is still
  // the current value and goes out with the next write).
  bool recordSync(const std::string& brokerType, const std::vector<std::string>& errors,
                  bool success, int64_t tradesImported);
  // A connection added (true) or removed (false); a count never drops below 0.
  bool recordConnectionChange(const std::string& brokerType, bool connected);

 private:
  ImportAnalytics& _valueLocked();
  bool _saveLocked();

  PreferencesStore& _prefs;
  std::mutex _mutex;
  std::optional<ImportAnalytics> _value;  // loaded on first use
};

}  // namespace vp
