/*
 * Turns report figures into short display texts: zero, sign, infinity and unit are settled here,
 * while the decimals come from formatMoneyFull and stripTrailingZeros. The zero test is exact and
 * runs before rounding, so a tiny non-zero value still reaches those helpers.
 */
#include "domain/statistics/report/report_formatters.h"

#include <cmath>

#include "domain/utils/number_formatters.h"

namespace vp {

namespace {
// UTF-8 bytes of the em dash, spelled out so the text doesn't depend on the encoding of the source
// file.
const char* kFormatterDash = "\xE2\x80\x94";
}

std::string fmtMoney(const std::optional<std::string>& currency, double value) {
  if (value == 0) return kFormatterDash;
  return formatMoneyFull(currency.value_or(std::string()), value);
}

std::string fmtNum(double value) {
  if (value == 0) return kFormatterDash;
  if (std::isinf(value)) return value > 0 ? "\xE2\x88\x9E" : "-\xE2\x88\x9E";
  return stripTrailingZeros(2, value);
}

std::string fmtPct(double value) {
  if (value == 0) return kFormatterDash;
  return stripTrailingZeros(1, value) + "%";
}

std::string fmtRAbs(double value) {
  if (value == 0) return kFormatterDash;
  return stripTrailingZeros(2, value) + "R";
}

std::string fmtR(double value) {
  if (value == 0) return kFormatterDash;
  return (value > 0 ? "+" : "") + stripTrailingZeros(2, value) + "R";
}

std::string fmtCount(long long n) { return n == 0 ? kFormatterDash : std::to_string(n); }

std::string fmtPctRaw(double value) { return stripTrailingZeros(1, value) + "%"; }

std::string fmtRRaw(double value) {
  if (std::isinf(value)) return value > 0 ? "+\xE2\x88\x9ER" : "-\xE2\x88\x9ER";
  return (value > 0 ? "+" : "") + stripTrailingZeros(2, value) + "R";
}

// Moves up a unit once the smaller one is full: half a second gives "0s", 119 seconds "1m" and 125
// minutes "2h 5m", with seconds dropped from the first minute on.
std::string fmtDuration(std::chrono::microseconds value) {
  const int64_t us = value.count();
  if (us == 0) return kFormatterDash;
  const int64_t minutes = us / 60'000'000;
  if (minutes == 0) return std::to_string(us / 1'000'000) + "s";
  const int64_t hours = us / 3'600'000'000LL;
  if (hours == 0) return std::to_string(minutes) + "m";
  if (minutes % 60 == 0) return std::to_string(hours) + "h";
  return std::to_string(hours) + "h " + std::to_string(minutes % 60) + "m";
}

}  // namespace vp
