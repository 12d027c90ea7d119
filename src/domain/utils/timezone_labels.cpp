#include "domain/utils/timezone_labels.h"

#include <date/tz.h>

#include <algorithm>
#include <charconv>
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

namespace {

void appendNumber(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendUtcOffset(std::string& out, int offsetMinutes) {
  const int magnitude = std::abs(offsetMinutes);
  out += "UTC";
  out += offsetMinutes < 0 ? '-' : '+';
  appendNumber(out, magnitude / 60);
  if (const int rest = magnitude % 60; rest != 0) {
    out += rest < 10 ? ":0" : ":";
    appendNumber(out, rest);
  }
}

void appendCity(std::string& out, std::string_view zoneId) {
  const size_t slash = zoneId.rfind('/');
  for (char ch : slash == std::string_view::npos ? zoneId : zoneId.substr(slash + 1)) out += ch == '_' ? ' ' : ch;
}

// The label of a zone of the database, built in one string: the list makes hundreds.
std::string labelWithOffsetMinutes(std::string_view zoneId, int offsetMinutes) {
  std::string label;
  label.reserve(16 + zoneId.size());
  appendUtcOffset(label, offsetMinutes);
  const size_t offsetEnd = label.size();
  label += " · ";
  const size_t cityStart = label.size();
  appendCity(label, zoneId);
  if (label.size() == cityStart) label.resize(offsetEnd);
  return label;
}

}  // namespace

std::string utcOffsetText(int offsetMinutes) {
  std::string text;
  appendUtcOffset(text, offsetMinutes);
  return text;
}

std::string formatUtcOffset(std::string_view zoneId) {
  if (isPseudoZone(zoneId) || !isKnownTimezone(zoneId)) return {};
  return utcOffsetText(timezoneOffsetMinutesNow(zoneId));
}

std::string formatTimezoneCity(std::string_view zoneId) {
  if (isPseudoZone(zoneId)) return {};
  std::string city;
  appendCity(city, zoneId);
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
  struct Keyed {
    const date::time_zone* zone;
    int offsetMinutes;
    bool known;
  };
  std::vector<Keyed> keyed;
  const auto at = date::floor<std::chrono::seconds>(date::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds(atMs)});
  try {
    const auto& db = date::get_tzdb();
    keyed.reserve(db.zones.size());
    for (const auto& zone : db.zones) {
      if (isZoneinfoArtefact(zone.name())) continue;
      try {
        // Whole minutes, towards zero, as the label shows them.
        keyed.push_back({&zone, static_cast<int>(zone.get_info(at).offset.count() / 60), true});
      } catch (const std::exception&) {
        keyed.push_back({&zone, 0, false});  // sorts among the UTC+0 zones
      }
    }
  } catch (const std::exception&) {
    // No zone database: only the leading options can be offered.
  }
  // Sorted before the texts are made, so only small records move. The database lists its
  // zones by name, so a stable sort by offset keeps the id order within an offset; a
  // database in another order gets the full comparison.
  const bool byName = std::is_sorted(keyed.begin(), keyed.end(),
                                     [](const Keyed& a, const Keyed& b) { return a.zone->name() < b.zone->name(); });
  if (byName) {
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.offsetMinutes < b.offsetMinutes; });
  } else {
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      return a.offsetMinutes != b.offsetMinutes ? a.offsetMinutes < b.offsetMinutes : a.zone->name() < b.zone->name();
    });
  }
  std::vector<TimezoneZoneEntry> zones;
  zones.reserve(keyed.size());
  for (const Keyed& k : keyed) {
    const std::string_view name = k.zone->name();
    zones.push_back({name, k.offsetMinutes,
                     k.known ? labelWithOffsetMinutes(name, k.offsetMinutes) : timezoneLabelWithOffset(name, {})});
  }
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
