#pragma once
// The filter texts of the trades grid's column filters: which editor a column gets, how a
// stored text opens in that editor and what the editor writes back. Shared by the column
// popup and the filter panel's popup so both read and write the same forms.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

enum class FilterEditorKind {
  duration,      // holding time: "from,to" duration texts
  valueList,     // dropdown, multiselect: the options to tick
  autocomplete,  // the column's distinct values to tick, with a search
  text,          // "Contains"
  number,        // "min,max"
  date,          // "fromDate|fromTime|toDate|toTime|weekdays"
  boolean,       // "true", "false" or "" for all
  unfiltered,    // shows "Contains" but writes nothing: no trade-list rule exists
};

// The semantic type HOLDING_TIME decides before the data type. Long text is filtered as
// text (the trade list matches it the same way).
FilterEditorKind filterEditorKindFor(const std::optional<std::string>& semanticType, std::string_view dataType);

struct FilterDate {
  int year = 2000, month = 1, day = 1;
  bool operator==(const FilterDate&) const = default;
  auto operator<=>(const FilterDate&) const = default;
};

struct FilterTime {
  int hour = 0, minute = 0;
  bool operator==(const FilterTime&) const = default;
};

// What one open popup edits; nothing of it reaches the filter state before "Apply".
struct FilterEditorState {
  std::string text;
  std::string minimum, maximum;          // number, or the holding-time bounds
  std::vector<std::string> selection;    // in the order values were ticked
  std::optional<std::string> boolChoice;  // none = "All"; any stored text kept as is
  std::optional<FilterDate> fromDate, toDate;
  std::optional<FilterTime> fromTime, toTime;
  std::set<int> weekdays;  // 1 = Monday ... 7 = Sunday
  bool operator==(const FilterEditorState&) const = default;
};

// Opens a stored text; parts that do not fit the form stay empty or unset.
FilterEditorState readFilterText(FilterEditorKind kind, std::string_view text);
// The text "Apply" stores; none for columns without a filter rule.
std::optional<std::string> writeFilterText(FilterEditorKind kind, const FilterEditorState& state);

// "H:M" with an hour 0-23 and a minute 0-59; none for anything else.
std::optional<FilterTime> parseHHmm(std::string_view text);
std::string formatHHmm(const FilterTime& time);
std::string formatFilterDate(const FilterDate& date);
// An ISO 8601 date or date-time; with a zone its UTC calendar date, else as written.
std::optional<FilterDate> parseFilterDate(std::string_view text);

// A ticked value leaves the selection; another joins it at the end.
void toggleSelection(std::vector<std::string>& selection, const std::string& value);

// A date preset covers the calendar date `days` days before `today` up to `today`. Counted
// in calendar days, so a clock change inside the range does not shift its start.
struct DatePresetRange {
  FilterDate start, end;
};
DatePresetRange datePresetRange(const FilterDate& today, int days);
// Whether the editor's dates are the preset's; with `requireNoTimes` also no time set.
bool datePresetSelected(const FilterEditorState& state, const DatePresetRange& range, bool requireNoTimes);
// Sets both dates to the preset; with `clearTimes` also unsets both times.
void applyDatePreset(FilterEditorState& state, const DatePresetRange& range, bool clearTimes);
// The current local calendar date.
FilterDate localToday();

// The last-N field: the trimmed text as a whole number of at least 1, in plain digits
// (leading zeros dropped); none when it is not one (also on overflow): no limit.
std::optional<std::string> normaliseLastN(std::string_view text);

}  // namespace vp
