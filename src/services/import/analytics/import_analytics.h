#pragma once
// Running counters of broker-connection activity on this device: syncs, their trades,
// connections and syncs per broker, and error kinds. Kept as one JSON record.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "domain/utils/json.h"

namespace vp {

struct ImportAnalytics {
  int64_t totalSyncs = 0;
  int64_t successfulSyncs = 0;
  int64_t totalTradesImported = 0;
  std::map<std::string, int64_t> connectionsByBroker;  // added minus removed, never below 0
  std::map<std::string, int64_t> syncsByBroker;
  std::map<std::string, int64_t> errorCounts;  // by categorizeError
  std::optional<int64_t> lastSyncAt;           // epoch ms; stored as local wall clock

  bool operator==(const ImportAnalytics&) const = default;

  // Keys in the stored order; "lastSyncAt" is the local date-time without a zone
  // designator ("2024-01-15T10:00:00.000") or null.
  Json toJson() const;
  // Missing or null members read as 0 / empty / none, an unreadable "lastSyncAt" text as
  // none. nullopt when a member has the wrong kind (a text where a counter belongs, a
  // non-object map, a non-integer map value, a non-text date) or `json` is no object.
  static std::optional<ImportAnalytics> fromJson(const Json& json);
};

// "auth_error", "rate_limit", "network_error", "parse_error" or "other", by the first
// matching substring of the lower-cased message.
std::string categorizeError(std::string_view message);

}  // namespace vp
