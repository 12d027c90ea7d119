#include "domain/utils/import_format.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "domain/compute/duration_format.h"
#include "domain/utils/number_text.h"

namespace vp {

std::optional<std::string> stringifyNum(std::optional<double> value) {
  if (!value) return std::nullopt;
  // The shortest form already writes whole values below 1e21 without a point and -0 as 0.
  return shortestNumText(*value);
}

double roundStatementAmount(double value) {
  // Through the decimal text: scaling by 1e10 would itself round inexactly.
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) return value;
  char buf[48];
  const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 10);
  double rounded = value;
  if (written.ec == std::errc()) std::from_chars(buf, written.ptr, rounded);
  return rounded == 0 ? 0.0 : rounded;  // no "-0"
}

std::optional<std::string> stringifyAmount(std::optional<double> value) {
  if (!value) return std::nullopt;
  return shortestNumText(roundStatementAmount(*value));
}

std::optional<std::string> formatHoldingTime(int64_t entryEpochMs, std::optional<int64_t> exitEpochMs) {
  if (!exitEpochMs || *exitEpochMs < entryEpochMs) return std::nullopt;
  int64_t spanMs = 0;
  if (__builtin_sub_overflow(*exitEpochMs, entryEpochMs, &spanMs)) return std::nullopt;
  // The same unit split as the holding-time column, so one implementation serves both.
  return formatDurationCompact(std::chrono::seconds(spanMs / 1000));
}

}  // namespace vp
