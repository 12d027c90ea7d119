#pragma once
// Zone abbreviations that statements append to their times.
#include <cstdint>
#include <optional>
#include <string_view>

#include "domain/utils/time_utils.h"

namespace vp {

// Whether the upper-cased text is a known abbreviation (EST, ET, CEST, Z, ...).
bool isKnownTzAbbreviation(std::string_view text);

// The instant (epoch ms) of a wall clock written with an abbreviation, or nullopt for an
// unknown one. Fixed abbreviations (EST, PDT, CET, ...) subtract their offset; the
// generic ET, CT, MT and PT follow their zone's daylight-saving rules.
std::optional<int64_t> convertWallClockToUtc(const DateTimeFields& wallClock,
                                             std::string_view abbreviation);

// The instant of a wall clock that a cell writes with a zone of its own after it: a
// known abbreviation as above, or an offset ("Z", "+05:00", "-0500", also after "UTC" or
// "GMT": "UTC+05:30"). nullopt for a word that names no zone, which the caller reads in
// the import's zone.
std::optional<int64_t> wallClockInCellZone(const DateTimeFields& wallClock, std::string_view zoneWord);

}  // namespace vp
