#pragma once
// ASCII character classes and a one-character scan step: statement texts are parsed byte
// by byte, and <cctype> depends on the locale.
#include <cstddef>
#include <string_view>

namespace vp {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Steps over `c` at `i`; false (and `i` unchanged) when another character or the end is there.
inline bool skipChar(std::string_view s, size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

// Exactly `count` digits at `i` as a number, `i` past them; false when fewer are there.
inline bool readFixedDigits(std::string_view s, size_t& i, size_t count, int& value) {
  if (i + count > s.size()) return false;
  value = 0;
  for (size_t k = 0; k < count; ++k) {
    if (!isDigit(s[i + k])) return false;
    value = value * 10 + (s[i + k] - '0');
  }
  i += count;
  return true;
}

// A run of `least` to `most` digits at `i` as a number, `i` past them; false when the run
// is shorter or goes on past `most`.
inline bool readDigitRun(std::string_view s, size_t& i, size_t least, size_t most, int& value) {
  const size_t start = i;
  value = 0;
  while (i < s.size() && i - start < most && isDigit(s[i])) value = value * 10 + (s[i++] - '0');
  return i - start >= least && (i >= s.size() || !isDigit(s[i]));
}

}  // namespace vp
