/*
 * Converts between the stored text of a column filter and the fields its popup edits. The column's
 * types choose an editor kind, the stored text is read into a fresh state under that kind, the
 * popup changes the state, and the same kind writes it back. Reading is lenient: a part that does
 * not fit is left unset and reports no error. The date presets and the selection toggle work on
 * that state or its parts, without touching the stored text.
 */
#include "domain/columns/column_filter_text.h"

#include <date/date.h>

#include <algorithm>
#include <cstdio>

#include "domain/compute/duration_format.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

std::string joined(const std::vector<std::string>& values, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += separator;
    out += values[i];
  }
  return out;
}

std::optional<FilterDate> datePart(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return parseFilterDate(text);
}

// A bar anywhere selects the newer form. "2024-01-05|09:30|2024-01-31||1,5" gives 5 January 09:30
// to 31 January without a time, on Mondays and Fridays.
void readDate(FilterEditorState& state, std::string_view text) {
  if (text.empty()) return;
  if (text.find('|') != std::string_view::npos) {
    auto parts = splitAt(text, '|');
    // Four parts are the same form without weekdays. Any other count leaves the whole state unset.
    if (parts.size() != 4 && parts.size() != 5) return;
    state.fromDate = datePart(parts[0]);
    state.fromTime = parseHHmm(parts[1]);
    state.toDate = datePart(parts[2]);
    state.toTime = parseHHmm(parts[3]);
    if (parts.size() == 5 && !parts[4].empty()) {
      for (std::string_view piece : splitAt(parts[4], ',')) {
        auto day = parseInt(trimUtf8(piece));
        // Weekdays are checked one by one, so "1,9,x,5" keeps 1 and 5.
        if (day && *day >= 1 && *day <= 7) state.weekdays.insert(int(*day));
      }
    }
    return;
  }
  // The older form: "fromDate,toDate".
  auto parts = splitAt(text, ',');
  if (parts.size() != 2) return;
  state.fromDate = datePart(parts[0]);
  state.toDate = datePart(parts[1]);
}

}  // namespace

// The semantic type has to be tested first, because a holding-time column can have data type
// "text" and would otherwise get the text editor. The comparisons are case-sensitive, and an
// unknown data type ends as unfiltered.
FilterEditorKind filterEditorKindFor(const std::optional<std::string>& semanticType, std::string_view dataType) {
  if (semanticType && *semanticType == "HOLDING_TIME") return FilterEditorKind::duration;
  if (dataType == "dropdown" || dataType == "multiselect") return FilterEditorKind::valueList;
  if (dataType == "autocomplete") return FilterEditorKind::autocomplete;
  if (dataType == "text" || dataType == "longtext") return FilterEditorKind::text;
  if (dataType == "number") return FilterEditorKind::number;
  if (dataType == "date" || dataType == "datetime") return FilterEditorKind::date;
  if (dataType == "boolean") return FilterEditorKind::boolean;
  return FilterEditorKind::unfiltered;
}

// Only the fields of the given kind are filled. Duration and number share minimum and maximum, so
// the state must be written back with the kind it was read with.
FilterEditorState readFilterText(FilterEditorKind kind, std::string_view text) {
  FilterEditorState state;
  switch (kind) {
    case FilterEditorKind::duration: {
      auto [from, to] = decodeDurationFilter(text);
      state.minimum = std::move(from);
      state.maximum = std::move(to);
      break;
    }
    case FilterEditorKind::valueList:
    case FilterEditorKind::autocomplete:
      if (!text.empty()) {
        for (std::string_view piece : splitAt(text, ',')) {
          std::string value(piece);
          // Repeats are dropped and the first position kept: "ES,NQ,ES" opens as ES, NQ.
          // toggleSelection removes a single match, so a value held twice would stay ticked after
          // unticking.
          if (std::find(state.selection.begin(), state.selection.end(), value) == state.selection.end())
            state.selection.push_back(std::move(value));
        }
      }
      break;
    case FilterEditorKind::text:
      state.text = std::string(text);
      break;
    case FilterEditorKind::number:
      if (!text.empty()) {
        auto parts = splitAt(text, ',');
        // "5," opens as minimum 5 with an empty maximum, while "5" without a comma leaves both
        // empty. The bounds stay text and are not checked as numbers here.
        if (parts.size() == 2) {
          state.minimum = std::string(parts[0]);
          state.maximum = std::string(parts[1]);
        }
      }
      break;
    case FilterEditorKind::date:
      readDate(state, text);
      break;
    case FilterEditorKind::boolean:
      if (!text.empty()) state.boolChoice = std::string(text);
      break;
    case FilterEditorKind::unfiltered:
      break;
  }
  return state;
}

// No value means the column has no filter rule, which differs from an empty text. An untouched
// number editor writes "," and an untouched date editor "||||"; both read back as unset.
std::optional<std::string> writeFilterText(FilterEditorKind kind, const FilterEditorState& state) {
  switch (kind) {
    case FilterEditorKind::duration:
      return encodeDurationFilter(state.minimum, state.maximum);
    case FilterEditorKind::valueList:
    case FilterEditorKind::autocomplete:
      return joined(state.selection, ",");
    case FilterEditorKind::text:
      return state.text;
    case FilterEditorKind::number:
      return state.minimum + "," + state.maximum;
    // The five-part form is written even when nothing is set, so a filter stored in the older
    // comma form changes to this one when it is next written.
    case FilterEditorKind::date: {
      std::vector<std::string> days;
      for (int d : state.weekdays) days.push_back(std::to_string(d));  // a set: ascending
      std::string out;
      out += state.fromDate ? formatFilterDate(*state.fromDate) : "";
      out += "|";
      out += state.fromTime ? formatHHmm(*state.fromTime) : "";
      out += "|";
      out += state.toDate ? formatFilterDate(*state.toDate) : "";
      out += "|";
      out += state.toTime ? formatHHmm(*state.toTime) : "";
      out += "|";
      out += joined(days, ",");
      return out;
    }
    case FilterEditorKind::boolean:
      return state.boolChoice.value_or("");
    case FilterEditorKind::unfiltered:
      return std::nullopt;
  }
  return std::nullopt;
}

// Digits need no padding: "9:5" is read as 09:05 and formatHHmm writes it back padded. "24:00" is
// refused.
std::optional<FilterTime> parseHHmm(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto parts = splitAt(text, ':');
  if (parts.size() != 2) return std::nullopt;
  auto hour = parseInt(parts[0]);
  auto minute = parseInt(parts[1]);
  if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return std::nullopt;
  return FilterTime{int(*hour), int(*minute)};
}

std::string formatHHmm(const FilterTime& time) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", time.hour, time.minute);
  return buf;
}

// The zero padding gives the ISO form that parseFilterDate reads, such as 2024-03-05.
std::string formatFilterDate(const FilterDate& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::optional<FilterDate> parseFilterDate(std::string_view text) {
  // Wall times are read as UTC so their fields come back as written.
  auto ms = parseIso8601Ms(text, utcZone());
  if (!ms) return std::nullopt;
  // With a zone the day can move: 2024-01-01T23:30-02:00 is 01:30 UTC on the next day and gives 2
  // January.
  DateTimeFields f = utcFields(*ms);
  return FilterDate{f.year, f.month, f.day};
}

// Ticking a value again puts it last: toggling A twice in A, B gives B, then B, A.
void toggleSelection(std::vector<std::string>& selection, const std::string& value) {
  auto it = std::find(selection.begin(), selection.end(), value);
  if (it != selection.end())
    selection.erase(it);
  else
    selection.push_back(value);
}

DatePresetRange datePresetRange(const FilterDate& today, int days) {
  using namespace date;
  // Subtracting on a day count handles month ends and leap years: 7 days before 2024-03-01 is
  // 2024-02-23. `today` must be a real calendar date.
  sys_days end = year_month_day{year{today.year}, month{unsigned(today.month)}, day{unsigned(today.day)}};
  year_month_day start{end - date::days{days}};
  return {FilterDate{int(start.year()), int(unsigned(start.month())), int(unsigned(start.day()))}, today};
}

// A range with one open end matches no preset. Weekdays are not compared, so a preset can count as
// selected while weekdays are set.
bool datePresetSelected(const FilterEditorState& state, const DatePresetRange& range, bool requireNoTimes) {
  if (!state.fromDate || !state.toDate) return false;
  if (*state.fromDate != range.start || *state.toDate != range.end) return false;
  return !requireNoTimes || (!state.fromTime && !state.toTime);
}

// Weekdays are kept. If the times are kept too, datePresetSelected with `requireNoTimes` stays
// false while a time is set.
void applyDatePreset(FilterEditorState& state, const DatePresetRange& range, bool clearTimes) {
  state.fromDate = range.start;
  state.toDate = range.end;
  if (clearTimes) {
    state.fromTime.reset();
    state.toTime.reset();
  }
}

// The clock is read on each call, so a result held past local midnight is a day behind.
FilterDate localToday() {
  DateTimeFields f = fieldsAt(nowMs(), localZone());
  return FilterDate{f.year, f.month, f.day};
}

// " 007 " becomes "7", while "0", "-3" and an empty text give none.
std::optional<std::string> normaliseLastN(std::string_view text) {
  auto n = parseInt(trimUtf8(text));
  if (!n || *n < 1) return std::nullopt;
  return std::to_string(*n);
}

}  // namespace vp
