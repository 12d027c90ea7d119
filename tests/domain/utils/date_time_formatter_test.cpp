/*
 * Checks DateTimeFormatter's date, time, range and UTC offset texts against exact literals,
 * together with the locale-based choices and stored settings names that feed it. An instant starts
 * as ISO text, becomes epoch milliseconds through at(), and goes to a formatter that fmt() builds
 * from a date order, a clock style and a zone name. The zone is fixed when the formatter is built,
 * so one instant can show different days and hours through different formatters. A change in
 * padding, punctuation or word order is enough to fail a row.
 */
#include "domain/utils/date_time_formatter.h"

#include <gtest/gtest.h>

#include <string>

#include "domain/models/date_time_settings.h"

namespace vp {
namespace {

using DF = ResolvedDateFormat;
using TF = ResolvedTimeFormat;

// The parse result is dereferenced without a check, so the text must be a valid instant. The calls
// here all end in Z and so don't depend on the zone argument.
int64_t at(const char* iso) { return *parseIso8601Ms(iso, utcZone()); }

// An unknown name records a failure and the test carries on with whatever zone the lookup gave.
// EXPECT_ is needed here because ASSERT_ works only in functions that return void.
const date::time_zone* zone(const char* name) {
  auto z = findZone(name);
  EXPECT_TRUE(z) << name;
  return z.zone;
}

// The defaults, 24-hour clock and UTC, let a test of the date order name nothing but the order.
DateTimeFormatter fmt(DF d, TF t = TF::twentyFourHour, const char* zoneName = "UTC") {
  return DateTimeFormatter(d, t, zone(zoneName));
}

TEST(DateTimeFormatter, DateTextsByDateOrder) {
  const int64_t t = at("2025-03-09T14:05:07Z");
  struct Row {
    DF order;
    const char *date, *compact, *named, *namedCompact, *full, *fullCompact, *monthYear;
  };
  // Day 9 and month 3 show the padding rule: numeric forms write 03 and 09, named forms write a
  // bare 9. Compact forms drop the year, so year-first and month-first orders give the same
  // "03.09" and "Mar 9"; monthYear still tells them apart.
  const Row rows[] = {
      {DF::mmddyyyy, "03.09.2025", "03.09", "Mar 9, 2025", "Mar 9", "March 9, 2025", "March 9", "March 2025"},
      {DF::ddmmyyyy, "09.03.2025", "09.03", "9 Mar 2025", "9 Mar", "9 March 2025", "9 March", "March 2025"},
      {DF::yyyymmdd, "2025.03.09", "03.09", "2025 Mar 9", "Mar 9", "2025 March 9", "March 9", "2025 March"},
  };
  for (const auto& r : rows) {
    auto f = fmt(r.order);
    // The seven checks below don't print the order, so the trace adds it to a failure message.
    SCOPED_TRACE(toString(r.order));
    EXPECT_EQ(f.date(t), r.date);
    EXPECT_EQ(f.dateCompact(t), r.compact);
    EXPECT_EQ(f.dateNamed(t), r.named);
    EXPECT_EQ(f.dateNamedCompact(t), r.namedCompact);
    EXPECT_EQ(f.dateNamedFull(t), r.full);
    EXPECT_EQ(f.dateNamedFullCompact(t), r.fullCompact);
    EXPECT_EQ(f.monthYear(t), r.monthYear);
  }
}

TEST(DateTimeFormatter, TimesInTheDisplayZone) {
  // 23:30 UTC in a Berlin winter is 00:30 of the next day.
  auto berlin = fmt(DF::ddmmyyyy, TF::twentyFourHour, "Europe/Berlin");
  const int64_t lateUtc = at("2025-01-15T23:30:00Z");
  EXPECT_EQ(berlin.date(lateUtc), "16.01.2025");
  EXPECT_EQ(berlin.timeShort(lateUtc), "00:30");
  // Hour 0 is written as 12 AM on the 12-hour clock, so 00:30 becomes "12:30 AM".
  EXPECT_EQ(fmt(DF::ddmmyyyy, TF::twelveHour, "Europe/Berlin").timeShort(lateUtc), "12:30 AM");

  // timeSmart leaves out the seconds when they are zero: 14:05:00 gives "14:05", while 14:05:07
  // keeps its ":07". The rule holds for both clock styles.
  const int64_t whole = at("2025-03-09T14:05:00Z"), withSeconds = at("2025-03-09T14:05:07Z");
  auto h24 = fmt(DF::mmddyyyy), h12 = fmt(DF::mmddyyyy, TF::twelveHour);
  EXPECT_EQ(h24.timeSmart(whole), "14:05");
  EXPECT_EQ(h12.timeSmart(whole), "2:05 PM");
  EXPECT_EQ(h24.timeSmart(withSeconds), "14:05:07");
  EXPECT_EQ(h12.timeSmart(withSeconds), "2:05:07 PM");
  // Midnight and noon both show hour 12 and differ only in AM and PM, the two places where a plain
  // hour modulo 12 would print 0.
  EXPECT_EQ(h12.time(at("2025-03-09T00:00:09Z")), "12:00:09 AM");
  EXPECT_EQ(h12.timeShort(at("2025-03-09T12:00:00Z")), "12:00 PM");
}

TEST(DateTimeFormatter, FormatTimeString) {
  auto h12 = fmt(DF::mmddyyyy, TF::twelveHour);
  auto h24 = fmt(DF::mmddyyyy, TF::twentyFourHour);
  // Parts may lack their leading zero, so "13:7" is read as 13:07 and gives "1:07 PM". Text that
  // doesn't read as a time of day, including an hour too long for an integer, comes back unchanged
  // rather than as an error.
  const std::pair<const char*, const char*> twelve[] = {
      {"0:05", "12:05 AM"},   {"12:00", "12:00 PM"}, {"13:7", "1:07 PM"},   {"23:59:5", "11:59:05 PM"},
      {"9:05", "9:05 AM"},    {"13:07:09", "1:07:09 PM"}, {"1:2:x", "1:02 AM"},  // a bad third part is dropped
      {"930", "930"},         {"ab:cd", "ab:cd"},    {"9", "9"},            {"", ""},
      {"25:00", "25:00"},     {"-1:30", "-1:30"},    {"10:75", "10:75"},    // not a time of day
      {"99999999999999999999:00", "99999999999999999999:00"},
  };
  for (const auto& [in, out] : twelve) EXPECT_EQ(h12.formatTimeString(in), out) << "'" << in << "'";
  // With the 24-hour clock the text is passed through as it stands: "0:05" is not padded to
  // "00:05".
  for (const char* in : {"0:05", "23:59:5", "ab:cd"}) EXPECT_EQ(h24.formatTimeString(in), in);

  // The smart variant drops a seconds part of 00 in both clock styles. The 24-hour text keeps the
  // zero of "09:30", while the 12-hour text turns "08" into "8".
  EXPECT_EQ(h12.formatTimeStringSmart("08:15:00"), "8:15 AM");
  EXPECT_EQ(h12.formatTimeStringSmart("08:15:30"), "8:15:30 AM");
  EXPECT_EQ(h24.formatTimeStringSmart("09:30:00"), "09:30");
  EXPECT_EQ(h24.formatTimeStringSmart("09:30:15"), "09:30:15");
}

TEST(DateTimeFormatter, DateRange) {
  struct Row {
    DF order;
    const char *start, *end, *expected;
  };
  // Parts that both ends share are written once. Two instants on one day collapse to a single
  // date, a shared month is named once, a shared year appears once, and ends in different years
  // are both written in full. The position of the shared month and year follows the date order.
  const Row rows[] = {
      {DF::mmddyyyy, "2025-03-03T08:00:00Z", "2025-03-03T20:00:00Z", "March 3, 2025"},
      {DF::mmddyyyy, "2025-03-03T08:00:00Z", "2025-03-09T08:00:00Z", "March 3 \u2013 9, 2025"},
      {DF::ddmmyyyy, "2025-03-03T08:00:00Z", "2025-03-09T08:00:00Z", "3 \u2013 9 March 2025"},
      {DF::yyyymmdd, "2025-03-03T08:00:00Z", "2025-03-09T08:00:00Z", "2025 March 3 \u2013 9"},
      {DF::mmddyyyy, "2025-03-03T08:00:00Z", "2025-04-09T08:00:00Z", "March 3 \u2013 April 9, 2025"},
      {DF::ddmmyyyy, "2025-03-03T08:00:00Z", "2025-04-09T08:00:00Z", "3 March \u2013 9 April 2025"},
      {DF::yyyymmdd, "2025-03-03T08:00:00Z", "2025-04-09T08:00:00Z", "2025 March 3 \u2013 April 9"},
      {DF::mmddyyyy, "2024-12-30T08:00:00Z", "2025-01-02T08:00:00Z", "December 30, 2024 \u2013 January 2, 2025"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(fmt(r.order).dateRange(at(r.start), at(r.end)), r.expected) << r.start << " " << r.end;
}

TEST(DateTimeFormatter, UtcOffsets) {
  const int64_t january = at("2025-01-15T12:00:00Z"), july = at("2025-07-15T12:00:00Z");
  EXPECT_EQ(fmt(DF::mmddyyyy, TF::twentyFourHour, "UTC").formatUtcOffsetForInstant(january), "UTC+0");
  // Minus 3:30 is -210 minutes. Hours and minutes must come from the absolute value, 3 and 30,
  // with the sign put in front; floor division of -210 would give hour -4.
  EXPECT_EQ(fmt(DF::mmddyyyy, TF::twentyFourHour, "America/St_Johns").formatUtcOffsetForInstant(january), "UTC-3:30");
  EXPECT_EQ(fmt(DF::mmddyyyy, TF::twentyFourHour, "Asia/Kathmandu").formatUtcOffsetForInstant(january), "UTC+5:45");
  // The offset belongs to the instant as well as the zone: New York is five hours behind UTC in
  // January and four in July. Zero minutes are left out of the text.
  EXPECT_EQ(fmt(DF::mmddyyyy, TF::twentyFourHour, "America/New_York").formatUtcOffsetForInstant(january), "UTC-5");
  EXPECT_EQ(fmt(DF::mmddyyyy, TF::twentyFourHour, "America/New_York").formatUtcOffsetForInstant(july), "UTC-4");
  EXPECT_EQ(fmt(DF::mmddyyyy, TF::twentyFourHour, "Asia/Kolkata").formatUtcOffsetForInstant(july), "UTC+5:30");
}

TEST(DateTimeFormatter, DaylightSavingChangesInTheDisplayZone) {
  // Berlin skips 02:00-03:00 on 2025-03-30 and repeats 02:00-03:00 on 2025-10-26.
  auto berlin = fmt(DF::yyyymmdd, TF::twentyFourHour, "Europe/Berlin");
  // These two instants are one second apart in UTC, yet the wall clock goes from 01:59:59 to
  // 03:00:00.
  EXPECT_EQ(berlin.time(at("2025-03-30T00:59:59Z")), "01:59:59");
  EXPECT_EQ(berlin.time(at("2025-03-30T01:00:00Z")), "03:00:00");
  // Two instants an hour apart show the same 02:30:00, first at UTC+2 and then at UTC+1, so the
  // time text alone can't tell them apart.
  EXPECT_EQ(berlin.time(at("2025-10-26T00:30:00Z")), "02:30:00");
  EXPECT_EQ(berlin.time(at("2025-10-26T01:30:00Z")), "02:30:00");
  EXPECT_EQ(berlin.formatUtcOffsetForInstant(at("2025-10-26T01:30:00Z")), "UTC+1");
}

TEST(DateTimeFormatter, InstantsFarOutOfRangeShowTheNearestSupportedDate) {
  auto berlin = fmt(DF::mmddyyyy, TF::twentyFourHour, "Europe/Berlin");
  // The extreme millisecond counts lie far outside years 1 to 9999, and the formatter clamps them
  // to the last and first day of that span.
  EXPECT_EQ(fmt(DF::mmddyyyy).date(INT64_MAX), "12.31.9999");
  EXPECT_EQ(fmt(DF::mmddyyyy).date(INT64_MIN), "01.01.0001");
  // In a zone with an offset only a non-empty text is asked for; the exact wording at the limits
  // is left open.
  EXPECT_FALSE(berlin.dateRange(INT64_MIN, INT64_MAX).empty());
  EXPECT_FALSE(berlin.formatUtcOffsetForInstant(INT64_MAX).empty());
}

TEST(DateTimeFormatter, AnUnknownZoneShowsUtc) {
  // The zone() helper is bypassed because it would record a failure for this name. The lookup's
  // zone goes straight to the constructor, which must fall back to UTC.
  DateTimeFormatter f(DF::mmddyyyy, TF::twentyFourHour, findZone("Nowhere/City").zone);
  EXPECT_EQ(f.location(), utcZone());
  EXPECT_EQ(f.timeShort(at("2025-01-15T23:30:00Z")), "23:30");
  EXPECT_EQ(f.formatUtcOffsetForInstant(0), "UTC+0");
}

TEST(DateTimeFormatter, AutoChoicesFollowTheLocale) {
  using DTF = DateTimeFormatter;
  // With auto_, the region picks the clock: en_US and en_IN give 12 hours, en_GB gives 24, and "C"
  // or an empty locale falls back to 24. An explicit preference wins over the locale, as the last
  // two checks show.
  EXPECT_EQ(DTF::resolveTimeFormat(TimeFormatPreference::auto_, "en_GB.UTF-8"), TF::twentyFourHour);
  EXPECT_EQ(DTF::resolveTimeFormat(TimeFormatPreference::auto_, "en_US.UTF-8"), TF::twelveHour);
  EXPECT_EQ(DTF::resolveTimeFormat(TimeFormatPreference::auto_, "en_IN"), TF::twelveHour);
  EXPECT_EQ(DTF::resolveTimeFormat(TimeFormatPreference::auto_, "C"), TF::twentyFourHour);
  EXPECT_EQ(DTF::resolveTimeFormat(TimeFormatPreference::auto_, ""), TF::twentyFourHour);
  EXPECT_EQ(DTF::resolveTimeFormat(TimeFormatPreference::twentyFourHour, "en_US"), TF::twentyFourHour);
  EXPECT_EQ(DTF::resolveTimeFormat(TimeFormatPreference::twelveHour, "de_DE"), TF::twelveHour);

  // The date fallback is month-first, even for de_DE, so auto_ can pair a 24-hour clock with a
  // month-first date.
  EXPECT_EQ(DTF::resolveDateFormat(DateFormatPreference::auto_, "en_US.UTF-8"), DF::mmddyyyy);
  EXPECT_EQ(DTF::resolveDateFormat(DateFormatPreference::auto_, "de_DE.UTF-8"), DF::mmddyyyy);  // no date data
  EXPECT_EQ(DTF::resolveDateFormat(DateFormatPreference::auto_, ""), DF::mmddyyyy);
  EXPECT_EQ(DTF::resolveDateFormat(DateFormatPreference::ddmmyyyy, "en_US"), DF::ddmmyyyy);
  EXPECT_EQ(DTF::resolveDateFormat(DateFormatPreference::yyyymmdd, "en_US"), DF::yyyymmdd);

  DateTimeSettings settings;
  settings = settings.copyWith(DateFormatPreference::yyyymmdd);
  // The locale decides only what the settings leave on auto_: the date order stays the explicit
  // yyyymmdd, while the clock comes from en_US. A null zone means UTC.
  auto f = DTF::fromSettings(settings, nullptr, "en_US");
  EXPECT_EQ(f.dateFormat(), DF::yyyymmdd);
  EXPECT_EQ(f.timeFormat(), TF::twelveHour);
  EXPECT_EQ(f.location(), utcZone());
  EXPECT_EQ(toString(TF::twelveHour), "ResolvedTimeFormat.twelveHour");
  EXPECT_EQ(toString(DF::ddmmyyyy), "ResolvedDateFormat.ddmmyyyy");
}

TEST(DateTimeFormatter, WeekdayShortAbbrev) {
  // The braces hold year, month and day. This is a calendar day, so no zone can shift the weekday.
  EXPECT_EQ(weekdayShortAbbrev({2025, 3, 10}), "Mon");
  EXPECT_EQ(weekdayShortAbbrev({2025, 3, 9}), "Sun");
  EXPECT_EQ(weekdayShortAbbrev({2024, 2, 29}), "Thu");
}

TEST(DateTimeSettings, StoredNamesAndCopy) {
  DateTimeSettings defaults;
  EXPECT_EQ(defaults.dateFormat, DateFormatPreference::auto_);
  EXPECT_EQ(defaults.timeFormat, TimeFormatPreference::auto_);
  EXPECT_EQ(defaults.displayTimezone, "auto");

  EXPECT_EQ(parseDateFormatPreference("ddmmyyyy"), DateFormatPreference::ddmmyyyy);
  // Names match exactly, including case. An unknown or absent name yields auto_ rather than an
  // error, so a bad stored value can't block loading.
  EXPECT_EQ(parseDateFormatPreference("DDMMYYYY"), DateFormatPreference::auto_);
  EXPECT_EQ(parseDateFormatPreference("dmy"), DateFormatPreference::auto_);
  EXPECT_EQ(parseDateFormatPreference(std::nullopt), DateFormatPreference::auto_);
  EXPECT_EQ(parseTimeFormatPreference("twelveHour"), TimeFormatPreference::twelveHour);
  EXPECT_EQ(parseTimeFormatPreference("12h"), TimeFormatPreference::auto_);
  // A name that the writer and the parser spell differently would come back as auto_, so this
  // round trip catches a mismatch for the three explicit orders.
  for (auto v : {DateFormatPreference::auto_, DateFormatPreference::mmddyyyy, DateFormatPreference::ddmmyyyy,
                 DateFormatPreference::yyyymmdd})
    EXPECT_EQ(parseDateFormatPreference(dateFormatPreferenceName(v)), v);
  EXPECT_EQ(timeFormatPreferenceName(TimeFormatPreference::twentyFourHour), "twentyFourHour");

  // nullopt leaves a field as it was; the other two arguments replace theirs.
  auto changed = defaults.copyWith(std::nullopt, TimeFormatPreference::twelveHour, "Europe/Berlin");
  EXPECT_EQ(changed.dateFormat, DateFormatPreference::auto_);
  EXPECT_EQ(changed.timeFormat, TimeFormatPreference::twelveHour);
  EXPECT_EQ(changed.displayTimezone, "Europe/Berlin");
}

}  // namespace
}  // namespace vp
