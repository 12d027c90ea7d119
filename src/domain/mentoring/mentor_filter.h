#pragma once
// The mentor's column filters over a mentee's trade maps, and the filter texts the filter
// panel writes and reads back. One text per column id; the panel and the matcher must
// agree on every byte of it:
//   dropdown, autocomplete, multiselect  options joined by ",", never trimmed
//   number                               "min,max" as typed; either side may be empty
//   holding time                         "min,max" durations, each side trimmed
//   date, datetime                       "fromDate|fromTime|toDate|toTime|weekdays"
//                                        ("yyyy-MM-dd", "HH:mm", "1,2,...,7"); the older
//                                        "fromDate,toDate" is still read
//   text, longtext, anything else        the text as typed
// The key "__last_n_trades__" is not a column: it holds the number of latest trades kept.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/json.h"

namespace vp::mentoring {

inline constexpr const char* kLastNTradesKey = "__last_n_trades__";

// Column id -> filter text; the empty text is no filter.
using MentorFilterState = std::map<std::string, std::string>;

// ---- the texts ----

// Options of a list filter: the text split at ",", parts kept as they are; none for "".
std::vector<std::string> decodeOptionsFilter(std::string_view text);
std::string encodeOptionsFilter(const std::vector<std::string>& options);

struct NumberRangeFilter {
  std::string min;  // as typed
  std::string max;
  bool operator==(const NumberRangeFilter&) const = default;
};
// Exactly two parts at ","; anything else (one number alone, three parts) gives none.
std::optional<NumberRangeFilter> decodeNumberRangeFilter(std::string_view text);
std::string encodeNumberRangeFilter(const NumberRangeFilter& range);

struct DateRangeFilter {
  std::optional<std::string> fromDate;  // "yyyy-MM-dd"
  std::optional<int> fromMinutes;       // minutes after midnight
  std::optional<std::string> toDate;
  std::optional<int> toMinutes;
  std::set<int> weekdays;  // 1 = Monday ... 7 = Sunday
  bool operator==(const DateRangeFilter&) const = default;
};
// Reads the five-field form (four or five parts at "|") or the older "from,to" form.
// Unreadable parts stay unset; any other shape gives an empty range.
DateRangeFilter decodeDateRangeFilter(std::string_view text);
// Always the five fields with four "|"; the empty range gives "||||".
std::string encodeDateRangeFilter(const DateRangeFilter& range);

// "HH:mm" with hour 0-23 and minute 0-59 as minutes after midnight; none otherwise.
std::optional<int> parseHHmm(std::string_view text);
// The "yyyy-MM-dd" of an ISO-8601 date or date-time text; none when it is not one.
std::optional<std::string> parseIsoDay(std::string_view text);

// The values of a multi-select cell: a list's elements as texts; a text that is the JSON
// of a list, its elements; any other non-empty text split at ",", trimmed, empties
// dropped; JSON of anything but a list, other scalars and no value: none.
std::vector<std::string> parseMultiselectValue(const Json& cell);

// ---- the matcher ----

// Whether a date-time cell's text falls in a date-range filter text; the caller brings
// the trades table's own date rule so that both tables filter alike.
using DateCellMatcher = std::function<bool(std::string_view cellText, std::string_view filter)>;

// The trades (maps with "data") that pass every filter of `state`, in their order. An
// entry whose key is no column's "id" in `columns` is ignored (so is "__last_n_trades__").
std::vector<const Json*> applyMentorFilters(const std::vector<Json>& trades, const std::vector<Json>& columns,
                                            const MentorFilterState& state, const DateCellMatcher& dateMatches);

// How many of `count` records to keep: N for a "__last_n_trades__" text that is an
// integer with 0 < N < count, else all of them.
size_t lastNTradesKept(const MentorFilterState& state, size_t count);

}  // namespace vp::mentoring
