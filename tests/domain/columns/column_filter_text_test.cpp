/*
 * Checks the translation between the filter text stored for a column and the state its editor
 * works on. A column's semantic and data type choose an editor kind, readFilterText fills the
 * state for that kind, and writeFilterText turns it back into text. Both calls must be given the
 * same kind, because each kind uses its own fields of the state. Date presets change the same
 * state, and their starting day comes from localToday, which depends on a clock and zone shared by
 * the whole process.
 */
#include "domain/columns/column_filter_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

using K = FilterEditorKind;

// HOLDING_TIME overrides the data type, so even a number column gets the duration editor.
// ENTRY_DATETIME has no such effect in this table: its datetime type gives the date editor.
TEST(ColumnFilterText, EditorKindByColumn) {
  static const struct {
    const char* semantic;
    const char* dataType;
    K expected;
  } cases[] = {
      {"HOLDING_TIME", "text", K::duration},  {"HOLDING_TIME", "number", K::duration},
      {nullptr, "dropdown", K::valueList},    {nullptr, "multiselect", K::valueList},
      {nullptr, "autocomplete", K::autocomplete}, {nullptr, "text", K::text},
      {nullptr, "longtext", K::text},         {nullptr, "number", K::number},
      {nullptr, "date", K::date},             {"ENTRY_DATETIME", "datetime", K::date},
      {nullptr, "boolean", K::boolean},       {nullptr, "time", K::unfiltered},
      {nullptr, "duration", K::unfiltered},   {nullptr, "conditions", K::unfiltered},
      {nullptr, "computed", K::unfiltered},   {nullptr, "file", K::unfiltered},
  };
  for (const auto& tc : cases) {
    // The null check is needed because building a std::string from a null pointer is undefined.
    std::optional<std::string> semantic = tc.semantic ? std::optional<std::string>(tc.semantic) : std::nullopt;
    EXPECT_EQ(filterEditorKindFor(semantic, tc.dataType), tc.expected) << tc.dataType;
  }
}

// A stored text opened and applied unchanged: what "Apply" then stores.
TEST(ColumnFilterText, StoredTextsOpenAndApplyBack) {
  // A date text has five parts split by "|": from date, from time, to date, to time, weekdays.
  // Four parts are still accepted, but six empty the whole filter. Within a valid count a bad part
  // is dropped alone, as "x" and 9 are from the weekdays. A number needs exactly two parts, so "5"
  // becomes ",", while a duration keeps "5m" as its minimum.
  static const struct {
    const char* name;
    K kind;
    const char* stored;
    const char* written;
  } cases[] = {
      {"duration both", K::duration, "5m,1h 30m", "5m,1h 30m"},
      {"duration from only, no comma", K::duration, "5m", "5m,"},
      {"duration empty", K::duration, "", ","},
      {"values in order", K::valueList, "B,A", "B,A"},
      {"values repeated once", K::valueList, "A,B,A", "A,B"},
      {"values not trimmed", K::autocomplete, " A,B ", " A,B "},
      {"values empty", K::autocomplete, "", ""},
      {"text kept untrimmed", K::text, "  abc ", "  abc "},
      {"number both", K::number, "1.5,-2", "1.5,-2"},
      {"number as typed", K::number, " x ,", " x ,"},
      {"number three parts", K::number, "1,5,2", ","},
      {"number one part", K::number, "5", ","},
      {"date full", K::date, "2024-03-01|09:30|2024-03-31|16:00|1,5", "2024-03-01|09:30|2024-03-31|16:00|1,5"},
      {"date four parts", K::date, "2024-03-01|||", "2024-03-01||||"},
      {"date six parts", K::date, "2024-03-01|||||", "||||"},
      {"date from time alone", K::date, "|9:5|||", "|09:05|||"},
      {"date bad parts", K::date, "2024-13-45|25:00|nope|7:60|", "||||"},
      {"date iso date-time", K::date, "2024-03-01T00:00:00.000Z||2024-03-02T10:00:00||", "2024-03-01||2024-03-02||"},
      {"date older two-field form", K::date, "2024-03-01,2024-03-09", "2024-03-01||2024-03-09||"},
      {"date older form three parts", K::date, "2024-03-01,2024-03-09,x", "||||"},
      {"weekdays trimmed, bad ignored", K::date, "||||  3, 9,x,1", "||||1,3"},
      {"weekdays all", K::date, "||||7,6,5,4,3,2,1", "||||1,2,3,4,5,6,7"},
      {"date empty", K::date, "", "||||"},
      {"boolean true", K::boolean, "true", "true"},
      {"boolean capitals unchanged", K::boolean, "TRUE", "TRUE"},
      {"boolean all", K::boolean, "", ""},
  };
  for (const auto& tc : cases) {
    auto state = readFilterText(tc.kind, tc.stored);
    EXPECT_EQ(writeFilterText(tc.kind, state), std::optional<std::string>(tc.written)) << tc.name;
  }
  // No value at all differs from the empty string that other kinds write for a cleared filter.
  EXPECT_EQ(writeFilterText(K::unfiltered, readFilterText(K::unfiltered, "abc")), std::nullopt);
  EXPECT_EQ(readFilterText(K::unfiltered, "abc").text, "");
}

TEST(ColumnFilterText, EditsWriteTheirForms) {
  FilterEditorState duration;
  duration.minimum = "  5m ";
  // Durations are trimmed when written, unlike text and number input, which keep their spaces. The
  // comma stays even without a maximum.
  EXPECT_EQ(writeFilterText(K::duration, duration), "5m,");
  auto opened = readFilterText(K::duration, "5m");
  EXPECT_EQ(opened.minimum, "5m");
  EXPECT_EQ(opened.maximum, "");

  FilterEditorState date;
  date.fromTime = FilterTime{9, 30};
  // A time without a date keeps its position, so the empty date before it must still be written as
  // an empty part.
  EXPECT_EQ(writeFilterText(K::date, date), "|09:30|||");
  date = {};
  // All seven days are written out and not shortened to an empty part, which is what no chosen
  // days gives.
  for (int d = 1; d <= 7; ++d) date.weekdays.insert(d);
  EXPECT_EQ(writeFilterText(K::date, date), "||||1,2,3,4,5,6,7");
  date.weekdays.clear();
  EXPECT_EQ(writeFilterText(K::date, date), "||||");

  auto older = readFilterText(K::date, "2024-03-01,2024-03-09");
  EXPECT_EQ(older.fromDate, (FilterDate{2024, 3, 1}));
  EXPECT_EQ(older.toDate, (FilterDate{2024, 3, 9}));
  EXPECT_FALSE(older.fromTime || older.toTime);
  EXPECT_TRUE(older.weekdays.empty());

  // The set sorts and removes duplicates, so the stored order "3,1" is not kept.
  EXPECT_EQ(readFilterText(K::date, "||||  3, 9,x,1").weekdays, (std::set<int>{1, 3}));
  EXPECT_EQ(readFilterText(K::boolean, "TRUE").boolChoice, "TRUE");

  // A value with a comma comes back as two values.
  EXPECT_EQ(readFilterText(K::valueList, "a,b").selection, (std::vector<std::string>{"a", "b"}));
}

TEST(ColumnFilterText, TickingMovesAValueToTheEnd) {
  std::vector<std::string> selection;
  toggleSelection(selection, "A");
  toggleSelection(selection, "B");
  FilterEditorState state;
  state.selection = selection;
  EXPECT_EQ(writeFilterText(K::valueList, state), "A,B");
  // The first call removes A and the second appends it, leaving B, A. The written text follows
  // this order, so ticking off and on changes what is stored.
  toggleSelection(selection, "A");
  toggleSelection(selection, "A");
  EXPECT_EQ(selection, (std::vector<std::string>{"B", "A"}));
}

TEST(ColumnFilterText, ParseHHmm) {
  // Exactly two whole numbers are required, hours 0 to 23 and minutes 0 to 59. One digit is
  // enough, so "0:0" is midnight, but "9:30:00" has a part too many.
  static const struct {
    const char* text;
    std::optional<FilterTime> expected;
  } cases[] = {
      {"", std::nullopt},          {"09:30", FilterTime{9, 30}}, {"0:0", FilterTime{0, 0}},
      {"23:59", FilterTime{23, 59}}, {"24:00", std::nullopt},    {"12:60", std::nullopt},
      {"-1:10", std::nullopt},     {"9", std::nullopt},          {"9:30:00", std::nullopt},
      {"a:b", std::nullopt},       {"9.5:10", std::nullopt},
  };
  for (const auto& tc : cases) EXPECT_EQ(parseHHmm(tc.text), tc.expected) << tc.text;
}

// Presets count calendar days back from today, so a clock change inside the range does
// not move the start: "7d" always covers eight calendar dates.
TEST(ColumnFilterText, DatePresetsCountCalendarDays) {
  // The last row crosses three month ends: 31 days back from 1 June is 1 May, 30 more is 1 April,
  // and the remaining 29 reach 3 March. The row for 1 March lands on the leap day.
  static const struct {
    FilterDate today;
    int days;
    FilterDate start;
  } cases[] = {
      {{2024, 3, 12}, 7, {2024, 3, 5}},   // across the spring-forward of 2024-03-10
      {{2024, 11, 5}, 7, {2024, 10, 29}},  // across the fall-back of 2024-11-03
      {{2024, 3, 12}, 0, {2024, 3, 12}},  {{2024, 3, 1}, 1, {2024, 2, 29}},
      {{2024, 1, 2}, 3, {2023, 12, 30}},  {{2024, 6, 1}, 90, {2024, 3, 3}},
  };
  for (const auto& tc : cases) {
    auto range = datePresetRange(tc.today, tc.days);
    EXPECT_EQ(range.start, tc.start) << tc.days;
    EXPECT_EQ(range.end, tc.today) << tc.days;
  }
}

TEST(ColumnFilterText, PresetSelectionAndTaps) {
  auto seven = datePresetRange({2024, 3, 12}, 7);
  auto thirty = datePresetRange({2024, 3, 12}, 30);
  FilterEditorState state;
  // The last argument says whether times matter. When applying, true clears them and false leaves
  // them; when testing for selection, true also demands that none are set.
  applyDatePreset(state, seven, false);
  state.fromTime = FilterTime{9, 30};
  // The column popup ignores the times, the panel's popup wants none.
  EXPECT_TRUE(datePresetSelected(state, seven, false));
  EXPECT_FALSE(datePresetSelected(state, seven, true));
  EXPECT_FALSE(datePresetSelected(state, thirty, false));

  applyDatePreset(state, thirty, false);
  EXPECT_EQ(state.fromTime, (FilterTime{9, 30}));
  // Thirty days back from 12 March 2024: 12 days reach 29 February, and 18 more reach the 11th.
  EXPECT_EQ(state.fromDate, (FilterDate{2024, 2, 11}));
  applyDatePreset(state, thirty, true);
  EXPECT_FALSE(state.fromTime.has_value());
  EXPECT_TRUE(datePresetSelected(state, thirty, true));

  FilterEditorState onlyFrom;
  onlyFrom.fromDate = seven.start;
  // A matching start is not enough; the end date must match as well.
  EXPECT_FALSE(datePresetSelected(onlyFrom, seven, false));
}

TEST(ColumnFilterText, LocalTodayUnderNewYork) {
  const date::time_zone* zone = findZone("America/New_York").zone;
  // Fatal, and placed before the overrides, so a missing zone ends the test with nothing left to
  // restore. The checks after them are non-fatal, so a failure there still reaches the two resets
  // at the end.
  ASSERT_NE(zone, nullptr);
  setLocalZoneForTesting(zone);
  // 2024-03-12 02:30 UTC is still 2024-03-11 in New York.
  setClockForTesting([] { return int64_t(1710210600000); });
  // New York is four hours behind UTC after the change of 10 March, so the local time is 22:30 on
  // the 11th. Taking the UTC date would give the 12th.
  EXPECT_EQ(localToday(), (FilterDate{2024, 3, 11}));
  setClockForTesting([] { return int64_t(1710252000000); });  // 2024-03-12 14:00 UTC
  EXPECT_EQ(localToday(), (FilterDate{2024, 3, 12}));
  EXPECT_EQ(datePresetRange(localToday(), 7).start, (FilterDate{2024, 3, 5}));
  // Both overrides outlive the test, so leaving them set would give later tests in this process a
  // fixed clock and zone.
  setClockForTesting({});
  setLocalZoneForTesting(nullptr);
}

TEST(ColumnFilterText, LastNText) {
  // Accepts a whole number above zero that fits a signed 64-bit integer, and rewrites it plainly,
  // so " 007 " becomes "7". The last row is the largest such value; the twenty nines exceed it and
  // are refused, not clamped.
  static const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"50", "50"},         {" 007 ", "7"},         {"0", std::nullopt},
      {"-3", std::nullopt}, {"abc", std::nullopt},  {"", std::nullopt},
      {"1.5", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"9223372036854775807", "9223372036854775807"},
  };
  for (const auto& tc : cases) EXPECT_EQ(normaliseLastN(tc.text), tc.expected) << tc.text;
}

}  // namespace
}  // namespace vp
