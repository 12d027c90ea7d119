/*
 * Checks the text functions behind the pickers with tables of input and expected output, without
 * building a widget. The functions form a chain: typed characters are formatted into a shape with
 * separators, a lenient check comments on them while typing, and a strict reading on confirm
 * yields either a value or an error text. The remaining tests cover the twelve-hour conversions,
 * the lenient tryParse() and the split of a duration into fields. Only the tryParse() test needs
 * global state, a fixed clock and zone, which it sets and puts back.
 */
#include "presentation/widgets/pickers/time_entry.h"

#include <gtest/gtest.h>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

// In each row either time is set or error is non-empty, not both. isAm matters only where use24 is
// false.
struct ReadCase {
  const char* text;
  bool use24;
  bool isAm;
  std::optional<TimeOfDayWithSeconds> time;
  const char* error;
};

// Blanks around the text are ignored and one to three parts are accepted, missing ones counting as
// zero. An empty part, as in "12:", is not a number. The twelve-hour clock takes hours 1 to 12
// only, so 00:30:00 fails there, and 12:00:00 is hour 0 with AM but 12 with PM.
TEST(TimeEntry, ReadingTable) {
  static const ReadCase cases[] = {
      {"", true, true, std::nullopt, "Enter a time"},
      {"  ", true, true, std::nullopt, "Enter a time"},
      {"1:2:3:4", true, true, std::nullopt, "Use HH:MM:SS format"},
      {"1a:00", true, true, std::nullopt, "Invalid numbers"},
      {"12:", true, true, std::nullopt, "Invalid numbers"},
      {"99:99:99", true, true, std::nullopt, "Invalid time"},
      {"24:00:00", true, true, std::nullopt, "Invalid time"},
      {"23:59:60", true, true, std::nullopt, "Invalid time"},
      {"13:00:00", false, false, std::nullopt, "Invalid time"},
      {"00:30:00", false, true, std::nullopt, "Invalid time"},
      {"7", true, true, TimeOfDayWithSeconds{7, 0, 0}, ""},
      {"07:30", true, true, TimeOfDayWithSeconds{7, 30, 0}, ""},
      {"14:3", true, true, TimeOfDayWithSeconds{14, 3, 0}, ""},
      {"23:59:59", true, true, TimeOfDayWithSeconds{23, 59, 59}, ""},
      {"12:00:00", false, false, TimeOfDayWithSeconds{12, 0, 0}, ""},
      {"12:00:00", false, true, TimeOfDayWithSeconds{0, 0, 0}, ""},
      {"01:05:09", false, false, TimeOfDayWithSeconds{13, 5, 9}, ""},
  };
  for (const auto& c : cases) {
    const auto r = parseTimeText(QString::fromUtf8(c.text), c.use24, c.isAm);
    EXPECT_EQ(r.time, c.time) << "text '" << c.text << "' 24h=" << c.use24;
    EXPECT_EQ(r.error.toStdString(), c.error) << "text '" << c.text << "' 24h=" << c.use24;
  }
}

// The live check stays silent on whatever may still be completed or is malformed, and leaves that
// to the strict reading: "12:3" passes because the minute has one digit so far. When several parts
// are out of range the last one is named, so 99:99:99 complains about the seconds.
TEST(TimeEntry, LiveCheckTable) {
  static const struct {
    const char* text;
    bool use24;
    const char* message;  // "" for none
  } cases[] = {
      {"", true, ""},           {"24:00:00", true, "Hour: 00–23"}, {"13:00:00", false, "Hour: 01–12"},
      {"00", false, "Hour: 01–12"}, {"12:60", true, "Min: 00–59"}, {"99:99:99", true, "Sec: 00–59"},
      {"12:3", true, ""},       {"ab:cd", true, ""},               {"1:2:3:4", true, ""},
  };
  // No message is turned into an empty string, to match the table.
  for (const auto& c : cases)
    EXPECT_EQ(validateTimeText(QString::fromUtf8(c.text), c.use24).value_or(QString()).toStdString(), c.message)
        << "text '" << c.text << "'";
}

// Everything but digits is stripped first, then separators are put back: pairs for a time,
// four-two-two for a date. Digits past the sixth or the eighth are dropped, and a separator
// appears only once a digit follows it, so 14 stays 14.
TEST(TimeEntry, FormattersKeepOnlyDigitsWithSeparators) {
  static const struct {
    const char* typed;
    const char* time;
    const char* date;
  } cases[] = {
      {"143005", "14:30:05", "1430-05"}, {"143", "14:3", "143"},        {"14", "14", "14"},
      {"2359599", "23:59:59", "2359-59-9"}, {"20240305", "20:24:03", "2024-03-05"}, {"20240", "20:24:0", "2024-0"},
      {"12:ab-3", "12:3", "123"},       {"202405199", "20:24:05", "2024-05-19"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatTimeInput(QString::fromUtf8(c.typed)).toStdString(), c.time) << c.typed;
    EXPECT_EQ(formatDateInput(QString::fromUtf8(c.typed)).toStdString(), c.date) << c.typed;
  }
}

// Hours 0 and 12 both show as 12, so going back needs the AM flag.
TEST(TimeEntry, TwelveHourConversionsAndTextForm) {
  EXPECT_EQ(to12Hour(0), 12);
  EXPECT_EQ(to12Hour(12), 12);
  EXPECT_EQ(to12Hour(13), 1);
  EXPECT_EQ(to12Hour(23), 11);
  EXPECT_EQ(to24Hour(12, true), 0);
  EXPECT_EQ(to24Hour(12, false), 12);
  EXPECT_EQ(to24Hour(11, false), 23);
  EXPECT_EQ(formatTimeForTextInput(9, 5, 0, true), QStringLiteral("09:05:00"));
  EXPECT_EQ(formatTimeForTextInput(21, 30, 0, false), QStringLiteral("09:30:00"));
  EXPECT_EQ(formatTimeForTextInput(0, 15, 0, false), QStringLiteral("12:15:00"));
}

TEST(TimeEntry, TryParseTable) {
  // Unreadable text falls back to the current time, so clock and zone are pinned to make that
  // midnight UTC. Both are global and are put back after the loop.
  setClockForTesting([] { return int64_t(0); });
  setLocalZoneForTesting(utcZone());
  const TimeOfDayWithSeconds now{0, 0, 0};
  // Unlike the strict reading, out-of-range parts are clamped: 25:61 gives 23:59 and -3 gives hour
  // 0. Unreadable seconds count as zero, but an unreadable hour and minute, or a bare number, give
  // the current time. A full timestamp with an offset is converted to the local zone, here UTC, so
  // 14:30:15+02:00 becomes 12:30:15.
  static const struct {
    const char* text;
    TimeOfDayWithSeconds expected;
  } cases[] = {
      {"25:61", {23, 59, 0}},
      {"10", now},
      {"2024-03-05T14:30:15Z", {14, 30, 15}},
      {"2024-03-05T14:30:15.000Z", {14, 30, 15}},
      {"2024-03-05T14:30:15+02:00", {12, 30, 15}},
      {"2024-03-05T14:30:15", {14, 30, 15}},
      {"2024-03-05", {0, 0, 0}},
      {"a:b", now},
      {"8:5:x", {8, 5, 0}},
      {"-3:70:99", {0, 59, 59}},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeOfDayWithSeconds::tryParse(QString::fromUtf8(c.text)), c.expected) << c.text;
  setLocalZoneForTesting(nullptr);
  setClockForTesting({});
}

// Month and day roll over before the year is judged: day 0 of March 2024 is 29 February, and
// 2100-12-32 is refused because it lands in 2101.
TEST(DateEntry, ReadingTable) {
  static const struct {
    const char* text;
    std::optional<CalendarDate> date;
    const char* error;
  } cases[] = {
      {"", std::nullopt, "Enter a date"},
      {"1999-12-31", std::nullopt, "Year: 2000–2100"},
      {"2101-01-01", std::nullopt, "Year: 2000–2100"},
      {"2024-05-1", std::nullopt, "Use YYYY-MM-DD format"},
      {"2024/05/01", std::nullopt, "Use YYYY-MM-DD format"},
      {"2024-02-30", CalendarDate{2024, 3, 1}, ""},
      {"2024-13-01", CalendarDate{2025, 1, 1}, ""},
      {"2024-03-00", CalendarDate{2024, 2, 29}, ""},
      {"2100-12-31", CalendarDate{2100, 12, 31}, ""},
      {"2100-12-32", std::nullopt, "Year: 2000–2100"},
      {" 2024-01-15 ", CalendarDate{2024, 1, 15}, ""},
  };
  for (const auto& c : cases) {
    const auto r = parseDateText(QString::fromUtf8(c.text));
    EXPECT_EQ(r.date, c.date) << c.text;
    EXPECT_EQ(r.error.toStdString(), c.error) << c.text;
  }
  // While typing, a date that would roll over or is still short is left alone; only a wrong shape
  // such as slashes is flagged.
  EXPECT_FALSE(isInvalidDateWhileTyping(QStringLiteral("2024-02-30")));
  EXPECT_FALSE(isInvalidDateWhileTyping(QStringLiteral("2024-05-1")));
  EXPECT_TRUE(isInvalidDateWhileTyping(QStringLiteral("2024/05/01")));
  EXPECT_EQ(formatDateForText({987, 3, 5}), QStringLiteral("0987-03-05"));
}

// Weeks are the largest field, so 35 days become 5 weeks and 100 weeks stay whole. Summing accepts
// fields past their usual range, such as 90 minutes.
TEST(HoldingTimeFields, SplitAndSum) {
  EXPECT_EQ(durationFieldsFromSeconds(2 * 86400 + 4 * 3600 + 5 * 60), (DurationFields{0, 2, 4, 5, 0}));
  EXPECT_EQ(durationFieldsFromSeconds(100 * 604800), (DurationFields{100, 0, 0, 0, 0}));
  EXPECT_EQ(durationFieldsFromSeconds(35 * 86400), (DurationFields{5, 0, 0, 0, 0}));
  EXPECT_EQ(secondsFromDurationFields({0, 0, 0, 90, 0}), 5400);
  EXPECT_EQ(secondsFromDurationFields({1, 1, 1, 1, 1}), 604800 + 86400 + 3600 + 61);
}

}  // namespace
}  // namespace vp
