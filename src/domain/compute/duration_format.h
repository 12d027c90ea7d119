#pragma once
// Compact duration texts ("2h 5m") and the duration range filter of holding-time
// columns ("1h,2h", "30m,", ",1d"). A month is 30 days, a year 365 days.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "domain/utils/json.h"

namespace vp {

// The largest non-zero unit and the next two (parts that are 0 left out; hours show
// minutes only, minutes show seconds): 42s, 1m 30s, 1h 1m, 1d 1h 1m, 1w 1d, 1mo 1w 3d,
// 1y 1mo. Below one second, and negative durations: "0s".
std::string formatDurationCompact(std::chrono::microseconds duration);
std::string formatDurationCompact(std::chrono::seconds duration);

// Whole seconds of "1:30" (h:mm), "1:30:15" (h:mm:ss) or a text with unit parts
// ("2h 5m", "1y 2w", "2mo", "90s"; text between parts is ignored). nullopt for empty
// text, text without a unit part, and numbers too large for 64 bits.
std::optional<int64_t> parseDurationFlexible(std::string_view text);

// "min,max", each side trimmed.
std::string encodeDurationFilter(std::string_view minimum, std::string_view maximum);
// The first two comma parts; a missing part is empty.
std::pair<std::string, std::string> decodeDurationFilter(std::string_view filter);
// Whether a cell value lies within the filter's bounds (inclusive). An empty filter,
// one without a comma, or one with two empty bounds matches everything; otherwise the
// value must read as a duration. An unreadable bound is ignored.
bool durationFilterMatches(const Json& value, std::string_view filter);

}  // namespace vp
