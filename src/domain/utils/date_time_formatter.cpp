/*
 * Turns epoch milliseconds into display text. Settings are resolved against a locale name once,
 * when fromSettings builds the object, so the formatting methods only look at the stored date
 * order and clock style. For date and time texts an instant first goes through _toDisplay, which
 * clamps it and splits it into calendar fields in the stored zone; small helpers then join numbers
 * and month names. formatTimeString and formatTimeStringSmart start from clock text instead and
 * involve no zone. No method changes the object, so calls may come in any order.
 */
#include "domain/utils/date_time_formatter.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "domain/utils/number_text.h"

namespace vp {

namespace {

// Indexed by month minus 1; read it through monthFull, which checks the range first.
constexpr std::array<std::string_view, 12> kMonthFull{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> kMonthShort{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Monday comes first because weekdayShortAbbrev subtracts 1 from a weekday number that starts at 1
// for Monday.
constexpr std::array<std::string_view, 7> kWeekdayShort{"Mon", "Tue", "Wed", "Thu",
                                                        "Fri", "Sat", "Sun"};
// Locale countries whose clock is 12-hour.
constexpr std::array<std::string_view, 12> kTwelveHourCountries{
    "US", "PH", "MY", "AU", "NZ", "CA", "IN", "EG", "SA", "CO", "PK", "BD"};

std::string num(int v) { return std::to_string(v); }

// The width counts digits only and the sign goes in front afterwards: pad(7, 2) is "07" and
// pad(-5, 4) is "-0005". A number longer than the width is kept whole.
std::string pad(int v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

// A month outside 1 to 12 gives an empty name; without the check month 0 would turn into a huge
// index. The view points at a string literal, so it outlives the fields.
std::string_view monthFull(const DateTimeFields& f) {
  return f.month >= 1 && f.month <= 12 ? kMonthFull[static_cast<size_t>(f.month - 1)] : "";
}
std::string_view monthShort(const DateTimeFields& f) {
  return f.month >= 1 && f.month <= 12 ? kMonthShort[static_cast<size_t>(f.month - 1)] : "";
}

std::string yyyy(const DateTimeFields& f) { return pad(f.year, 4); }

// "MMMM d"
std::string monthDay(const DateTimeFields& f) { return std::string(monthFull(f)) + " " + num(f.day); }

// Shared by dateNamedFull and dateRange, so a range within one day reads exactly like the single
// date.
std::string namedFull(ResolvedDateFormat order, const DateTimeFields& f) {
  switch (order) {
    case ResolvedDateFormat::mmddyyyy: return monthDay(f) + ", " + yyyy(f);
    case ResolvedDateFormat::ddmmyyyy: return num(f.day) + " " + std::string(monthFull(f)) + " " + yyyy(f);
    case ResolvedDateFormat::yyyymmdd: return yyyy(f) + " " + monthDay(f);
  }
  // Reached only with a value that is none of the enumerators.
  return {};
}

// Once the year is gone, month-day-year and year-month-day read the same, so day-first is the only
// order to test for. dateCompact and dateNamedCompact use the same shortcut.
std::string namedFullCompact(ResolvedDateFormat order, const DateTimeFields& f) {
  return order == ResolvedDateFormat::ddmmyyyy ? num(f.day) + " " + std::string(monthFull(f))
                                               : monthDay(f);
}

// Country part of a locale name: "en_US.UTF-8" -> "US", "de-DE" -> "DE", "C" -> "".
std::string localeCountry(std::string_view locale) {
  // The encoding and modifier must go before the separator search: in "C.UTF-8" the hyphen of the
  // encoding would otherwise pass for the separator and give the country "8".
  auto cut = locale.find_first_of(".@");
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  auto sep = locale.find_first_of("_-");
  if (sep == std::string_view::npos) return {};
  std::string country(locale.substr(sep + 1));
  // Capitals are needed because the country table is compared exactly; "en_us" thus also counts as
  // US.
  for (char& c : country)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return country;
}

// Short numeric date pattern of a locale, where date data is carried for it.
std::optional<std::string_view> shortDatePattern(std::string_view locale) {
  auto cut = locale.find_first_of(".@");
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  // An exact comparison on the name without its encoding: "en_US.UTF-8" matches, while "en_GB"
  // gives nullopt and leaves the order to the fallback in resolveDateFormat.
  if (locale == "en_US" || locale == "en-US") return "M/d/y";
  return std::nullopt;
}

struct ClockParts {
  int hour = 0, minute = 0;
  std::optional<int> second;
};

// Returns at least one part: empty text gives one empty part, and "9:" gives "9" and "". The parts
// are views into the text, so they must not outlive it.
std::vector<std::string_view> splitColon(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t p = text.find(':', start);
    parts.push_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

// Gives nullopt both for text that is no number and for one too large. The bound is there to make
// the narrowing to int lossless; whether the value fits a clock is checked by formatTimeString.
std::optional<int> smallInt(std::string_view text) {
  auto v = parseInt(text);
  if (!v || *v < -1000000 || *v > 1000000) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

std::string toString(ResolvedDateFormat value) {
  switch (value) {
    case ResolvedDateFormat::mmddyyyy: return "ResolvedDateFormat.mmddyyyy";
    case ResolvedDateFormat::ddmmyyyy: return "ResolvedDateFormat.ddmmyyyy";
    case ResolvedDateFormat::yyyymmdd: return "ResolvedDateFormat.yyyymmdd";
  }
  return {};
}

std::string toString(ResolvedTimeFormat value) {
  return value == ResolvedTimeFormat::twelveHour ? "ResolvedTimeFormat.twelveHour"
                                                 : "ResolvedTimeFormat.twentyFourHour";
}

std::string platformLocaleName() {
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    // A variable set to an empty text counts as unset, so the next one in the list decides.
    if (v && *v) return v;
  }
  return {};
}

std::string weekdayShortAbbrev(const DateTimeFields& d) {
  // Only year, month and day are taken over; the weekday already stored in the fields is ignored.
  // Going to an instant and back in UTC on both legs keeps a zone offset from moving the date to a
  // neighbouring day.
  DateTimeFields midnight{d.year, d.month, d.day, 0, 0, 0, 0, 1};
  int wd = utcFields(epochMsFromUtcFields(midnight)).weekday;
  // Sunday, 9 March 2025 has weekday 7, so the index is 6 and the text "Sun".
  return std::string(kWeekdayShort[static_cast<size_t>((wd - 1) % 7)]);
}

DateTimeFormatter::DateTimeFormatter()
    : DateTimeFormatter(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, utcZone()) {}

// A null zone becomes UTC here, which is why no other method checks _location. The zone is not
// owned and must outlive the formatter.
DateTimeFormatter::DateTimeFormatter(ResolvedDateFormat dateFormat, ResolvedTimeFormat timeFormat,
                                     const date::time_zone* location)
    : _dateFormat(dateFormat), _timeFormat(timeFormat), _location(location ? location : utcZone()) {}

DateTimeFormatter DateTimeFormatter::fromSettings(const DateTimeSettings& settings,
                                                  const date::time_zone* location) {
  // The environment is read anew on each call. The temporary string lives until the inner call
  // returns, and the formatter keeps no view of it.
  return fromSettings(settings, location, platformLocaleName());
}

DateTimeFormatter DateTimeFormatter::fromSettings(const DateTimeSettings& settings,
                                                  const date::time_zone* location,
                                                  std::string_view localeName) {
  // Both `auto_` choices are settled here, so a later change of the locale has no effect on an
  // existing formatter.
  return DateTimeFormatter(resolveDateFormat(settings.dateFormat, localeName),
                           resolveTimeFormat(settings.timeFormat, localeName), location);
}

ResolvedDateFormat DateTimeFormatter::resolveDateFormat(DateFormatPreference preference,
                                                        std::string_view localeName) {
  switch (preference) {
    case DateFormatPreference::mmddyyyy: return ResolvedDateFormat::mmddyyyy;
    case DateFormatPreference::ddmmyyyy: return ResolvedDateFormat::ddmmyyyy;
    case DateFormatPreference::yyyymmdd: return ResolvedDateFormat::yyyymmdd;
    case DateFormatPreference::auto_: break;
  }
  auto pattern = shortDatePattern(localeName);
  if (!pattern || pattern->empty()) return ResolvedDateFormat::mmddyyyy;
  // The first letter of the pattern decides the order: "M/d/y" starts with neither 'd' nor 'y' and
  // falls through to month-day-year, the same result as having no pattern.
  if (pattern->front() == 'd') return ResolvedDateFormat::ddmmyyyy;
  if (pattern->front() == 'y') return ResolvedDateFormat::yyyymmdd;
  return ResolvedDateFormat::mmddyyyy;
}

ResolvedTimeFormat DateTimeFormatter::resolveTimeFormat(TimeFormatPreference preference,
                                                        std::string_view localeName) {
  switch (preference) {
    case TimeFormatPreference::twentyFourHour: return ResolvedTimeFormat::twentyFourHour;
    case TimeFormatPreference::twelveHour: return ResolvedTimeFormat::twelveHour;
    case TimeFormatPreference::auto_: break;
  }
  // A locale without a country, such as "C", gives an empty text that equals no table entry, so it
  // ends at the 24-hour clock.
  std::string country = localeCountry(localeName);
  for (auto c : kTwelveHourCountries)
    if (c == country) return ResolvedTimeFormat::twelveHour;
  return ResolvedTimeFormat::twentyFourHour;
}

// Instants outside years 1 to 9999 are shown at the nearest end of that range: zone and
// calendar arithmetic overflow far beyond it.
static int64_t clampInstant(int64_t epochMs) {
  constexpr int64_t kMin = -62135596800000LL;  // 0001-01-01T00:00:00Z
  constexpr int64_t kMax = 253402300799999LL;  // 9999-12-31T23:59:59.999Z
  return epochMs < kMin ? kMin : (epochMs > kMax ? kMax : epochMs);
}

// The date and time methods convert through here, so the clamp holds for all of them and one
// instant gives them the same fields. formatUtcOffsetForInstant needs no fields and clamps for
// itself.
DateTimeFields DateTimeFormatter::_toDisplay(int64_t epochMs) const {
  return fieldsAt(clampInstant(epochMs), _location);
}

std::string DateTimeFormatter::date(int64_t epochMs) const {
  auto f = _toDisplay(epochMs);
  switch (_dateFormat) {
    case ResolvedDateFormat::mmddyyyy: return pad(f.month, 2) + "." + pad(f.day, 2) + "." + yyyy(f);
    case ResolvedDateFormat::ddmmyyyy: return pad(f.day, 2) + "." + pad(f.month, 2) + "." + yyyy(f);
    case ResolvedDateFormat::yyyymmdd: return yyyy(f) + "." + pad(f.month, 2) + "." + pad(f.day, 2);
  }
  return {};
}

std::string DateTimeFormatter::dateCompact(int64_t epochMs) const {
  auto f = _toDisplay(epochMs);
  return _dateFormat == ResolvedDateFormat::ddmmyyyy ? pad(f.day, 2) + "." + pad(f.month, 2)
                                                     : pad(f.month, 2) + "." + pad(f.day, 2);
}

std::string DateTimeFormatter::dateNamed(int64_t epochMs) const {
  auto f = _toDisplay(epochMs);
  std::string mon(monthShort(f));
  switch (_dateFormat) {
    case ResolvedDateFormat::mmddyyyy: return mon + " " + num(f.day) + ", " + yyyy(f);
    case ResolvedDateFormat::ddmmyyyy: return num(f.day) + " " + mon + " " + yyyy(f);
    case ResolvedDateFormat::yyyymmdd: return yyyy(f) + " " + mon + " " + num(f.day);
  }
  return {};
}

std::string DateTimeFormatter::dateNamedCompact(int64_t epochMs) const {
  auto f = _toDisplay(epochMs);
  std::string mon(monthShort(f));
  return _dateFormat == ResolvedDateFormat::ddmmyyyy ? num(f.day) + " " + mon : mon + " " + num(f.day);
}

std::string DateTimeFormatter::dateNamedFull(int64_t epochMs) const {
  return namedFull(_dateFormat, _toDisplay(epochMs));
}

std::string DateTimeFormatter::dateNamedFullCompact(int64_t epochMs) const {
  return namedFullCompact(_dateFormat, _toDisplay(epochMs));
}

std::string DateTimeFormatter::monthYear(int64_t epochMs) const {
  auto f = _toDisplay(epochMs);
  std::string mon(monthFull(f));
  return _dateFormat == ResolvedDateFormat::yyyymmdd ? yyyy(f) + " " + mon : mon + " " + yyyy(f);
}

std::string DateTimeFormatter::timeShort(int64_t epochMs) const {
  auto f = _toDisplay(epochMs);
  if (_timeFormat == ResolvedTimeFormat::twentyFourHour) return pad(f.hour, 2) + ":" + pad(f.minute, 2);
  // Hours 0 and 12 both show as 12, told apart by the marker: 0 is 12 AM, 12 is 12 PM, and 14 is 2
  // PM.
  int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
  return num(h12) + ":" + pad(f.minute, 2) + (f.hour < 12 ? " AM" : " PM");
}

std::string DateTimeFormatter::time(int64_t epochMs) const {
  auto f = _toDisplay(epochMs);
  if (_timeFormat == ResolvedTimeFormat::twentyFourHour)
    return pad(f.hour, 2) + ":" + pad(f.minute, 2) + ":" + pad(f.second, 2);
  int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
  return num(h12) + ":" + pad(f.minute, 2) + ":" + pad(f.second, 2) + (f.hour < 12 ? " AM" : " PM");
}

std::string DateTimeFormatter::timeSmart(int64_t epochMs) const {
  // The second is tested after conversion, not on the raw instant, because a zone offset can
  // itself contain seconds.
  return _toDisplay(epochMs).second != 0 ? time(epochMs) : timeShort(epochMs);
}

// Works from the narrowest case to the widest, and each step relies on the earlier ones having
// returned. The comparisons use display fields, so two instants on one UTC day may still count as
// two days here.
std::string DateTimeFormatter::dateRange(int64_t startEpochMs, int64_t endEpochMs) const {
  static constexpr std::string_view kDash = " \u2013 ";
  auto s = _toDisplay(startEpochMs);
  auto e = _toDisplay(endEpochMs);
  std::string dash(kDash);
  if (s.year == e.year && s.month == e.month && s.day == e.day) return namedFull(_dateFormat, s);
  // The month is written once: "March 9 – 12, 2025", "9 – 12 March 2025" or "2025 March 9 – 12".
  if (s.year == e.year && s.month == e.month) {
    switch (_dateFormat) {
      case ResolvedDateFormat::mmddyyyy: return monthDay(s) + dash + num(e.day) + ", " + num(e.year);
      case ResolvedDateFormat::ddmmyyyy:
        return num(s.day) + dash + num(e.day) + " " + std::string(monthFull(e)) + " " + num(e.year);
      case ResolvedDateFormat::yyyymmdd:
        return num(e.year) + " " + std::string(monthFull(s)) + " " + num(s.day) + dash + num(e.day);
    }
  }
  // The months differ here, so both are named and the year appears once, at the end that the order
  // puts it: "March 9 – April 2, 2025" or "2025 March 9 – April 2".
  if (s.year == e.year) {
    switch (_dateFormat) {
      case ResolvedDateFormat::mmddyyyy: return monthDay(s) + dash + namedFull(_dateFormat, e);
      case ResolvedDateFormat::ddmmyyyy:
        return namedFullCompact(_dateFormat, s) + dash + namedFull(_dateFormat, e);
      case ResolvedDateFormat::yyyymmdd: return namedFull(_dateFormat, s) + dash + monthDay(e);
    }
  }
  return namedFull(_dateFormat, s) + dash + namedFull(_dateFormat, e);
}

std::string DateTimeFormatter::formatTimeString(std::string_view text) const {
  auto parts = splitColon(text);
  // Without a colon there is no minute to read, so the text goes back untouched.
  if (parts.size() < 2) return std::string(text);
  auto hour = smallInt(parts[0]);
  auto minute = smallInt(parts[1]);
  // Out-of-range clocks are bad data: shown as stored rather than as a made-up time.
  if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 ||
      _timeFormat == ResolvedTimeFormat::twentyFourHour)
    return std::string(text);
  std::optional<int> second;
  if (parts.size() >= 3) {
    second = smallInt(parts[2]);
    // A bad second is dropped rather than rejecting the whole text, unlike a bad hour or minute:
    // "13:07:75" becomes "1:07 PM".
    if (second && (*second < 0 || *second > 59)) second.reset();
  }
  // The hour is known to be 0 to 23 here. "00:15" becomes "12:15 AM", "12:15" stays at 12 with PM,
  // and "23:59:5" becomes "11:59:05 PM".
  int h12 = *hour == 0 ? 12 : (*hour > 12 ? *hour - 12 : *hour);
  std::string out = num(h12) + ":" + pad(*minute, 2);
  if (second) out += ":" + pad(*second, 2);
  out += *hour < 12 ? " AM" : " PM";
  return out;
}

std::string DateTimeFormatter::formatTimeStringSmart(std::string_view text) const {
  auto parts = splitColon(text);
  if (parts.size() >= 3) {
    auto second = parseInt(parts[2]);
    // The seconds are compared as a number, so ":0" is dropped like ":00". Seconds that do not
    // parse or are not 0 leave the text whole for formatTimeString.
    if (second && *second == 0) {
      std::string cut = std::string(parts[0]) + ":" + std::string(parts[1]);
      return formatTimeString(cut);
    }
  }
  return formatTimeString(text);
}

std::string DateTimeFormatter::formatUtcOffsetForInstant(int64_t epochMs) const {
  int minutes = offsetSecondsAt(clampInstant(epochMs), _location) / 60;  // truncates toward zero
  // The sign is taken before the split into hours and minutes, since an offset of minus 30 minutes
  // has 0 hours and would lose it. For -12600 seconds, minutes is -210, which splits into 3 and 30
  // and gives "UTC-3:30".
  std::string sign = minutes < 0 ? "-" : "+";
  int absMinutes = minutes < 0 ? -minutes : minutes;
  int h = absMinutes / 60, m = absMinutes % 60;
  if (m == 0) return "UTC" + sign + num(h);
  return "UTC" + sign + num(h) + ":" + pad(m, 2);
}

}  // namespace vp
