/*
 * Turns numbers and entry/exit times into cell texts. Both holding-time formatters take whole
 * seconds from one helper, return its nullopt unchanged, split the span by division and remainder,
 * and append the units from largest to smallest.
 */
#include "domain/utils/statement_format.h"

#include <cmath>

#include "domain/utils/number_text.h"

namespace vp {

namespace {

// Whole seconds from entry to exit; nullopt when negative or when the span overflows.
std::optional<int64_t> spanSeconds(int64_t entryEpochMs, int64_t exitEpochMs) {
  int64_t spanMs = 0;
  // Signed overflow is undefined in plain subtraction, so the checked form runs first and the sign
  // test sees only a valid span.
  if (__builtin_sub_overflow(exitEpochMs, entryEpochMs, &spanMs) || spanMs < 0) return std::nullopt;
  return spanMs / 1000;
}

void addPart(std::string& out, int64_t value, const char* unit) {
  if (!out.empty()) out += ' ';
  out += std::to_string(value);
  out += unit;
}

}  // namespace

std::optional<std::string> stringifyNumTwoDecimals(std::optional<double> value) {
  if (!value) return std::nullopt;
  // From 1e21 up fixedText falls back to the shortest form: 1e21 gives "1e+21".
  if (std::isfinite(*value) && std::trunc(*value) == *value) return fixedText(*value, 2);
  return shortestNumText(*value);
}

std::optional<std::string> formatMinuteHoldingTime(int64_t entryEpochMs, int64_t exitEpochMs) {
  const auto seconds = spanSeconds(entryEpochMs, exitEpochMs);
  if (!seconds) return std::nullopt;
  // Leftover seconds are dropped: 90,239 s is 1503 minutes, so 1 day, then 63 minutes left, "1d 1h
  // 3m".
  const int64_t totalMinutes = *seconds / 60;
  if (totalMinutes < 1) return std::string("0m");
  const int64_t days = totalMinutes / 1440;
  const int64_t hours = (totalMinutes % 1440) / 60;
  const int64_t minutes = totalMinutes % 60;
  std::string out;
  if (days > 0) addPart(out, days, "d");
  if (hours > 0) addPart(out, hours, "h");
  if (minutes > 0 || out.empty()) addPart(out, minutes, "m");
  return out;
}

std::optional<std::string> formatSecondHoldingTime(int64_t entryEpochMs, int64_t exitEpochMs) {
  const auto seconds = spanSeconds(entryEpochMs, exitEpochMs);
  if (!seconds) return std::nullopt;
  if (*seconds < 1) return std::string("0s");
  const int64_t days = *seconds / 86400;
  const int64_t hours = (*seconds % 86400) / 3600;
  const int64_t minutes = (*seconds % 3600) / 60;
  const int64_t secs = *seconds % 60;
  std::string out;
  if (days > 0) addPart(out, days, "d");
  if (hours > 0) addPart(out, hours, "h");
  if (minutes > 0) addPart(out, minutes, "m");
  // 3,905 s gives "1h 5m", its last 5 s unshown.
  if (out.empty() || (days == 0 && hours == 0)) addPart(out, secs, "s");
  return out;
}

}  // namespace vp
