#include "domain/utils/timezone_labels.h"

#include <date/tz.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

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

// Writes the offset text into `out` (room for 16) and returns its length.
size_t writeUtcOffset(char* out, int offsetMinutes) {
  const int magnitude = std::abs(offsetMinutes);
  char* p = out;
  *p++ = 'U';
  *p++ = 'T';
  *p++ = 'C';
  *p++ = offsetMinutes < 0 ? '-' : '+';
  p = std::to_chars(p, out + 16, magnitude / 60).ptr;
  if (const int rest = magnitude % 60; rest != 0) {
    *p++ = ':';
    *p++ = static_cast<char>('0' + rest / 10);
    *p++ = static_cast<char>('0' + rest % 10);
  }
  return static_cast<size_t>(p - out);
}

void appendUtcOffset(std::string& out, int offsetMinutes) {
  char text[16];
  out.append(text, writeUtcOffset(text, offsetMinutes));
}

std::string_view cityPart(std::string_view zoneId) {
  if (zoneId.empty()) return zoneId;
  const void* slash = memrchr(zoneId.data(), '/', zoneId.size());
  if (!slash) return zoneId;
  return zoneId.substr(static_cast<size_t>(static_cast<const char*>(slash) - zoneId.data()) + 1);
}

void appendCity(std::string& out, std::string_view zoneId) {
  for (char ch : cityPart(zoneId)) out += ch == '_' ? ' ' : ch;
}

constexpr std::string_view kLabelJoin = " · ";

// The label of a zone of the database from its offset text (at most 16 bytes, room for 16
// at `offsetText`): put together on the stack and copied once, since the list makes hundreds.
std::string labelWithOffsetText(std::string_view zoneId, const char* offsetText, size_t offsetSize) {
  const std::string_view city = cityPart(zoneId);
  if (city.empty()) return std::string(offsetText, offsetSize);
  char text[128];
  if (offsetSize + kLabelJoin.size() + city.size() > sizeof text) {
    std::string label(offsetText, offsetSize);
    label += kLabelJoin;
    appendCity(label, zoneId);
    return label;
  }
  std::memcpy(text, offsetText, 16);
  char* p = text + offsetSize;
  std::memcpy(p, kLabelJoin.data(), kLabelJoin.size());
  p += kLabelJoin.size();
  std::memcpy(p, city.data(), city.size());
  for (void* u = std::memchr(p, '_', city.size()); u; u = std::memchr(u, '_', city.size() - static_cast<size_t>(static_cast<char*>(u) - p)))
    *static_cast<char*>(u) = ' ';
  return std::string(text, p - text + city.size());
}

// date/tz keeps its zones by name; checked once for each database, since a database read
// in another order needs the full comparison.
bool zonesByName(const date::tzdb& db) {
  static std::atomic<const date::tzdb*> checked{nullptr};
  if (checked.load(std::memory_order_acquire) == &db) return true;
  const bool sorted = std::is_sorted(db.zones.begin(), db.zones.end(),
                                     [](const date::time_zone& a, const date::time_zone& b) { return a.name() < b.name(); });
  if (sorted) checked.store(&db, std::memory_order_release);
  return sorted;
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

namespace {

constexpr int kMaxOffsetBuckets = 4096;

// A stable counting sort of `count` records by their offset in `Step`-minute buckets (every
// offset a multiple of `Step` past `lowest`), writing their addresses in order to `order`.
template <int Step, typename Record>
void placeByOffset(const Record* records, size_t count, int lowest, int highest, const Record** order) {
  std::array<uint32_t, kMaxOffsetBuckets + 1> starts;
  const size_t buckets = static_cast<size_t>((highest - lowest) / Step) + 1;
  std::fill_n(starts.begin(), buckets + 1, 0u);
  auto bucketOf = [&](const Record& r) { return static_cast<size_t>((r.offsetMinutes - lowest) / Step); };
  for (size_t i = 0; i < count; ++i) ++starts[bucketOf(records[i]) + 1];
  for (size_t i = 1; i < buckets; ++i) starts[i] += starts[i - 1];
  for (size_t i = 0; i < count; ++i) order[starts[bucketOf(records[i])]++] = &records[i];
}

}  // namespace

std::vector<TimezoneZoneEntry> buildTimezoneZoneList(int64_t atMs) {
  struct Keyed {
    const date::time_zone* zone;
    int offsetMinutes;
    bool known;
  };
  // The database holds about 600 zones; the scratch lives on the stack unless it grows past that.
  constexpr size_t kStackZones = 1024;
  std::array<Keyed, kStackZones> keyedOnStack;
  std::vector<Keyed> keyedOnHeap;
  Keyed* keyed = keyedOnStack.data();
  size_t count = 0;
  bool byName = true;
  int lowest = 0, highest = 0;
  bool quarterHours = true;
  const auto at = date::floor<std::chrono::seconds>(date::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds(atMs)});
  try {
    const auto& db = date::get_tzdb();
    byName = zonesByName(db);
    if (db.zones.size() > kStackZones) {
      keyedOnHeap.resize(db.zones.size());
      keyed = keyedOnHeap.data();
    }
    for (const auto& zone : db.zones) {
      if (isZoneinfoArtefact(zone.name())) continue;
      try {
        // Whole minutes, towards zero, as the label shows them.
        keyed[count] = {&zone, static_cast<int>(zone.get_info(at).offset.count() / 60), true};
      } catch (const std::exception&) {
        keyed[count] = {&zone, 0, false};  // sorts among the UTC+0 zones
      }
      lowest = std::min(lowest, keyed[count].offsetMinutes);
      highest = std::max(highest, keyed[count].offsetMinutes);
      quarterHours = quarterHours && keyed[count].offsetMinutes % 15 == 0;
      ++count;
    }
  } catch (const std::exception&) {
    // No zone database: only the leading options can be offered.
  }
  // Offsets span a few thousand minutes at most, so a counting sort orders the zones in one
  // pass; it is stable, which keeps the database's name order within an offset.
  std::vector<const Keyed*> orderOnHeap;
  std::array<const Keyed*, kStackZones> orderOnStack;
  const Keyed** order = orderOnStack.data();
  if (count > kStackZones) {
    orderOnHeap.resize(count);
    order = orderOnHeap.data();
  }
  // Offsets are whole quarter hours nearly always, which makes a hundred buckets at most.
  if (byName && quarterHours && (highest - lowest) / 15 < kMaxOffsetBuckets) {
    placeByOffset<15>(keyed, count, lowest, highest, order);
  } else if (byName && highest - lowest < kMaxOffsetBuckets) {
    placeByOffset<1>(keyed, count, lowest, highest, order);
  } else {
    for (size_t i = 0; i < count; ++i) order[i] = &keyed[i];
    std::sort(order, order + count, [](const Keyed* a, const Keyed* b) {
      return a->offsetMinutes != b->offsetMinutes ? a->offsetMinutes < b->offsetMinutes
                                                  : a->zone->name() < b->zone->name();
    });
  }
  std::vector<TimezoneZoneEntry> zones;
  zones.reserve(count);
  // Zones of one offset follow each other, so each offset text is written once.
  char offsetText[16];
  size_t offsetSize = 0;
  int offsetOf = 0;
  for (size_t i = 0; i < count; ++i) {
    const Keyed& k = *order[i];
    const std::string_view name = k.zone->name();
    if (!k.known) {
      zones.emplace_back(name, k.offsetMinutes, timezoneLabelWithOffset(name, {}));
      continue;
    }
    if (offsetSize == 0 || offsetOf != k.offsetMinutes) {
      offsetSize = writeUtcOffset(offsetText, k.offsetMinutes);
      offsetOf = k.offsetMinutes;
    }
    zones.emplace_back(name, k.offsetMinutes, labelWithOffsetText(name, offsetText, offsetSize));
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
