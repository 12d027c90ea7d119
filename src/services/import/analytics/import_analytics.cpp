#include "services/import/analytics/import_analytics.h"

#include <array>
#include <cstdio>

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

Json countsToJson(const std::map<std::string, int64_t>& counts) {
  Json object = Json::object();
  for (const auto& [key, count] : counts) object[key] = count;
  return object;
}

bool isInt64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(INT64_MAX);
  return v.is_number_integer();
}

// False when the member has the wrong kind; a missing or null member leaves 0.
bool readCounter(const Json& json, const char* key, int64_t& out) {
  const Json& v = jsonMember(json, key);
  if (v.is_null()) return true;
  if (!isInt64(v)) return false;
  out = v.get<int64_t>();
  return true;
}

bool readCounts(const Json& json, const char* key, std::map<std::string, int64_t>& out) {
  const Json& v = jsonMember(json, key);
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  for (const auto& [name, count] : v.items()) {
    if (!isInt64(count)) return false;
    out[name] = count.get<int64_t>();
  }
  return true;
}

std::string localIsoText(int64_t epochMs) {
  const DateTimeFields f = fieldsAt(epochMs, localZone());
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.year, f.month,
                f.day, f.hour, f.minute, f.second, f.millisecond);
  return buffer;
}

}  // namespace

Json ImportAnalytics::toJson() const {
  Json json = Json::object();
  json["totalSyncs"] = totalSyncs;
  json["successfulSyncs"] = successfulSyncs;
  json["totalTradesImported"] = totalTradesImported;
  json["connectionsByBroker"] = countsToJson(connectionsByBroker);
  json["syncsByBroker"] = countsToJson(syncsByBroker);
  json["errorCounts"] = countsToJson(errorCounts);
  json["lastSyncAt"] = lastSyncAt ? Json(localIsoText(*lastSyncAt)) : Json(nullptr);
  return json;
}

std::optional<ImportAnalytics> ImportAnalytics::fromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  ImportAnalytics record;
  if (!readCounter(json, "totalSyncs", record.totalSyncs) ||
      !readCounter(json, "successfulSyncs", record.successfulSyncs) ||
      !readCounter(json, "totalTradesImported", record.totalTradesImported) ||
      !readCounts(json, "connectionsByBroker", record.connectionsByBroker) ||
      !readCounts(json, "syncsByBroker", record.syncsByBroker) ||
      !readCounts(json, "errorCounts", record.errorCounts)) {
    return std::nullopt;
  }
  const Json& last = jsonMember(json, "lastSyncAt");
  if (!last.is_null()) {
    if (!last.is_string()) return std::nullopt;
    record.lastSyncAt = parseIso8601Ms(last.get<std::string>(), localZone());
  }
  return record;
}

std::string categorizeError(std::string_view message) {
  struct Rule {
    std::array<std::string_view, 5> needles;
    const char* category;
  };
  static constexpr Rule kRules[] = {
      {{"auth", "credential", "token", "401", "unauthorized"}, "auth_error"},
      {{"rate", "429"}, "rate_limit"},
      {{"network", "connection", "timeout"}, "network_error"},
      {{"parse", "format"}, "parse_error"},
  };
  const std::string lower = toLowerUtf8(message);
  for (const Rule& rule : kRules) {
    for (std::string_view needle : rule.needles) {
      if (!needle.empty() && lower.find(needle) != std::string::npos) return rule.category;
    }
  }
  return "other";
}

}  // namespace vp
