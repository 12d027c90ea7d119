#pragma once
// Cell texts of the futures statement importers, which write their own number and
// holding-time forms beside the shared ones of import_format.h.
#include <cstdint>
#include <optional>
#include <string>

namespace vp {

// Whole values with exactly two decimals ("2.00", "4512.00"); any other value as the
// shortest round-trip text ("4512.25", "0.1", "1e-7"). nullopt stays nullopt.
std::optional<std::string> stringifyNumTwoDecimals(std::optional<double> value);

// Holding time to the minute: days "d", hours "h" and minutes "m", each only when above
// zero, minutes always when nothing else is written ("0m" under a minute, "1d 1h 3m",
// "2d"). nullopt when the exit is before the entry.
std::optional<std::string> formatMinuteHoldingTime(int64_t entryEpochMs, int64_t exitEpochMs);

// Holding time to the second: days, hours and minutes each only when above zero, then
// seconds when nothing else is written or when days and hours are both zero ("45s",
// "5m 0s", "1h 5m", "1d 5m", "0s" under a second). nullopt when the exit is before the
// entry.
std::optional<std::string> formatSecondHoldingTime(int64_t entryEpochMs, int64_t exitEpochMs);

}  // namespace vp
