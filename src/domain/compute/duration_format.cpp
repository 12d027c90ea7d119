/*
 * Turns durations into compact text and back, and tests cell values against a "min,max" filter.
 * Parsing tries the clock form first and the unit form second; both count in whole seconds with
 * the same unit lengths. The filter puts the cell's text and both bounds through that same parser,
 * so a cell may say "90m" while its bound says "1:30". The functions share no mutable state and
 * can be called in any order.
 */
#include "domain/compute/duration_format.h"

#include <array>
#include <vector>

#include "domain/compute/cell_readers.h"
#include "domain/utils/unicode.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

constexpr int64_t kYear = 31536000, kMonth = 2592000, kWeek = 604800, kDay = 86400, kHour = 3600,
                  kMinute = 60;

// A digit run as a whole number; nullopt when it does not fit 64 bits.
std::optional<int64_t> digitRun(std::string_view digits) {
  int64_t v = 0;
  for (char c : digits) {
    // The builtins report overflow instead of wrapping, so a digit run that is too long becomes
    // nullopt and not a wrong number.
    if (__builtin_mul_overflow(v, int64_t(10), &v) || __builtin_add_overflow(v, int64_t(c - '0'), &v))
      return std::nullopt;
  }
  return v;
}

// Returns acc + count x unit, or nullopt when the product or the sum overflows.
std::optional<int64_t> mulAdd(int64_t acc, int64_t count, int64_t unit) {
  int64_t part = 0;
  if (__builtin_mul_overflow(count, unit, &part) || __builtin_add_overflow(acc, part, &acc))
    return std::nullopt;
  return acc;
}

// "^(\d+):(\d{2})(?::(\d{2}))?$"
std::optional<std::optional<int64_t>> clockForm(std::string_view s) {
  // An outer nullopt means the text is no clock form, and the caller goes on to unit parts; an
  // inner nullopt means it is one but its hours are too large. "1:30" gives 3600 + 30 x 60 = 5400.
  size_t i = 0;
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i == 0 || i >= s.size() || s[i] != ':') return std::nullopt;
  std::string_view hours = s.substr(0, i);
  std::string_view rest = s.substr(i + 1);
  auto twoDigits = [](std::string_view t) { return t.size() == 2 && isDigit(t[0]) && isDigit(t[1]); };
  std::string_view minutes, seconds;
  // The length alone tells h:mm from h:mm:ss. Minutes and seconds need two digits each, so "1:5"
  // is refused, but they are not limited to 59: "1:75" gives 3600 + 4500 = 8100.
  if (rest.size() == 2) {
    minutes = rest;
  } else if (rest.size() == 5 && rest[2] == ':') {
    minutes = rest.substr(0, 2);
    seconds = rest.substr(3);
    if (!twoDigits(seconds)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!twoDigits(minutes)) return std::nullopt;
  // The form matched: an overflow now means unparseable, not "try the unit form".
  auto h = digitRun(hours);
  if (!h) return std::optional<int64_t>{};
  int64_t total = 0;
  auto t = mulAdd(total, *h, kHour);
  if (!t) return std::optional<int64_t>{};
  total = *t + ((minutes[0] - '0') * 10 + (minutes[1] - '0')) * kMinute;
  if (!seconds.empty()) total += (seconds[0] - '0') * 10 + (seconds[1] - '0');
  return std::optional<int64_t>{total};
}

// Gives at least one part, even for empty text, so parts[0] exists for every caller.
std::vector<std::string_view> splitComma(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t p = text.find(',', start);
    parts.push_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

}  // namespace

std::string formatDurationCompact(std::chrono::seconds duration) {
  int64_t n = duration.count();
  // Must come before the divisions, which would give negative counts for a negative duration.
  if (n < 1) return "0s";
  // Each unit takes what the larger ones left. 364 days are short of a year and become 12 months
  // and 4 days, shown as "12mo 4d", so the month count can reach 12.
  const int64_t y = n / kYear;
  n %= kYear;
  const int64_t mo = n / kMonth;
  n %= kMonth;
  const int64_t w = n / kWeek;
  n %= kWeek;
  const int64_t d = n / kDay;
  n %= kDay;
  const int64_t h = n / kHour;
  n %= kHour;
  const int64_t m = n / kMinute;
  const int64_t s = n % kMinute;
  struct Part {
    int64_t count;
    const char* suffix;
  };
  // The first non-zero unit picks the row. Filler entries with an empty suffix lie beyond `used`
  // and are not printed.
  std::array<Part, 3> parts{};
  size_t used = 0;
  if (y > 0) parts = {{{y, "y"}, {mo, "mo"}, {w, "w"}}}, used = 3;
  else if (mo > 0) parts = {{{mo, "mo"}, {w, "w"}, {d, "d"}}}, used = 3;
  else if (w > 0) parts = {{{w, "w"}, {d, "d"}, {h, "h"}}}, used = 3;
  else if (d > 0) parts = {{{d, "d"}, {h, "h"}, {m, "m"}}}, used = 3;
  else if (h > 0) parts = {{{h, "h"}, {m, "m"}, {0, ""}}}, used = 2;
  else if (m > 0) parts = {{{m, "m"}, {s, "s"}, {0, ""}}}, used = 2;
  else parts = {{{s, "s"}, {0, ""}, {0, ""}}}, used = 1;
  std::string out = std::to_string(parts[0].count) + parts[0].suffix;
  // A zero part is dropped without a smaller unit taking its place: a year and a day has 0 months
  // and 0 weeks, and shows as "1y".
  for (size_t i = 1; i < used; ++i)
    if (parts[i].count != 0) out += " " + std::to_string(parts[i].count) + parts[i].suffix;
  return out;
}

std::string formatDurationCompact(std::chrono::microseconds duration) {
  // The cast cuts off fractions and does not round: 1.9 seconds show as "1s".
  return formatDurationCompact(std::chrono::duration_cast<std::chrono::seconds>(duration));
}

std::optional<int64_t> parseDurationFlexible(std::string_view text) {
  // Lower case lets "2H" match the unit letters below, and trimming lets the clock form match the
  // whole text.
  std::string s = toLowerUtf8(trimUtf8(text));
  if (s.empty()) return std::nullopt;
  // A clock form ends the parse even when its inner value is nullopt.
  if (auto clock = clockForm(s)) return *clock;
  int64_t total = 0;
  bool matched = false;
  size_t i = 0;
  while (i < s.size()) {
    if (!isDigit(s[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    std::string_view digits(s.data() + start, i - start);
    // j looks ahead over spaces, so "2 h" reads like "2h", while i stays right after the digits in
    // case no unit follows.
    size_t j = i;
    while (j < s.size() && isAsciiSpace(s[j])) ++j;
    // A last number without a unit is dropped: "2h 5" gives 7200.
    if (j >= s.size()) break;
    int64_t unit = 0;
    size_t unitLen = 1;
    switch (s[j]) {
      case 'm':
        // The "o" separates months from minutes: "2mo" is 5184000 seconds, "2m" is 120.
        if (j + 1 < s.size() && s[j + 1] == 'o') unit = kMonth, unitLen = 2;
        else unit = kMinute;
        break;
      case 'y': unit = kYear; break;
      case 'w': unit = kWeek; break;
      case 'd': unit = kDay; break;
      case 'h': unit = kHour; break;
      case 's': unit = 1; break;
      default: break;
    }
    // No unit letter follows, so the number is ignored. i is already past its digits, so the loop
    // still moves on.
    if (unit == 0) continue;
    auto count = digitRun(digits);
    if (!count) return std::nullopt;
    auto next = mulAdd(total, *count, unit);
    if (!next) return std::nullopt;
    // Parts add up in whatever order they come, repeated units included: "5m 1h 5m" gives 4200.
    total = *next;
    matched = true;
    // Only the start of a unit word is consumed. In "3 hours" the "h" counts and the loop skips
    // "ours" as text between parts.
    i = j + unitLen;
  }
  if (!matched) return std::nullopt;
  return total;
}

std::string encodeDurationFilter(std::string_view minimum, std::string_view maximum) {
  return trimUtf8(minimum) + "," + trimUtf8(maximum);
}

std::pair<std::string, std::string> decodeDurationFilter(std::string_view filter) {
  auto parts = splitComma(filter);
  return {std::string(parts[0]), parts.size() > 1 ? std::string(parts[1]) : std::string()};
}

bool durationFilterMatches(const Json& value, std::string_view filter) {
  if (filter.empty() || filter.find(',') == std::string_view::npos) return true;
  // The comma check above ensures at least two parts; without it parts[1] might not exist.
  auto parts = splitComma(filter);
  std::string minText = trimUtf8(parts[0]);
  std::string maxText = trimUtf8(parts[1]);
  if (minText.empty() && maxText.empty()) return true;
  std::string text = cellValueText(value).value_or("");
  // Once a bound is set, an empty cell fails instead of matching.
  if (text.empty()) return false;
  auto seconds = parseDurationFlexible(text);
  if (!seconds) return false;
  if (!minText.empty())
    if (auto minimum = parseDurationFlexible(minText); minimum && *seconds < *minimum) return false;
  if (maxText.empty()) return true;
  auto maximum = parseDurationFlexible(maxText);
  // With "1h,2h" a cell of "90m" is 5400, which lies between 3600 and 7200 and matches.
  return !maximum || *seconds <= *maximum;
}

}  // namespace vp
