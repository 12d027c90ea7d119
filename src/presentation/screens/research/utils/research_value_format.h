#pragma once
// Research answers as display text, the same on every screen that shows them. Plain
// functions over standard types, without widgets, so the mentor's read-only views use
// them as they are.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/json.h"

namespace vp {

// Answer counts in the order first met (answer text, count), and time buckets in the
// order first met (bucket start as minute of the day, summed count).
using AnswerCounts = std::vector<std::pair<std::string, int64_t>>;
using TimeBucketCounts = std::vector<std::pair<int, int64_t>>;

// Empty for null and for an empty text form. A "time" answer that reads as an ISO-8601
// date or date-time (without a zone: the machine's wall clock) shows as the compact named
// date and the smart time in the display zone; a "number" answer that reads as a number
// goes through formatNumberSmart; anything else is its text form unchanged.
std::string formatResearchValue(const std::string& dataType, const DateTimeFormatter& formatter, const Json& value);

// Sums the counts of date-time answers into buckets of `bucket` (whole minutes; none for
// less than one) by the time of day on the machine's clock. Answers that are not date-times
// are passed over.
TimeBucketCounts bucketizeTimeValueCounts(const AnswerCounts& counts, std::chrono::seconds bucket);

// "09:00–10:00": the bucket's bounds as machine-clock times of 1 January 1970, shown in the
// display zone by the clock style, joined by an en dash. A bucket ending at midnight ends
// at 00:00.
std::string formatTimeRange(int startMinute, std::chrono::seconds bucket, const DateTimeFormatter& formatter);

}  // namespace vp
