/*
 * Checks how one cell of an imported file becomes a stored value: date and time text to a UTC
 * timestamp, number text to a double, and other cells to the text form their column calls for. The
 * larger tests walk tables of input and expected output, so a new shape is added as a row. The
 * date table calls parseDateTimeValue directly, while the cell tests go through parseValue with
 * options from makeDateTimeOptions. Empty optionals and the exceptions InvalidDateError and
 * NotANumberError are kept apart: an unrecognised date text may be kept as it is, but an
 * impossible day or a bad number is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "services/import/parsing/timezone_abbreviation.h"
#include "services/import/parsing/value_parser.h"

namespace vp {
namespace {

using import_parsing::parseDate;
using import_parsing::parseTime;
using import_parsing::parseValue;
using import_parsing::splitDateTime;

// One reading of a date text. The null pointers matter: they become empty optionals in the test,
// so "no zone given" stays different from a zone that has a name.
struct DateTimeCase {
  const char* name;
  const char* text;
  const char* format;  // nullptr: none
  const char* zone;    // nullptr: none
  const char* expected;  // nullptr: nothing
};

// Winter dates are in early March or January (before US daylight saving), summer ones
// in mid-July.
constexpr DateTimeCase kDateTimeCases[] = {
    {"plain, no zone", "2024-03-07 14:30", nullptr, nullptr, "2024-03-07T14:30:00.000Z"},
    {"zone winter", "2024-03-07 14:30", nullptr, "America/New_York", "2024-03-07T19:30:00.000Z"},
    {"zone summer", "2024-07-15 14:30", nullptr, "America/New_York", "2024-07-15T18:30:00.000Z"},
    {"abbreviation beats zone", "2024-03-07 14:30 EST", nullptr, "Asia/Tokyo", "2024-03-07T19:30:00.000Z"},
    {"EDT summer", "2024-07-15 14:30 EDT", nullptr, nullptr, "2024-07-15T18:30:00.000Z"},
    {"ET winter", "2024-03-07 14:30 ET", nullptr, nullptr, "2024-03-07T19:30:00.000Z"},
    {"ET summer", "2024-07-15 14:30 ET", nullptr, nullptr, "2024-07-15T18:30:00.000Z"},
    {"CT summer", "2024-07-15 14:30 CT", nullptr, nullptr, "2024-07-15T19:30:00.000Z"},
    {"CT winter", "2024-01-15 14:30 CT", nullptr, nullptr, "2024-01-15T20:30:00.000Z"},
    {"MT summer", "2024-07-15 14:30 MT", nullptr, nullptr, "2024-07-15T20:30:00.000Z"},
    {"PT summer", "2024-07-15 14:30 PT", nullptr, nullptr, "2024-07-15T21:30:00.000Z"},
    {"PT winter", "2024-01-15 14:30 PT", nullptr, nullptr, "2024-01-15T22:30:00.000Z"},
    {"CEST", "2024-07-15 14:30 CEST", nullptr, nullptr, "2024-07-15T12:30:00.000Z"},
    {"offset beats zone", "2024-03-07T14:30:00+02:00", nullptr, "America/New_York", "2024-03-07T12:30:00.000Z"},
    {"Z", "2024-07-15T14:30:00Z", nullptr, "America/New_York", "2024-07-15T14:30:00.000Z"},
    {"microseconds", "2024-03-07T14:30:00.123456Z", nullptr, nullptr, "2024-03-07T14:30:00.123456Z"},
    {"compact ISO", "20240307T1430", nullptr, nullptr, "2024-03-07T14:30:00.000Z"},
    {"date only", "2024-07-15", nullptr, "America/New_York", "2024-07-15T04:00:00.000Z"},
    {"unix seconds winter", "1709821800", nullptr, "America/New_York", "2024-03-07T14:30:00.000Z"},
    {"unix ms winter", "1709821800000", nullptr, nullptr, "2024-03-07T14:30:00.000Z"},
    {"unix seconds summer", "1721053800", nullptr, nullptr, "2024-07-15T14:30:00.000Z"},
    {"unix hint", "1721053800.5", "unix", nullptr, "2024-07-15T14:30:00.500Z"},
    {"a year is no unix time", "2024", nullptr, nullptr, nullptr},
    {"dotted day first", "07.03.2024 14:30", nullptr, nullptr, "2024-03-07T14:30:00.000Z"},
    {"dotted summer zone", "15.07.2024 14:30:05", nullptr, "Europe/Berlin", "2024-07-15T12:30:05.000Z"},
    {"slashes month first", "03/07/2024 14:30", nullptr, nullptr, "2024-03-07T14:30:00.000Z"},
    {"25 is no month", "25/03/2024 14:30", nullptr, nullptr, nullptr},
    {"day-first 12h", "07/03/24 2:30 PM", "day-first", nullptr, "2024-03-07T14:30:00.000Z"},
    {"day-first summer zone", "15/07/2024 14:30", "day-first", "America/Chicago", "2024-07-15T19:30:00.000Z"},
    {"day-first 13/13", "13/13/2024", "day-first", nullptr, nullptr},
    {"month-first", "12/31/2024", "month-first", nullptr, "2024-12-31T00:00:00.000Z"},
    {"month-first wrong order", "31/12/2024", "month-first", nullptr, nullptr},
    {"year-first", "2024/07/15 09:05:01", "year-first", nullptr, "2024-07-15T09:05:01.000Z"},
    {"year-first falls to ISO", "20240715", "year-first", nullptr, "2024-07-15T00:00:00.000Z"},
    {"explicit offset", "07/15/2024 14:30 +0200", "month-first", "America/New_York", "2024-07-15T12:30:00.000Z"},
    {"explicit bad offset ignored", "07/15/2024 14:30 +25:00", "month-first", nullptr, "2024-07-15T14:30:00.000Z"},
    {"ibkr compact winter", "20240307;143000", nullptr, "America/New_York", "2024-03-07T19:30:00.000Z"},
    {"ibkr compact summer", "20240715;143000", nullptr, "America/New_York", "2024-07-15T18:30:00.000Z"},
    {"mt5", "2024.03.07 14:30", nullptr, nullptr, "2024-03-07T14:30:00.000Z"},
    {"mt5 summer", "2024.7.15 14:30:05", "mt5", "Europe/Athens", "2024-07-15T11:30:05.000Z"},
    {"month name", "07 Mar 2024 14:30:05", nullptr, nullptr, "2024-03-07T14:30:05.000Z"},
    {"month name summer", "15 jul 2024 14:30", nullptr, "America/New_York", "2024-07-15T18:30:00.000Z"},
    {"unknown month name", "07 Mrz 2024 14:30", nullptr, nullptr, nullptr},
    {"12h midnight", "03/07/2024 12:00 AM", nullptr, nullptr, "2024-03-07T00:00:00.000Z"},
    {"12h noon", "03/07/2024 12:00 PM", nullptr, nullptr, "2024-03-07T12:00:00.000Z"},
    {"12h summer zone", "07/15/2024 2:30:10 pm", nullptr, "America/New_York", "2024-07-15T18:30:10.000Z"},
    {"h:mm offset", "03/07/2024 14:30 +05:30", nullptr, nullptr, "2024-03-07T09:00:00.000Z"},
    {"PST word", "03/07/2024 14:30 PST", nullptr, nullptr, "2024-03-07T22:30:00.000Z"},
    {"PT word summer", "07/15/2024 14:30 PT", nullptr, nullptr, "2024-07-15T21:30:00.000Z"},
    {"+25:00 is no offset", "03/07/2024 14:30 +25:00", nullptr, nullptr, "2024-03-07T14:30:00.000Z"},
    {"ISO with +25:00", "2024-03-07T14:30:00+25:00", nullptr, nullptr, nullptr},
    {"date and time apart", "03-07-2024 9:05", "iso8601", "America/New_York", "2024-03-07T14:05:00.000Z"},
    {"DST gap moves on", "2024-03-10 02:30", nullptr, "America/New_York", "2024-03-10T07:30:00.000Z"},
    {"DST overlap takes earlier", "2024-11-03 01:30", nullptr, "America/New_York", "2024-11-03T05:30:00.000Z"},
    {"unknown zone: as UTC", "2024-07-15 14:30", nullptr, "Mars/Olympus", "2024-07-15T14:30:00.000Z"},
    // Impossible days are refused, not rolled into the next month.
    {"April 31", "04/31/2024 10:00", nullptr, nullptr, nullptr},
    {"Feb 31 month-first", "02/31/2024", "month-first", nullptr, nullptr},
    {"Feb 30 ISO", "2024-02-30", nullptr, nullptr, nullptr},
    {"Feb 29 leap year", "2024-02-29 10:00", nullptr, nullptr, "2024-02-29T10:00:00.000Z"},
    {"Feb 29 non-leap", "29.02.2023 10:00", nullptr, nullptr, nullptr},
    {"ibkr month 13", "20241301;100000", nullptr, nullptr, nullptr},
    {"garbage", "not a date", nullptr, nullptr, nullptr},
    {"empty", "", nullptr, nullptr, nullptr},
};

// Without a zone the text is read as UTC; with New York, 14:30 becomes 19:30 UTC in March and
// 18:30 in July. In the spring gap 02:30 is taken at UTC-5, giving 07:30 UTC, which is 03:30 on
// the local clock. In the autumn overlap 01:30 takes the first pass at UTC-4, giving 05:30 UTC. A
// bad offset is dropped after a slashed date but makes an ISO text unreadable.
TEST(ParseDateTimeValue, TableOfForms) {
  for (const auto& c : kDateTimeCases) {
    // Declared inside the loop so that both start empty for each row and nothing carries over from
    // the row before.
    std::optional<std::string_view> format, zone;
    // The pointer has to be tested first, because building a string_view from a null pointer is
    // undefined behaviour.
    if (c.format) format = c.format;
    if (c.zone) zone = c.zone;
    auto got = parseDateTimeValue(c.text, format, zone);
    if (c.expected) {
      // The placeholder makes an unread text fail as an ordinary mismatch that prints both sides,
      // with no read of an empty optional.
      EXPECT_EQ(got.value_or("<nothing>"), c.expected) << c.name << ": " << c.text;
    } else {
      // The dereference is harmless on success: the streamed message is evaluated only when the
      // check fails, and then there is a value to print.
      EXPECT_FALSE(got) << c.name << ": " << c.text << " gave " << *got;
    }
  }
}

// Contrasts a generic zone word with a fixed one on the same summer morning: 09:00 "ET" is at
// UTC-4 and gives 13:00, while 09:00 "EST" stays at UTC-5 and gives 14:00.
TEST(TimezoneAbbreviation, KnownNamesAndGenericZones) {
  EXPECT_TRUE(isKnownTzAbbreviation("cest"));
  EXPECT_TRUE(isKnownTzAbbreviation("Z"));
  // Words outside the known list must be reported as unknown, so that a caller does not take them
  // for a zone with an offset.
  EXPECT_FALSE(isKnownTzAbbreviation("BST"));
  DateTimeFields summer{2024, 7, 15, 9, 0, 0, 0};
  EXPECT_EQ(isoUtcMs(*convertWallClockToUtc(summer, "ET")), "2024-07-15T13:00:00.000Z");
  EXPECT_EQ(isoUtcMs(*convertWallClockToUtc(summer, "EST")), "2024-07-15T14:00:00.000Z");
  // An unknown word gives no result here. That is stricter than parseDateTimeValue, which reads a
  // time as UTC when the zone passed to it is unknown.
  EXPECT_FALSE(convertWallClockToUtc(summer, "XYZ"));
}

// A statement's 09:00 followed by each zone word the readers know, on a winter and a
// summer day: a fixed name keeps its offset all year (a "CDT" stamp in January is still
// UTC-5), a generic one follows its zone's rules, and case does not matter.
TEST(TimezoneAbbreviation, EveryNameOnAWinterAndASummerDay) {
  // The expected times stop at the minute; the test appends ":00.000Z" before comparing, so rows
  // must not carry seconds or a zone.
  struct Case {
    const char* word;
    const char* winter;  // of 2024-01-15 09:00
    const char* summer;  // of 2024-07-15 09:00
  };
  // Zones east of UTC subtract hours and can cross midnight: 09:00 "AEDT" is at UTC+11, so January
  // 15 becomes 22:00 on January 14. A generic word shows different UTC hours in its two columns,
  // as "MT" does with 16:00 and 15:00, while a fixed one repeats the same hour.
  const Case cases[] = {
      {"EST", "2024-01-15T14:00", "2024-07-15T14:00"},  {"EDT", "2024-01-15T13:00", "2024-07-15T13:00"},
      {"ET", "2024-01-15T14:00", "2024-07-15T13:00"},   {"CST", "2024-01-15T15:00", "2024-07-15T15:00"},
      {"CDT", "2024-01-15T14:00", "2024-07-15T14:00"},  {"CT", "2024-01-15T15:00", "2024-07-15T14:00"},
      {"MST", "2024-01-15T16:00", "2024-07-15T16:00"},  {"MDT", "2024-01-15T15:00", "2024-07-15T15:00"},
      {"MT", "2024-01-15T16:00", "2024-07-15T15:00"},   {"PST", "2024-01-15T17:00", "2024-07-15T17:00"},
      {"PDT", "2024-01-15T16:00", "2024-07-15T16:00"},  {"PT", "2024-01-15T17:00", "2024-07-15T16:00"},
      {"UTC", "2024-01-15T09:00", "2024-07-15T09:00"},  {"gmt", "2024-01-15T09:00", "2024-07-15T09:00"},
      {"z", "2024-01-15T09:00", "2024-07-15T09:00"},    {"HKT", "2024-01-15T01:00", "2024-07-15T01:00"},
      {"JST", "2024-01-15T00:00", "2024-07-15T00:00"},  {"Sgt", "2024-01-15T01:00", "2024-07-15T01:00"},
      {"CET", "2024-01-15T08:00", "2024-07-15T08:00"},  {"CEST", "2024-01-15T07:00", "2024-07-15T07:00"},
      {"AEST", "2024-01-14T23:00", "2024-07-14T23:00"}, {"AEDT", "2024-01-14T22:00", "2024-07-14T22:00"},
  };
  const DateTimeFields winter{2024, 1, 15, 9, 0, 0, 0}, summer{2024, 7, 15, 9, 0, 0, 0};
  for (const Case& c : cases) {
    EXPECT_TRUE(isKnownTzAbbreviation(c.word)) << c.word;
    const auto w = convertWallClockToUtc(winter, c.word), s = convertWallClockToUtc(summer, c.word);
    // The conversion is tested before it is read, so one unconverted name is reported as
    // "<nothing>" and the loop goes on to the names after it.
    EXPECT_EQ(w ? isoUtcMs(*w) : "<nothing>", std::string(c.winter) + ":00.000Z") << c.word << " in winter";
    EXPECT_EQ(s ? isoUtcMs(*s) : "<nothing>", std::string(c.summer) + ":00.000Z") << c.word << " in summer";
  }
}

// An unknown zone does not stop an import: times fall back to UTC, and the warning text is how the
// user learns of it. A known zone and an absent one must both stay silent, since neither involves
// a wrong name.
TEST(ParseValue, UnknownZoneIsWarned) {
  EXPECT_EQ(unknownTimeZoneWarning("Mars/Olympus").value_or(""),
            "Unknown time zone \"Mars/Olympus\": times without their own zone were stored as UTC");
  EXPECT_FALSE(unknownTimeZoneWarning("America/New_York"));
  EXPECT_FALSE(unknownTimeZoneWarning(std::nullopt));
  // The options record the failed zone lookup as a flag instead of throwing, so they can still be
  // used for reading.
  EXPECT_TRUE(makeDateTimeOptions(std::nullopt, "Mars/Olympus").zoneUnknown);
}

// The target column is described by a semantic type or by a data type, and "multiselect" rows show
// both at once. The expected text is what gets stored, not what the user typed.
struct CellCase {
  const char* semanticType;
  const char* dataType;
  const char* cell;
  const char* expected;
};

// Numbers are stored with a decimal part, so "100" becomes "100.0". A holding time in bare seconds
// is split into units: 90061 is 86400 + 3600 + 60 + 1, shown as "1d 1h 1m" with the last second
// dropped. A plus sign separates list entries only with spaces around it, so "A + B, C" gives
// three and "A+B" stays one. "[1,2]" is not a list of strings and is cut at the comma like plain
// text.
constexpr CellCase kCellCases[] = {
    {"ENTRY_PRICE", "", "1,234.50", "1234.5"},
    {"PNL_NET", "", "$-50", "-50.0"},
    {"PNL_NET", "", "(123.45)", "-123.45"},          // accounting parentheses are a loss
    {"PNL_NET", "", "($1,234.50)", "-1234.5"},
    {"ENTRY_PRICE", "", "1.234,56", "1234.56"},      // last separator is the decimal mark
    {"ENTRY_PRICE", "", "1,234,567.5", "1234567.5"},
    {"QUANTITY", "", "1e5", "100000.0"},              // exponents kept
    {"ENTRY_PRICE", "", "2.5E-3", "0.0025"},
    {"QUANTITY", "", "100", "100.0"},
    {"QUANTITY", "", "1,234", "1234.0"},
    {"PNL_GROSS", "", "12 EUR", "12.0"},
    {"FEE", "", "$1.25", "1.25"},
    {"COMMISSIONS", "", "$1.25", "1.25"},             // fee cells use the number reader
    {"COMMISSIONS", "", "1,5", "1.5"},
    {"SWAP", "", "(0.40)", "-0.4"},
    {"FUNDING_FEE", "", "\xE2\x82\xAC" "0,05", "0.05"},
    {"DIRECTION", "", "BUY", "Long"},
    {"DIRECTION", "", "Sell", "Short"},
    {"DIRECTION", "", "SHORT", "Short"},
    {"DIRECTION", "", "Flat", "Flat"},
    {"", "boolean", "Yes", "true"},
    {"", "boolean", "\xD0\xBD\xD0\xB5\xD1\x82", "false"},
    {"", "boolean", "Maybe", "Maybe"},
    {"TRIGGERS", "multiselect", "A + B, C", "[\"A\",\"B\",\"C\"]"},
    {"TRIGGERS", "multiselect", "[\"x\", \"y\"]", "[\"x\",\"y\"]"},
    {"TRIGGERS", "multiselect", "[1,2]", "[\"[1\",\"2]\"]"},
    {"TRIGGERS", "multiselect", "A+B", "[\"A+B\"]"},
    {"HOLDING_TIME", "", "01:02:03", "1h 2m"},
    {"HOLDING_TIME", "", "90061", "1d 1h 1m"},
    {"HOLDING_TIME", "", "45.4", "0m 45s"},
    {"HOLDING_TIME", "", "5m 30s", "5m 30s"},
    {"HOLDING_TIME", "", "0", "0"},
    {"HOLDING_TIME", "", "-5", "-5"},
    {"", "time", "2:30 PM", "14:30:00"},
    {"", "time", "12:15 am", "00:15:00"},
    {"", "time", "9:05", "09:05:00"},
    {"ENTRY_DATETIME", "", "25/03/2024 14:30", "25/03/2024 14:30"},  // unreadable: kept
    {"EXIT_DATETIME", "", "07/15/2024 2:30 PM", "2024-07-15T14:30:00.000Z"},
    {"NOTE", "", " as is ", " as is "},
};

TEST(ParseValue, CellsByTargetType) {
  auto options = makeDateTimeOptions(std::nullopt, std::nullopt);
  for (const auto& c : kCellCases) {
    // Both map arguments are null, so the result depends on the cell, its types and the options
    // alone; maps have their own test.
    auto got = parseValue(c.cell, c.semanticType, nullptr, c.dataType, options, nullptr);
    EXPECT_EQ(got.value_or("<nothing>"), c.expected) << c.semanticType << "/" << c.dataType << ": " << c.cell;
  }
  EXPECT_FALSE(parseValue("", "PNL_NET", nullptr, "", options, nullptr));
}

// The text is a std::string because one row is built at run time from a megabyte of digits, which
// is also why its table is const and not constexpr.
struct NumberCase {
  std::string text;
  bool isNumber;
  // Compared only when isNumber is true; the zero in the refused rows is filler.
  double value;
};

// Every number cell of every importer goes through readNumericCell, so its shapes live
// in this one table.
const NumberCase kNumberCases[] = {
    // Shapes a statement writes a number in.
    {"$1,234.50", true, 1234.5},
    {"(25.00)", true, -25},
    {"($1,234.50)", true, -1234.5},
    {"1.234,5", true, 1234.5},
    {"1.234.567,5", true, 1234567.5},
    {"1e-3", true, 0.001},
    {"2.5E+2", true, 250},
    {"12 %", true, 12},
    {"12%", true, 12},
    {"0.01 Lots", true, 0.01},
    {"2 contracts", true, 2},
    {"12 EUR", true, 12},
    {"USD 1,000", true, 1000},
    {"US$5", true, 5},
    {"12\xE2\x82\xAC", true, 12},                 // 12€
    {"\xE2\x82\xAC 0,05", true, 0.05},            // € 0,05
    {"$-50", true, -50},
    {"-$50", true, -50},
    {"+7", true, 7},
    {"  -0.5  ", true, -0.5},
    {".5", true, 0.5},
    {"1,5", true, 1.5},
    {"0,125", true, 0.125},
    {"1,234", true, 1234},
    {"1234,567", true, 1234.567},                    // four digits before: not a thousands comma
    {"1 234,56", true, 1234.56},
    {"1\xC2\xA0" "234.5", true, 1234.5},           // no-break space groups thousands
    {"1'234.50", true, 1234.5},
    {"12,34,567.5", true, 1234567.5},                // Indian grouping
    {"(-5)", true, -5},
    {"100", true, 100},
    // A formula, a code or an expression is no number, whatever digits it holds.
    {"=1+1", false, 0},
    {"-2+3", false, 0},
    {"@SUM(A1)", false, 0},
    {"=cmd|' /C calc'!A0", false, 0},
    {"+1+1", false, 0},
    {"=5", false, 0},
    {"12abc", false, 0},
    {"2contracts", false, 0},
    {"abc12", false, 0},
    {"1e", false, 0},
    {"0x1A", false, 0},
    {"n/a", false, 0},
    {"NaN", false, 0},
    {"Infinity", false, 0},
    {"-", false, 0},
    {".", false, 0},
    {"5.", false, 0},
    {"1.2.3", false, 0},
    {"1,2,3", false, 0},
    {"1.234.567", false, 0},                         // only dots: which is the decimal?
    {"12 34", false, 0},
    {"\xD9\xA1\xD9\xA2\xD9\xA3", false, 0},          // Arabic-Indic digits
    {"1 2 %", false, 0},
    {"12 % off", false, 0},
    {"1e400", false, 0},                             // beyond a double
    {std::string(1 << 20, '9'), false, 0},           // 1 MB of digits
    {"", false, 0},
};

// Covers both outcomes from one table: refused rows must give an empty optional, not a zero, since
// zero is a legitimate number for a cell to hold.
TEST(ReadNumericCell, OnlyTheShapesOfANumberRead) {
  for (const auto& c : kNumberCases) {
    // Keeps failure messages short; without the cut the megabyte row would be printed in full.
    const std::string shown = c.text.substr(0, 40);
    auto got = readNumericCell(c.text);
    if (!c.isNumber) {
      EXPECT_FALSE(got) << shown << " read as " << got.value_or(0);
      // The checks below need a value, which a refused row does not have.
      continue;
    }
    ASSERT_TRUE(got) << shown << " gave no number";
    // Compares within a few units in the last place, because decimals such as 0.05 have no exact
    // double.
    EXPECT_DOUBLE_EQ(*got, c.value) << shown;
  }
  // Length by itself is no reason to refuse: 1,048,575 zeros followed by a 7 must read as 7. The
  // equally long row of nines is refused because its value is beyond a double.
  std::string longDigits(1 << 20, '0');
  longDigits.back() = '7';
  EXPECT_EQ(readNumericCell(longDigits).value_or(0), 7);
}

// In a number column unreadable text raises an error naming the cell, so it is neither stored as
// text nor turned into zero.
TEST(ParseValue, ANumberColumnRefusesWhatIsNoNumber) {
  auto options = makeDateTimeOptions(std::nullopt, std::nullopt);
  for (const char* cell : {"n/a", "=1+1", "12abc", "@SUM(A1)"}) {
    for (const char* type : {"PNL_NET", "QUANTITY", "COMMISSIONS"}) {
      try {
        auto got = parseValue(cell, type, nullptr, "", options, nullptr);
        // Reached only if parseValue returned normally. Without it a cell that was wrongly
        // accepted would let the test pass.
        ADD_FAILURE() << type << ": " << cell << " stored as " << got.value_or("<nothing>");
      } catch (const NotANumberError& e) {
        EXPECT_EQ(e.cell(), cell);
      }
    }
  }
  // A value map still comes first, and other columns keep the text.
  std::map<std::string, std::string> values{{"n/a", "0"}};
  // The mapped text is returned as it stands: "0", not the "0.0" that the number reader would
  // write.
  EXPECT_EQ(parseValue("n/a", "PNL_NET", nullptr, "", options, &values).value_or(""), "0");
  EXPECT_EQ(parseValue("=1+1", "NOTE", nullptr, "", options, nullptr).value_or(""), "=1+1");
  // A cell of spaces counts as having no value, so it gives an empty result where "n/a" would
  // throw.
  EXPECT_FALSE(parseValue("  ", "PNL_NET", nullptr, "", options, nullptr));
}

// A map entry overrides the column's own reading. "X" is no boolean word of its own, and "seven"
// could never pass as a quantity, yet both come through because the map's answer is final.
TEST(ParseValue, MapsComeFirst) {
  auto options = makeDateTimeOptions(std::nullopt, std::nullopt);
  std::map<std::string, bool> booleans{{"X", true}};
  std::map<std::string, std::string> values{{"B", "Long"}, {"7", "seven"}};
  EXPECT_EQ(*parseValue("X", "", &booleans, "boolean", options, nullptr), "true");
  EXPECT_EQ(*parseValue("7", "QUANTITY", nullptr, "", options, &values), "seven");
}

// A date that has a known shape but an impossible day throws, unlike "25/03/2024 14:30", which
// matches no default shape and is kept as text. The four cells cover slashed, ISO and compact
// forms, and the message must repeat the cell exactly so the row can be found.
TEST(ParseValue, ImpossibleDateReportsTheRow) {
  auto options = makeDateTimeOptions(std::nullopt, "America/New_York");
  for (const char* cell : {"04/31/2024 10:00", "02/31/2024 09:00", "2024-02-30T10:00:00Z", "20240431;100000"}) {
    try {
      parseValue(cell, "ENTRY_DATETIME", nullptr, "", options, nullptr);
      ADD_FAILURE() << cell << " was accepted";
    } catch (const InvalidDateError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid date: ") + cell);
    }
  }
  EXPECT_THROW(parseDate("04/31/2024"), InvalidDateError);
  // Splitting must refuse the same day, or an impossible date would get in through files that fill
  // separate date and time columns.
  EXPECT_THROW(splitDateTime("04/31/2024 10:00", options), InvalidDateError);
}

// Pins the small readers one by one. The date reader returns text it cannot read unchanged, as
// with "2024/03/07", while the time reader returns nothing.
TEST(ParseDateAndTime, Helpers) {
  EXPECT_EQ(parseDate("2024-03-07T23:30:00.000Z"), "2024-03-07");
  EXPECT_EQ(parseDate("03/07/2024 09:00"), "2024-03-07");
  EXPECT_EQ(parseDate("2024/03/07"), "2024/03/07");
  EXPECT_EQ(parseDate("1709821800"), "2024-03-07");
  EXPECT_EQ(parseTime("1709821800").value_or(""), "14:30:00");
  // The time is searched for inside the text, so "at 123:45:07" yields its last two hour digits,
  // 23:45:07.
  EXPECT_EQ(parseTime("at 123:45:07").value_or(""), "23:45:07");
  EXPECT_EQ(parseTime("2:30 PM").value_or(""), "14:30:00");
  EXPECT_EQ(parseTime("12:00 PM").value_or(""), "12:00:00");
  EXPECT_EQ(parseTime("12:00 AM").value_or(""), "00:00:00");
  EXPECT_FALSE(parseTime("no time"));
  // The sign applies to hours and minutes together: -(5 * 60 + 30) is -330, not -270.
  EXPECT_EQ(import_parsing::parseOffsetMinutes("-05:30").value_or(0), -330);
  EXPECT_FALSE(import_parsing::parseOffsetMinutes("+25:00"));
}

// Splitting keeps the clock as written and does not move it to UTC, so both halves belong to the
// same day.
TEST(SplitDateTime, BothHalvesFromTheFilesWallClock) {
  auto ny = makeDateTimeOptions(std::nullopt, "America/New_York");
  auto s = splitDateTime("2024-03-07 23:30", ny);  // 04:30 UTC the next day
  EXPECT_EQ(s.date, "2024-03-07");
  EXPECT_EQ(s.time.value_or(""), "23:30:00");
  // In UTC this is 03:45 on July 16. The zone word must shift neither half, so the result stays on
  // July 15 at 23:45.
  s = splitDateTime("07/15/2024 11:45 PM EDT", ny);
  EXPECT_EQ(s.date, "2024-07-15");
  EXPECT_EQ(s.time.value_or(""), "23:45:00");
  s = splitDateTime("1709821800", ny);  // no wall clock in the file: UTC for both
  EXPECT_EQ(s.date, "2024-03-07");
  EXPECT_EQ(s.time.value_or(""), "14:30:00");
  s = splitDateTime("14:30:00", ny);  // a time only: the time column is left alone
  EXPECT_EQ(s.date, "14:30:00");
  EXPECT_FALSE(s.time);
  // A date alone leaves the time empty; no midnight is made up for it, although the full timestamp
  // reader does assume midnight.
  s = splitDateTime("2024-03-07", ny);
  EXPECT_EQ(s.date, "2024-03-07");
  EXPECT_FALSE(s.time);
}

}  // namespace
}  // namespace vp
