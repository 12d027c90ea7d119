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

// An amount computed from statement values (a net, a sum, a share, an average) without
// the noise of its floating-point arithmetic: rounded to 10 decimals, so 61 + -3.29 is
// 57.71 and not 57.709999999999994. Values from 1e15 up and non-finite ones stay.
double roundStatementAmount(double value);
// stringifyNum of the amount so rounded; nullopt stays nullopt.
std::optional<std::string> stringifyAmount(std::optional<double> value);

// Holding time of a round trip between two instants (epoch milliseconds) as a compact
// duration ("1h 1m", "1w 1d 3h", "0s"); nullopt without an exit or when the exit is
// before the entry.
std::optional<std::string> formatHoldingTime(int64_t entryEpochMs, std::optional<int64_t> exitEpochMs);

}  // namespace vp
