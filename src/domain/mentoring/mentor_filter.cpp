/*
 * Turns each non-empty filter text into a compiled filter chosen by its column's data type, then
 * tests each trade's "data" cells against the compiled list. The text is decoded once for options,
 * number ranges and text searches, while duration and date texts go as they stand to a matching
 * function for each cell. A trade must pass all filters, and the result holds pointers into the
 * caller's trade vector, which must stay alive and unchanged while they are used. The encoders and
 * decoders here share one splitter, so empty parts keep their position.
 */
#include "domain/mentoring/mentor_filter.h"

#include <algorithm>
#include <cmath>

#include "domain/compute/cell_readers.h"
#include "domain/compute/duration_format.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "domain/utils/trade_cells.h"

namespace vp::mentoring {

namespace {

// Gives one part more than there are separators: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part. Callers rely on this when they count parts. The parts are views into the
// text, which must outlive them.
std::vector<std::string_view> mentorFilterSplit(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string_view mentorFilterTrim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool mentorFilterDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> mentorFilterInt(std::string_view text) {
  const auto v = parseInt(text);
  // The parsed value can be wider than int, so the range is tested before the cast; a number that
  // does not fit reads as none instead of wrapping.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int>(*v);
}

// A number as a real number reads it; "nan" compares with nothing, so it is no number here.
std::optional<double> mentorFilterNumber(std::string_view text) {
  auto v = parseDouble(text);
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

enum class MentorFilterKind { ignored, duration, option, multiOption, text, number, date, boolTrue, boolFalse };

// One column's filter, ready to run. The kind decides which fields count: options for the two list
// kinds, lowered for text, the range fields for number, and the raw text for duration and date.
struct MentorCompiledFilter {
  std::string columnId;
  std::string text;
  MentorFilterKind kind = MentorFilterKind::ignored;
  std::vector<std::string> options;
  std::string lowered;
  bool rangeGiven = false;  // a number filter with exactly two parts
  std::optional<double> min, max;

  // Compares exactly, with no trimming or case folding, so an option must be spelled as the cell
  // has it.
  bool isOption(std::string_view value) const {
    return std::find(options.begin(), options.end(), value) != options.end();
  }

  bool matches(CellsRef cells, const DateCellMatcher& dateMatches) const {
    // A null value stands in for an absent cell, so each kind below treats a missing key and a
    // stored null alike.
    static const Json kNone;
    const Json* found = &kNone;
    if (cells.is_object()) {
      const auto it = cells.find(columnId);
      if (it != cells.end()) found = &*it;
    }
    const Json& cell = *found;
    switch (kind) {
      case MentorFilterKind::ignored:
        return true;
      case MentorFilterKind::duration:
        return durationFilterMatches(cell, text);
      case MentorFilterKind::option: {
        const auto value = cellValueText(cell);
        // A blank cell never matches, even when the options hold an empty part, as "a,,b" does.
        return value && !value->empty() && isOption(*value);
      }
      case MentorFilterKind::multiOption: {
        const auto values = parseMultiselectValue(cell);
        return std::any_of(values.begin(), values.end(), [&](const std::string& v) { return isOption(v); });
      }
      case MentorFilterKind::text:
        // A substring search without regard to case. The filter side was lowered at compile time,
        // so just the cell is lowered here.
        return toLowerUtf8(cellValueText(cell).value_or("")).find(lowered) != std::string::npos;
      case MentorFilterKind::number: {
        const auto value = cellValueText(cell);
        const auto number = value ? mentorFilterNumber(*value) : std::nullopt;
        if (!number) return false;
        // Without a two-part range the filter asks only that the cell be a number. With "10,20",
        // cells 10 and 20 pass and 20.5 fails; a side that is not a number sets no bound.
        if (!rangeGiven) return true;
        if (min && *number < *min) return false;
        if (max && *number > *max) return false;
        return true;
      }
      case MentorFilterKind::date: {
        const auto value = cellValueText(cell);
        // Calling an empty std::function throws, so it is tested first; without a matcher no cell
        // passes a date filter.
        return value && !value->empty() && dateMatches && dateMatches(*value, text);
      }
      case MentorFilterKind::boolTrue:
        return toLowerUtf8(cellValueText(cell).value_or("")) == "true";
      case MentorFilterKind::boolFalse:
        // A missing or null cell counts as false here but never as true above. A cell with empty
        // text matches neither.
        return cell.is_null() || toLowerUtf8(cellValueText(cell).value_or("")) == "false";
    }
    return true;
  }
};

// Folds an absent key and a value that is not text into "", so callers can compare the result
// directly.
std::string mentorFilterColumnText(const Json& column, const char* key) {
  if (!column.is_object()) return {};
  const auto it = column.find(key);
  if (it == column.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

MentorCompiledFilter mentorFilterCompile(const Json& column, const std::string& columnId, const std::string& text) {
  MentorCompiledFilter f;
  f.columnId = columnId;
  f.text = text;
  std::string dataType = mentorFilterColumnText(column, "data_type");
  // A missing or null type is treated as text, while a type stored as something other than text
  // stays "" and matches no branch below. The contains test must come first, because indexing a
  // const Json with an absent key is undefined.
  if (!column.contains("data_type") || column["data_type"].is_null()) dataType = "text";
  // The semantic type is asked before the data type, so a number column marked as holding time is
  // filtered by duration, not by number range.
  if (mentorFilterColumnText(column, "semantic_type") == "HOLDING_TIME") {
    f.kind = MentorFilterKind::duration;
  } else if (dataType == "dropdown" || dataType == "autocomplete") {
    f.kind = MentorFilterKind::option;
    f.options = decodeOptionsFilter(text);
  } else if (dataType == "multiselect") {
    f.kind = MentorFilterKind::multiOption;
    f.options = decodeOptionsFilter(text);
  } else if (dataType == "text" || dataType == "longtext") {
    f.kind = MentorFilterKind::text;
    f.lowered = toLowerUtf8(text);
  } else if (dataType == "number") {
    f.kind = MentorFilterKind::number;
    // A text without exactly two parts leaves rangeGiven false, which the matcher reads as "any
    // number".
    if (const auto range = decodeNumberRangeFilter(text)) {
      f.rangeGiven = true;
      f.min = mentorFilterNumber(range->min);
      f.max = mentorFilterNumber(range->max);
    }
  } else if (dataType == "date" || dataType == "datetime" || dataType == "time") {
    f.kind = MentorFilterKind::date;
  } else if (dataType == "boolean") {
    // A boolean text other than "true" or "false" is ignored, and so is a data type that no branch
    // names; the caller then drops the filter.
    f.kind = text == "true" ? MentorFilterKind::boolTrue
             : text == "false" ? MentorFilterKind::boolFalse
                               : MentorFilterKind::ignored;
  }
  return f;
}

}  // namespace

std::vector<std::string> decodeOptionsFilter(std::string_view text) {
  std::vector<std::string> out;
  // The splitter would give one empty part for an empty text, which would read as a single option
  // named "".
  if (text.empty()) return out;
  for (std::string_view part : mentorFilterSplit(text, ',')) out.emplace_back(part);
  return out;
}

std::string encodeOptionsFilter(const std::vector<std::string>& options) {
  std::string out;
  for (size_t i = 0; i < options.size(); ++i) {
    if (i) out += ',';
    out += options[i];
  }
  return out;
}

std::optional<NumberRangeFilter> decodeNumberRangeFilter(std::string_view text) {
  const auto parts = mentorFilterSplit(text, ',');
  // Only the count is checked: "," gives two empty sides, and "1,2,3" gives none. Whether a side
  // is a number is decided when the filter is compiled.
  if (parts.size() != 2) return std::nullopt;
  return NumberRangeFilter{std::string(parts[0]), std::string(parts[1])};
}

std::string encodeNumberRangeFilter(const NumberRangeFilter& range) { return range.min + "," + range.max; }

std::optional<int> parseHHmm(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto parts = mentorFilterSplit(text, ':');
  if (parts.size() != 2) return std::nullopt;
  const auto hour = mentorFilterInt(parts[0]);
  const auto minute = mentorFilterInt(parts[1]);
  // Both numbers must be present before they are read. "14:30" gives 14 * 60 + 30 = 870, "23:59"
  // gives the highest value, 1439, and "24:00" is refused.
  if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return std::nullopt;
  return *hour * 60 + *minute;
}

std::optional<std::string> parseIsoDay(std::string_view text) {
  // The length is tested first so that positions 4 and 7 exist.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // std::stoi throws on text without a number and accepts signs and leading blanks, so all three
  // fields must be plain digits before it runs.
  if (!mentorFilterDigits(text.substr(0, 4)) || !mentorFilterDigits(text.substr(5, 2)) ||
      !mentorFilterDigits(text.substr(8, 2)))
    return std::nullopt;
  const int year = std::stoi(std::string(text.substr(0, 4)));
  const int month = std::stoi(std::string(text.substr(5, 2)));
  const int day = std::stoi(std::string(text.substr(8, 2)));
  if (!isValidDate(year, month, day)) return std::nullopt;
  // A time after the date must be a time the ISO reader takes.
  if (text.size() > 10 && ((text[10] != 'T' && text[10] != ' ') || !parseIso8601Ms(text, nullptr)))
    return std::nullopt;
  // The time is checked but not used: the day is returned as written, with no shift between zones.
  return std::string(text.substr(0, 10));
}

DateRangeFilter decodeDateRangeFilter(std::string_view text) {
  DateRangeFilter out;
  // The bar decides the form, because the weekday field of the newer form holds commas too.
  // "2024-01-02|09:30|||1,5" gives that from date, 570 minutes, no end, and weekdays 1 and 5.
  if (text.find('|') != std::string_view::npos) {
    const auto parts = mentorFilterSplit(text, '|');
    if (parts.size() != 4 && parts.size() != 5) return out;
    if (!parts[0].empty()) out.fromDate = parseIsoDay(parts[0]);
    out.fromMinutes = parseHHmm(parts[1]);
    if (!parts[2].empty()) out.toDate = parseIsoDay(parts[2]);
    out.toMinutes = parseHHmm(parts[3]);
    if (parts.size() == 5 && !parts[4].empty()) {
      for (std::string_view piece : mentorFilterSplit(parts[4], ',')) {
        const auto day = mentorFilterInt(mentorFilterTrim(piece));
        // Unreadable or out-of-range days are skipped without spoiling the rest, and the set
        // merges repeats.
        if (day && *day >= 1 && *day <= 7) out.weekdays.insert(*day);
      }
    }
    return out;
  }
  const auto parts = mentorFilterSplit(text, ',');
  if (parts.size() == 2) {
    out.fromDate = parseIsoDay(parts[0]);
    out.toDate = parseIsoDay(parts[1]);
  }
  return out;
}

std::string encodeDateRangeFilter(const DateRangeFilter& range) {
  auto hhmm = [](const std::optional<int>& minutes) -> std::string {
    // Only a minute of the day has an "HH:mm" form; any other value is no time (as it reads back).
    if (!minutes || *minutes < 0 || *minutes >= 24 * 60) return {};
    char buf[8];
    // The range test above keeps this to five characters and the terminator, which fit the buffer:
    // 570 gives "09:30".
    std::snprintf(buf, sizeof buf, "%02d:%02d", *minutes / 60, *minutes % 60);
    return buf;
  };
  std::string days;
  // The set iterates in ascending order, so equal sets of days give the same text.
  for (int d : range.weekdays) {
    if (!days.empty()) days += ',';
    days += std::to_string(d);
  }
  return range.fromDate.value_or("") + "|" + hhmm(range.fromMinutes) + "|" + range.toDate.value_or("") + "|" +
         hhmm(range.toMinutes) + "|" + days;
}

std::vector<std::string> parseMultiselectValue(const Json& cell) {
  std::vector<std::string> out;
  auto addAll = [&out](const Json& list) {
    // An element without a text form becomes "null" instead of being dropped, so each element of
    // the list gives one value.
    for (const auto& item : list) out.push_back(item.is_string() ? item.get<std::string>() : cellValueText(item).value_or("null"));
  };
  if (cell.is_array()) {
    addAll(cell);
    return out;
  }
  if (!cell.is_string()) return out;
  const auto& text = cell.get_ref<const std::string&>();
  if (text.empty()) return out;
  // JSON is tried before the comma split. Text that parses but is no list, such as a bare number,
  // gives no values.
  if (const auto decoded = parseJson(text)) {
    if (decoded->is_array()) addAll(*decoded);
    return out;
  }
  for (std::string_view part : mentorFilterSplit(text, ',')) {
    const auto trimmed = mentorFilterTrim(part);
    // Text such as "a, ,b" ends up here and gives "a" and "b".
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

std::vector<const Json*> applyMentorFilters(const std::vector<Json>& trades, const std::vector<Json>& columns,
                                            const MentorFilterState& state, const DateCellMatcher& dateMatches) {
  std::vector<const Json*> out;
  out.reserve(trades.size());
  std::vector<MentorCompiledFilter> filters;
  for (const auto& [key, text] : state) {
    if (text.empty()) continue;
    // The first column with the id wins if ids repeat. The type checks guard the reference access,
    // which throws when the id is not text.
    const auto column = std::find_if(columns.begin(), columns.end(), [&key](const Json& c) {
      return c.is_object() && c.contains("id") && c["id"].is_string() && c["id"].get_ref<const std::string&>() == key;
    });
    if (column == columns.end()) continue;
    auto compiled = mentorFilterCompile(*column, key, text);
    if (compiled.kind != MentorFilterKind::ignored) filters.push_back(std::move(compiled));
  }
  // A trade without "data" is tested as one with no cells, not dropped at once, so it can still
  // pass a filter for false.
  static const Json kNoCells = Json::object();
  for (const Json& trade : trades) {
    const Json* cells = &kNoCells;
    if (trade.is_object()) {
      const auto it = trade.find("data");
      if (it != trade.end()) cells = &*it;
    }
    // With no filters left this is true for each trade, so the whole list comes back in order.
    const bool passes = std::all_of(filters.begin(), filters.end(),
                                    [&](const MentorCompiledFilter& f) { return f.matches(*cells, dateMatches); });
    if (passes) out.push_back(&trade);
  }
  return out;
}

size_t lastNTradesKept(const MentorFilterState& state, size_t count) {
  const auto it = state.find(kLastNTradesKey);
  if (it == state.end() || it->second.empty()) return count;
  const auto n = parseInt(it->second);
  // The sign is tested before the cast, since a negative number would turn into a huge unsigned
  // one. With a count of 50, "20" gives 20, while "0", "-3" and "80" give 50.
  if (!n || *n <= 0 || static_cast<unsigned long long>(*n) >= count) return count;
  return static_cast<size_t>(*n);
}

}  // namespace vp::mentoring
