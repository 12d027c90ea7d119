#pragma once
// What each editor of the mentor's column filter popup opens with and writes back: the
// texts are the ones the mentor's trade filter reads (see domain/mentoring/mentor_filter.h).
// Pure, so every form is tested without a popup.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/columns/column_filter_text.h"
#include "domain/utils/json.h"

namespace vp {

enum class MentorFilterEditorKind {
  holdingTime,   // semantic type HOLDING_TIME, whatever its data type: "from,to" durations
  options,       // dropdown, multiselect: ticked values joined by ","
  autocomplete,  // the same, over the offered values with a search
  contains,      // text, longtext and every other type: the text as typed
  number,        // "min,max" as typed
  boolean,       // "true", "false" or "" for all
  date,          // date, datetime: "fromDate|fromTime|toDate|toTime|weekdays"
};

MentorFilterEditorKind mentorFilterEditorKind(const Json& column);

// Opens a stored entry (the empty text when none); parts that do not fit stay unset.
FilterEditorState readMentorFilterEntry(MentorFilterEditorKind kind, std::string_view entry);
// The entry "Apply" writes, also for an empty editor ("", "," or "||||").
std::string writeMentorFilterEntry(MentorFilterEditorKind kind, const FilterEditorState& state);

// `_uniqueValues`: the distinct values of the column over the trades' `data` maps (list
// items, the items of a text holding a JSON list, other values' texts, all trimmed and
// non-empty), sorted by code unit.
std::vector<std::string> mentorUniqueValues(const std::vector<Json>& trades, const std::string& columnId);
// The values a dropdown or multi-select editor lists: the column's `dropdown_options`
// when the key is there (possibly none), else the offered values.
std::vector<std::string> mentorListedValues(const Json& column, const std::vector<Json>& trades);

// A column's id and display name as the panel reads them (missing: the empty text).
std::string mentorColumnId(const Json& column);
std::string mentorColumnName(const Json& column);

}  // namespace vp
