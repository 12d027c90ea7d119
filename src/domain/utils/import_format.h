#pragma once
// Texts that importers write into trade cells.
#include <cstdint>
#include <optional>
#include <string>

namespace vp {

// A number as a cell text: whole values without a point ("3", "-2", "0" for -0),
// others as the shortest round-trip text ("1.25", "0.1", "1e-7"); "NaN", "Infinity".
// nullopt stays nullopt.
std::optional<std::string> stringifyNum(std::optional<double> value);

// Holding time of a round trip between two instants (epoch milliseconds) as a compact
// duration ("1h 1m", "1w 1d 3h", "0s"); nullopt without an exit or when the exit is
// before the entry.
std::optional<std::string> formatHoldingTime(int64_t entryEpochMs, std::optional<int64_t> exitEpochMs);

}  // namespace vp
