#include "domain/utils/timezone_labels.h"

#include <cstdlib>

#include "domain/utils/time_utils.h"

namespace vp {

namespace {

bool isPseudoZone(std::string_view id) { return id == "auto" || id == "local" || id == "utc"; }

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

std::string formatUtcOffset(std::string_view zoneId) {
  if (isPseudoZone(zoneId) || !isKnownTimezone(zoneId)) return {};
  const int minutes = timezoneOffsetMinutesNow(zoneId);
  const int magnitude = std::abs(minutes);
  std::string text = "UTC";
  text += minutes < 0 ? "-" : "+";
  text += std::to_string(magnitude / 60);
  if (magnitude % 60 != 0) {
    const int rest = magnitude % 60;
    text += ":";
    if (rest < 10) text += "0";
    text += std::to_string(rest);
  }
  return text;
}

std::string formatTimezoneCity(std::string_view zoneId) {
  if (isPseudoZone(zoneId)) return {};
  const size_t slash = zoneId.rfind('/');
  std::string city(slash == std::string_view::npos ? zoneId : zoneId.substr(slash + 1));
  for (char& ch : city)
    if (ch == '_') ch = ' ';
  return city;
}

std::string formatTimezoneLabel(std::string_view zoneId) {
  const std::string offset = formatUtcOffset(zoneId);
  const std::string city = formatTimezoneCity(zoneId);
  if (offset.empty()) return city.empty() ? std::string(zoneId) : city;
  return city.empty() ? offset : offset + " · " + city;
}

}  // namespace vp
