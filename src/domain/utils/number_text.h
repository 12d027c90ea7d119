#pragma once
// Number-to-text rules that stored values and display texts rely on.
//  shortestNumText: the shortest text that reads back as the same double, written the
//    way a JavaScript engine's String(x) writes it ("1", "0.1", "1e+21", "1e-7", "NaN").
//  doubleText: the same, but a whole finite value below 1e21 keeps ".0" ("3.0").
//  fixedText: x with exactly `digits` decimals, from the double's exact binary value,
//    ties rounded away from zero (JavaScript's toFixed; printf rounds ties to even).
#include <optional>
#include <string>
#include <string_view>

namespace vp {

std::string shortestNumText(double x);
std::string doubleText(double x);
std::string fixedText(double x, int digits);
std::string intText(long long x);

// Reads a plain decimal number ("12", "-0.5", "1e3", " 7 "); nullopt when anything else
// is in the text. No thousands separators, no currency signs.
std::optional<double> parseDouble(std::string_view text);
// Reads a whole number with overflow checks; nullopt on overflow or any stray character.
std::optional<long long> parseInt(std::string_view text);

}  // namespace vp
