/*
 * Turns stored answers into display text and groups date-time answers by their time of day.
 * `bucketizeTimeValueCounts` yields bucket starts in minutes, which `formatTimeRange` turns into a
 * label when given the same bucket length. Nothing is kept between calls.
 */
#include "presentation/screens/research/utils/research_value_format.h"

#include <algorithm>

#include "domain/models/research_answer.h"
#include "domain/utils/local_wall_clock.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

constexpr int kMinutesPerDay = 1440;

// Rounds down to full minutes, so 90 seconds count as 1 and anything from 0 to 59 seconds as 0.
int64_t wholeMinutes(std::chrono::seconds bucket) { return bucket.count() / 60; }

}  // namespace

std::string formatResearchValue(const std::string& dataType, const DateTimeFormatter& formatter, const Json& value) {
  if (value.is_null()) return {};
  std::string text = researchAnswerText(value);
  if (text.empty()) return {};
  if (dataType == "time") {
    if (auto ms = parseIso8601Ms(text, nullptr))
      return formatter.dateNamedCompact(*ms) + " " + formatter.timeSmart(*ms);
  } else if (dataType == "number") {
    if (auto number = parseDouble(text)) return formatNumberSmart(*number);
  }
  return text;
}

TimeBucketCounts bucketizeTimeValueCounts(const AnswerCounts& counts, std::chrono::seconds bucket) {
  TimeBucketCounts out;
  const int64_t m = wholeMinutes(bucket);
  if (m <= 0) return out;
  for (const auto& [answer, count] : counts) {
    const auto ms = parseIso8601Ms(answer, nullptr);
    if (!ms) continue;
    const DateTimeFields local = fieldsAt(*ms, localZone());
    const int64_t minuteOfDay = local.hour * 60 + local.minute;
    // Integer division drops the part inside the bucket: 09:47 is minute 587, and with 60-minute
    // buckets 587 / 60 * 60 = 540, which is 09:00.
    const int start = static_cast<int>(minuteOfDay / m * m);
    // A plain search keeps the buckets in the order first met, and there can't be more than 1440
    // of them.
    auto found = std::find_if(out.begin(), out.end(), [&](const auto& b) { return b.first == start; });
    if (found == out.end()) out.emplace_back(start, count);
    else found->second += count;
  }
  return out;
}

std::string formatTimeRange(int startMinute, std::chrono::seconds bucket, const DateTimeFormatter& formatter) {
  const int64_t m = wholeMinutes(bucket);
  // Wraps the end into 0..1439, also for a negative sum: 1380 + 60 = 1440 becomes 0, and -30
  // becomes 1410.
  const int64_t end = ((startMinute + m) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
  // Hours by truncation, minutes never negative: how the start minute was always read.
  auto wallClock = [](int64_t minute) {
    const int64_t rest = ((minute % 60) + 60) % 60;
    return localWallClockMs(1970, 1, 1, static_cast<int>(minute / 60), static_cast<int>(rest));
  };
  return formatter.timeShort(wallClock(startMinute)) + "\u2013" + formatter.timeShort(wallClock(end));
}

}  // namespace vp
