/*
 * Turns a wall clock and the zone word written after it into epoch milliseconds. The functions
 * share one case-insensitive table lookup, whose rows carry an hour offset and, for generic names,
 * a zone for findZone. wallClockInCellZone tries that table first and then the numeric offset
 * parser from value_parser, giving nullopt when neither knows the word.
 */
#include "services/import/parsing/timezone_abbreviation.h"

#include <array>
#include <string>

#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"

namespace vp {

namespace {

struct Abbreviation {
  std::string_view name;
  int offsetHours;
  std::string_view zone;  // generic names: the zone whose rules apply
};

constexpr std::array<Abbreviation, 22> kAbbreviations = {{
    {"EST", -5, {}}, {"EDT", -4, {}}, {"ET", -5, "America/New_York"},
    {"CST", -6, {}}, {"CDT", -5, {}}, {"CT", -6, "America/Chicago"},
    {"MST", -7, {}}, {"MDT", -6, {}}, {"MT", -7, "America/Denver"},
    {"PST", -8, {}}, {"PDT", -7, {}}, {"PT", -8, "America/Los_Angeles"},
    {"UTC", 0, {}},  {"GMT", 0, {}},  {"Z", 0, {}},
    {"HKT", 8, {}},  {"JST", 9, {}},  {"SGT", 8, {}},
    {"CET", 1, {}},  {"CEST", 2, {}}, {"AEST", 10, {}},
    {"AEDT", 11, {}},
}};

const Abbreviation* lookup(std::string_view text) {
  if (text.size() > 8) return nullptr;
  std::string upper = toUpperUtf8(text);
  for (const auto& a : kAbbreviations)
    if (a.name == upper) return &a;
  return nullptr;
}

}  // namespace

bool isKnownTzAbbreviation(std::string_view text) { return lookup(text) != nullptr; }

std::optional<int64_t> convertWallClockToUtc(const DateTimeFields& wallClock,
                                             std::string_view abbreviation) {
  const Abbreviation* a = lookup(abbreviation);
  if (!a) return std::nullopt;
  // If findZone does not know the zone, control drops to the row's own offset: ET 09:00 then
  // becomes 14:00 UTC all year.
  if (!a->zone.empty()) {
    if (auto z = findZone(a->zone)) return epochMsFromFields(wallClock, z.zone);
  }
  return epochMsFromUtcFields(wallClock) - int64_t(a->offsetHours) * 3600000LL;
}

std::optional<int64_t> wallClockInCellZone(const DateTimeFields& wallClock, std::string_view zoneWord) {
  if (zoneWord.empty()) return std::nullopt;
  if (auto at = convertWallClockToUtc(wallClock, zoneWord)) return at;
  std::string_view offset = zoneWord;
  const std::string head = toUpperUtf8(zoneWord.substr(0, 3));
  // A bare UTC or GMT was already answered by the table, so the prefix is cut only when more text
  // follows: UTC+05:30 leaves +05:30, which is 330 minutes.
  if ((head == "UTC" || head == "GMT") && zoneWord.size() > 3) offset.remove_prefix(3);
  if (const auto minutes = import_parsing::parseOffsetMinutes(offset))
    return epochMsFromUtcFields(wallClock) - int64_t(*minutes) * 60000LL;
  return std::nullopt;
}

}  // namespace vp
