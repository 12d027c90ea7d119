#include "domain/utils/import_format.h"

#include <chrono>

#include "domain/compute/duration_format.h"
#include "domain/utils/number_text.h"

namespace vp {

std::optional<std::string> stringifyNum(std::optional<double> value) {
  if (!value) return std::nullopt;
  // The shortest form already writes whole values below 1e21 without a point and -0 as 0.
  return shortestNumText(*value);
}

std::optional<std::string> formatHoldingTime(int64_t entryEpochMs, std::optional<int64_t> exitEpochMs) {
  if (!exitEpochMs || *exitEpochMs < entryEpochMs) return std::nullopt;
  int64_t spanMs = 0;
  if (__builtin_sub_overflow(*exitEpochMs, entryEpochMs, &spanMs)) return std::nullopt;
  // The same unit split as the holding-time column, so one implementation serves both.
  return formatDurationCompact(std::chrono::seconds(spanMs / 1000));
}

}  // namespace vp
