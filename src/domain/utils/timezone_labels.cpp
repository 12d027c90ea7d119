#include "domain/utils/timezone_labels.h"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

bool isPseudoZone(std::string_view id) { return id == "auto" || id == "local" || id == "utc"; }

// Files of the system's zoneinfo folder that are not zones of the database.
bool isZoneinfoArtefact(std::string_view name) { return name == "localtime" || name == "posixrules"; }

// ASCII lower-casing is enough on this side: ids are ASCII and labels add only " · ".
bool containsLowered(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    size_t i = 0;
    while (i < needle.size()) {
      char ch = haystack[start + i];
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      if (ch != needle[i]) break;
      ++i;
    }
    if (i == needle.size()) return true;
  }
  return false;
}

}  // namespace

bool isKnownTimezone(std::string_view zoneId) {
  if (zoneId.empty()) return false;
  return static_cast<bool>(findZone(zoneId));
}

int timezoneOffsetMinutesNow(std::string_view zoneId) {
  const ZoneLookup found = zoneId.empty() ? ZoneLookup{} : findZone(zoneId);
  if (!found) return 0;
  try {
    return offsetSecondsAt(nowMs(), found.zone) / 60;
  } catch (const std::exception&) {
    return 0;
  }
}

std::string utcOffsetText(int offsetMinutes) {
  const int magnitude = std::abs(offsetMinutes);
  std::string text = "UTC";
  text += offsetMinutes < 0 ? "-" : "+";
  text += std::to_string(magnitude / 60);
  if (const int rest = magnitude % 60; rest != 0) {
    text += rest < 10 ? ":0" : ":";
    text += std::to_string(rest);
  }
  return text;
}

std::string formatUtcOffset(std::string_view zoneId) {
  if (isPseudoZone(zoneId) || !isKnownTimezone(zoneId)) return {};
  return utcOffsetText(timezoneOffsetMinutesNow(zoneId));
}

std::string formatTimezoneCity(std::string_view zoneId) {
  if (isPseudoZone(zoneId)) return {};
  const size_t slash = zoneId.rfind('/');
  std::string city(slash == std::string_view::npos ? zoneId : zoneId.substr(slash + 1));
  for (char& ch : city)
    if (ch == '_') ch = ' ';
  return city;
}

std::string timezoneLabelWithOffset(std::string_view zoneId, std::string_view offsetText) {
  const std::string city = formatTimezoneCity(zoneId);
  if (offsetText.empty()) return city.empty() ? std::string(zoneId) : city;
  std::string label(offsetText);
  if (!city.empty()) label += " · " + city;
  return label;
}

std::string formatTimezoneLabel(std::string_view zoneId) {
  return timezoneLabelWithOffset(zoneId, formatUtcOffset(zoneId));
}

std::vector<TimezoneZoneEntry> buildTimezoneZoneList(int64_t atMs) {
  std::vector<TimezoneZoneEntry> zones;
  const date::sys_time<std::chrono::milliseconds> at{std::chrono::milliseconds(atMs)};
  try {
    const auto& db = date::get_tzdb();
    zones.reserve(db.zones.size());
    for (const auto& zone : db.zones) {
      const std::string_view name = zone.name();
      if (isZoneinfoArtefact(name)) continue;
      TimezoneZoneEntry entry{std::string(name), 0, {}};
      try {
        // Whole minutes, towards zero, as the label shows them.
        entry.offsetMinutes = static_cast<int>(zone.get_info(date::floor<std::chrono::seconds>(at)).offset.count() / 60);
        entry.label = timezoneLabelWithOffset(name, utcOffsetText(entry.offsetMinutes));
      } catch (const std::exception&) {
        entry.offsetMinutes = 0;  // sorts among the UTC+0 zones
        entry.label = timezoneLabelWithOffset(name, {});
      }
      zones.push_back(std::move(entry));
    }
  } catch (const std::exception&) {
    // No zone database: only the leading options can be offered.
  }
  std::sort(zones.begin(), zones.end(), [](const TimezoneZoneEntry& a, const TimezoneZoneEntry& b) {
    return a.offsetMinutes != b.offsetMinutes ? a.offsetMinutes < b.offsetMinutes : a.id < b.id;
  });
  return zones;
}

std::vector<int> filterTimezoneZones(const std::vector<TimezoneZoneEntry>& zones, const std::string& query) {
  const std::string needle = toLowerUtf8(trimUtf8(query));
  std::vector<int> out;
  out.reserve(zones.size());
  for (size_t i = 0; i < zones.size(); ++i) {
    if (needle.empty() || containsLowered(zones[i].id, needle) || containsLowered(zones[i].label, needle))
      out.push_back(static_cast<int>(i));
  }
  return out;
}

}  // namespace vp
