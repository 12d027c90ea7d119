// The mentor's column filters over a mentee's trade maps, and the filter texts as the
// filter panel writes and reads them back.
#include "domain/mentoring/mentor_filter.h"

#include <gtest/gtest.h>

#include <climits>

namespace vp::mentoring {
namespace {

// A null type or semantic is left out of the column instead of being stored as null, so "plain"
// below has no data_type key at all.
Json mentorFilterColumn(const char* id, Json dataType, const char* semantic = nullptr) {
  Json c = {{"id", id}};
  if (!dataType.is_null()) c["data_type"] = dataType;
  if (semantic) c["semantic_type"] = semantic;
  return c;
}

Json mentorFilterTrade(const char* id, Json data) { return Json{{"id", id}, {"data", std::move(data)}}; }

// Stands in for the trades table's date rule: the cell's day equals the filter text.
bool mentorFilterSameDay(std::string_view cell, std::string_view filter) { return cell.substr(0, 10) == filter; }

// The filter returns pointers, not copies, so the trades must outlive its result. Each trade also
// needs an "id": operator[] on a const Json cannot add a missing key.
std::string mentorFilterIds(const std::vector<const Json*>& trades) {
  std::string out;
  for (const Json* t : trades) out += (out.empty() ? "" : " ") + (*t)["id"].get<std::string>();
  return out;
}

TEST(MentorFilter, EachColumnKindMatchesItsFilterText) {
  // Filters are looked up by column id, and the type of the column decides how the text is read.
  // The two number columns differ only in the semantic type, which makes "hold" compare as a
  // duration.
  const std::vector<Json> columns = {
      mentorFilterColumn("dir", "dropdown"),       mentorFilterColumn("tags", "multiselect"),
      mentorFilterColumn("notes", "longtext"),     mentorFilterColumn("size", "number"),
      mentorFilterColumn("flag", "boolean"),       mentorFilterColumn("day", "date"),
      mentorFilterColumn("at", "time"),            mentorFilterColumn("hold", "number", "HOLDING_TIME"),
      mentorFilterColumn("dur", "duration"),       mentorFilterColumn("plain", nullptr),
      mentorFilterColumn("dir", "text"),  // a second column with the same id is never looked at
  };
  // Each trade stores the same fields in another form, such as tags as JSON text, comma text, a
  // real list and an object. " Short" in d keeps its leading blank, and e passes only those
  // filters that let an empty cell through.
  const std::vector<Json> trades = {
      mentorFilterTrade("a", {{"dir", "Long"}, {"tags", R"(["A","B"])"}, {"notes", "Chased the OPEN"}, {"size", 10},
                              {"flag", true}, {"day", "2024-03-07T10:00:00Z"}, {"at", "2024-03-07T09:30:00Z"},
                              {"hold", "1:30"}, {"dur", "5m"}, {"plain", "Alpha"}}),
      mentorFilterTrade("b", {{"dir", "Short"}, {"tags", "A, B"}, {"size", "4.5"}, {"flag", "false"},
                              {"day", "2024-03-08"}, {"hold", "2h"}, {"plain", "beta"}}),
      mentorFilterTrade("c", {{"dir", ""}, {"tags", Json::array({"C"})}, {"size", "n/a"}, {"hold", "oops"}}),
      mentorFilterTrade("d", {{"dir", " Short"}, {"tags", R"({"A":1})"}, {"size", 11}, {"flag", "TRUE"}}),
      Json{{"id", "e"}},  // no data at all
  };
  // The kept ids are listed in the order of the trades, which filtering must not change.
  struct Case {
    const char* name;
    MentorFilterState state;
    const char* kept;
  };
  // Number bounds are inclusive: "10," keeps 10 and 11, and ",10" keeps 10 and the text "4.5". A
  // text without a comma is no range, yet the cell must still hold a number, so "n/a" and the
  // missing size drop out. For "hold", "1:30" and "2h" both pass a lower bound of 1h, and neither
  // passes "0,1h".
  const Case cases[] = {
      {"no filter", {}, "a b c d e"},
      {"empty texts are no filters", {{"dir", ""}, {"size", ""}}, "a b c d e"},
      {"dropdown options are exact", {{"dir", "Long,Short"}}, "a b"},
      {"a blank after the comma stops matching Short", {{"dir", "Long, Short"}}, "a d"},
      {"multi-select as JSON and as comma text", {{"tags", "B"}}, "a b"},
      {"multi-select JSON of an object has no values", {{"tags", "A"}}, "a b"},
      {"multi-select list", {{"tags", "C,Z"}}, "c"},
      {"long text contains, any case", {{"notes", "open"}}, "a"},
      {"number from 10", {{"size", "10,"}}, "a d"},
      {"number up to 10", {{"size", ",10"}}, "a b"},
      {"a number alone keeps every number", {{"size", "10"}}, "a b d"},
      {"an empty range keeps every number", {{"size", ","}}, "a b d"},
      {"boolean true", {{"flag", "true"}}, "a d"},
      {"boolean false keeps empty cells", {{"flag", "false"}}, "b c e"},
      {"boolean other text", {{"flag", "yes"}}, "a b c d e"},
      {"date through the table's rule", {{"day", "2024-03-08"}}, "b"},
      {"time columns filter like dates", {{"at", "2024-03-07"}}, "a"},
      {"holding time by duration", {{"hold", "1h,"}}, "a b"},
      {"holding time both bounds", {{"hold", "0,1h"}}, ""},
      {"a duration that is no holding time is ignored", {{"dur", "1h,2h"}}, "a b c d e"},
      {"no data type filters as text", {{"plain", "ALP"}}, "a"},
      {"a filter on a column that is gone is ignored", {{"gone", "x"}}, "a b c d e"},
      {"last N is no column", {{kLastNTradesKey, "2"}}, "a b c d e"},
      {"every entry must pass", {{"dir", "Long,Short"}, {"size", ",5"}}, "b"},
  };
  for (const auto& c : cases) {
    // The date rule is passed in as a function. It decides for both date and time columns, so "at"
    // is matched by its day and not by its clock time.
    EXPECT_EQ(mentorFilterIds(applyMentorFilters(trades, columns, c.state, mentorFilterSameDay)), c.kept) << c.name;
  }
}

TEST(MentorFilter, MultiselectCellsReadAsLists) {
  struct Case {
    Json cell;
    std::vector<std::string> values;
  };
  // Text is tried as JSON first, and only text that is not JSON is split at commas. So "7" gives
  // no values, because it reads as a number, while "A, B,, " is split, trimmed and rid of its
  // empty parts. The elements of a real list are turned into text, 2 into "2".
  const Case cases[] = {
      {Json(), {}},
      {Json::array({"A", 2, true}), {"A", "2", "true"}},
      {Json(R"(["A","B"])"), {"A", "B"}},
      {Json("A, B,, "), {"A", "B"}},
      {Json(R"("A")"), {}},  // JSON, but not a list
      {Json("7"), {}},
      {Json(""), {}},
      {Json(5), {}},
      {Json(false), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseMultiselectValue(c.cell), c.values) << c.cell.dump();
}

TEST(MentorFilter, LastNKeepsOnlyAPositiveNumberBelowTheCount) {
  struct Case {
    const char* text;
    size_t kept;
  };
  // With 50 trades, "49" is the largest number that cuts anything. Zero, negative or unreadable
  // texts and numbers from 50 up leave the count as it is.
  const Case cases[] = {{"20", 20}, {"0", 50}, {"-3", 50}, {"x", 50}, {"", 50}, {"60", 50}, {"50", 50}, {"49", 49}};
  // The entry travels in the same map as the column filters, but applyMentorFilters ignores it, so
  // the limit comes only from this separate call.
  for (const auto& c : cases) EXPECT_EQ(lastNTradesKept({{kLastNTradesKey, c.text}}, 50), c.kept) << c.text;
  EXPECT_EQ(lastNTradesKept({}, 50), 50u);
}

// A stored minute count outside the day (or at the ends of int) was cut short in the time's
// text buffer; such a value has no "HH:mm" form and is written, and read back, as no time.
TEST(MentorFilter, TimesOutsideTheDayAreWrittenAsNoTime) {
  struct Case {
    int minutes;
    const char* text;
  };
  // 23 * 60 + 59 = 1439 is the last minute with a text form; 1440 already has none.
  const Case cases[] = {{0, "00:00"},     {23 * 60 + 59, "23:59"}, {24 * 60, ""}, {-1, ""}, {100000, ""},
                        {10000000, ""}, {INT_MAX, ""},            {INT_MIN, ""}};
  for (const auto& c : cases) {
    // The same count is used for both ends and everything else is left empty, so the time shows up
    // in the second and the fourth field, as in "|23:59||23:59|".
    const std::string text = encodeDateRangeFilter({{}, c.minutes, {}, c.minutes, {}});
    EXPECT_EQ(text, std::string("|") + c.text + "||" + c.text + "|") << c.minutes;
    const DateRangeFilter back = decodeDateRangeFilter(text);
    // The expected text doubles as the condition: when it is empty its first character is the
    // terminating zero, and the time must read back as unset.
    EXPECT_EQ(back.fromMinutes, *c.text ? std::optional<int>(c.minutes) : std::nullopt) << c.minutes;
    EXPECT_EQ(back.toMinutes, back.fromMinutes) << c.minutes;
  }
}

// An unreadable date part is dropped on its own without spoiling the rest: month 13, 24:00 and 30
// February become unset, while "7:5" in the same text still reads as 425 minutes.
TEST(MentorFilter, TextsReadBackAsThePanelWroteThem) {
  // Options are split at the comma and not trimmed. Since dropdown matching is exact, the blank
  // stays part of the option.
  EXPECT_EQ(decodeOptionsFilter("Long, Short"), (std::vector<std::string>{"Long", " Short"}));
  // Empty text gives no options, not a list with one empty option.
  EXPECT_EQ(decodeOptionsFilter(""), std::vector<std::string>{});
  EXPECT_EQ(encodeOptionsFilter({"B", "A"}), "B,A");

  // The bounds stay texts as typed, blanks included, so a half-typed number survives the round
  // trip.
  EXPECT_EQ(decodeNumberRangeFilter(" 1,2 "), (NumberRangeFilter{" 1", "2 "}));
  EXPECT_EQ(decodeNumberRangeFilter(","), (NumberRangeFilter{"", ""}));
  // Exactly one comma makes a range. None or two give no value, which differs from the range with
  // two empty bounds that "," stands for.
  EXPECT_FALSE(decodeNumberRangeFilter("10"));
  EXPECT_FALSE(decodeNumberRangeFilter("1,2,3"));
  EXPECT_EQ(encodeNumberRangeFilter({"", "5"}), ",5");

  // The minutes count from midnight, so 9 * 60 + 5 is written as "09:05" with its leading zeros.
  // The weekdays are a set and come out in ascending order.
  DateRangeFilter full{"2024-01-02", 9 * 60 + 5, "2024-02-03", 23 * 60 + 59, {1, 5}};
  EXPECT_EQ(encodeDateRangeFilter(full), "2024-01-02|09:05|2024-02-03|23:59|1,5");
  EXPECT_EQ(decodeDateRangeFilter("2024-01-02|09:05|2024-02-03|23:59|1,5"), full);
  // An empty filter still writes its four bars, since a field is known only by its position.
  EXPECT_EQ(encodeDateRangeFilter({}), "||||");
  EXPECT_EQ(decodeDateRangeFilter("||||"), DateRangeFilter{});
  // Four fields, unreadable parts and weekdays out of range.
  EXPECT_EQ(decodeDateRangeFilter("2024-13-01|24:00|2024-02-30T10:00|7:5"),
            (DateRangeFilter{std::nullopt, std::nullopt, std::nullopt, 7 * 60 + 5, {}}));
  // Weekdays are trimmed and kept only from 1 to 7, so 0, 8 and "x" are dropped one by one and the
  // others stay.
  EXPECT_EQ(decodeDateRangeFilter("|||| 7, 0,8,x,2").weekdays, (std::set<int>{2, 7}));
  EXPECT_EQ(decodeDateRangeFilter("a|b|c"), DateRangeFilter{});
  // The older two-field form.
  EXPECT_EQ(decodeDateRangeFilter("2024-01-02T10:00:00Z,"), (DateRangeFilter{"2024-01-02", {}, {}, {}, {}}));
  // Without a comma a single date is not the two-field form, so nothing is read from it.
  EXPECT_EQ(decodeDateRangeFilter("2024-01-02"), DateRangeFilter{});

  EXPECT_EQ(parseHHmm("0:00"), 0);
  EXPECT_EQ(parseHHmm("23:59"), 23 * 60 + 59);
  // There must be exactly two numeric parts, with hours from 0 to 23 and minutes from 0 to 59. One
  // digit for the hour is enough, as "0:00" shows.
  for (const char* bad : {"", "24:00", "12:60", "12", "1:2:3", "a:b", "-1:00"}) EXPECT_FALSE(parseHHmm(bad)) << bad;
}

}  // namespace
}  // namespace vp::mentoring
