/*
 * Translates between a column's stored filter text and the editor state of the filter popup, and
 * collects the values that popup offers. The column's JSON picks an editor kind; the same kind
 * must then be passed to the reader and the writer, since the text form depends on it. Nothing
 * here keeps state: the popup holds the FilterEditorState between reading and writing. The offered
 * values come from the trades, or from the column's own option list when it has one.
 */
#include "presentation/screens/mentoring/widgets/mentor_filter_editor.h"

#include <QString>

#include <algorithm>
#include <set>

#include "domain/compute/cell_readers.h"
#include "domain/compute/duration_format.h"
#include "domain/mentoring/mentor_filter.h"
#include "domain/utils/unicode.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

std::string mentorEditorText(const Json& v, std::string_view key) {
  // A missing key and a value that is not a string both end as the empty text.
  const Json& m = jsonMember(v, key);
  return m.is_string() ? m.get<std::string>() : std::string();
}

std::optional<FilterDate> mentorEditorDate(const std::optional<std::string>& day) {
  if (!day) return std::nullopt;
  return parseFilterDate(*day);
}

std::optional<FilterTime> mentorEditorTime(const std::optional<int>& minutes) {
  if (!minutes) return std::nullopt;
  // Minutes since midnight: 570 opens as 9:30, and writeMentorFilterEntry turns that back into 9 *
  // 60 + 30 = 570.
  return FilterTime{*minutes / 60, *minutes % 60};
}

// Adds the trimmed text of a list item or a scalar when it is not empty.
void mentorAddOffered(std::set<std::string>& out, const Json& item) {
  // An item that cellValueText has no text for is offered as "null".
  std::string text = item.is_string() ? item.get<std::string>() : cellValueText(item).value_or("null");
  text = trimUtf8(text);
  if (!text.empty()) out.insert(std::move(text));
}

}  // namespace

std::string mentorColumnId(const Json& column) { return mentorEditorText(column, "id"); }
std::string mentorColumnName(const Json& column) { return mentorEditorText(column, "display_name"); }

MentorFilterEditorKind mentorFilterEditorKind(const Json& column) {
  // Tested before data_type, because a holding time column would otherwise get the editor of its
  // data type, such as number.
  if (mentorEditorText(column, "semantic_type") == "HOLDING_TIME") return MentorFilterEditorKind::holdingTime;
  const Json& typeJson = jsonMember(column, "data_type");
  const std::string type = typeJson.is_string() ? typeJson.get<std::string>() : std::string("text");
  if (type == "dropdown" || type == "multiselect") return MentorFilterEditorKind::options;
  if (type == "autocomplete") return MentorFilterEditorKind::autocomplete;
  if (type == "number") return MentorFilterEditorKind::number;
  if (type == "boolean") return MentorFilterEditorKind::boolean;
  if (type == "date" || type == "datetime") return MentorFilterEditorKind::date;
  // Also reached when data_type is missing or not a string, which counts as "text".
  return MentorFilterEditorKind::contains;
}

FilterEditorState readMentorFilterEntry(MentorFilterEditorKind kind, std::string_view entry) {
  FilterEditorState s;
  switch (kind) {
    case MentorFilterEditorKind::holdingTime: {
      auto [from, to] = decodeDurationFilter(entry);
      s.minimum = std::move(from);
      s.maximum = std::move(to);
      break;
    }
    case MentorFilterEditorKind::options:
    case MentorFilterEditorKind::autocomplete:
      // A repeated value is kept once, at its first place, so the popup's selected count is the
      // number of distinct values: A, B, A opens as A, B.
      for (auto& part : mentoring::decodeOptionsFilter(entry))
        if (std::find(s.selection.begin(), s.selection.end(), part) == s.selection.end())
          s.selection.push_back(std::move(part));
      break;
    case MentorFilterEditorKind::number:
      // A text that does not decode leaves both bounds empty, the state of a new editor.
      if (auto range = mentoring::decodeNumberRangeFilter(entry)) {
        s.minimum = range->min;
        s.maximum = range->max;
      }
      break;
    case MentorFilterEditorKind::boolean:
      if (!entry.empty()) s.boolChoice = std::string(entry);
      break;
    case MentorFilterEditorKind::date: {
      if (entry.empty()) break;
      const auto range = mentoring::decodeDateRangeFilter(entry);
      s.fromDate = mentorEditorDate(range.fromDate);
      s.toDate = mentorEditorDate(range.toDate);
      s.fromTime = mentorEditorTime(range.fromMinutes);
      s.toTime = mentorEditorTime(range.toMinutes);
      s.weekdays = range.weekdays;
      break;
    }
    case MentorFilterEditorKind::contains:
      s.text = std::string(entry);
      break;
  }
  return s;
}

std::string writeMentorFilterEntry(MentorFilterEditorKind kind, const FilterEditorState& s) {
  switch (kind) {
    case MentorFilterEditorKind::holdingTime:
      return encodeDurationFilter(s.minimum, s.maximum);
    case MentorFilterEditorKind::options:
    case MentorFilterEditorKind::autocomplete:
      return mentoring::encodeOptionsFilter(s.selection);
    case MentorFilterEditorKind::number:
      return mentoring::encodeNumberRangeFilter({s.minimum, s.maximum});
    case MentorFilterEditorKind::boolean:
      return s.boolChoice.value_or(std::string());
    case MentorFilterEditorKind::date: {
      mentoring::DateRangeFilter range;
      if (s.fromDate) range.fromDate = formatFilterDate(*s.fromDate);
      if (s.toDate) range.toDate = formatFilterDate(*s.toDate);
      if (s.fromTime) range.fromMinutes = s.fromTime->hour * 60 + s.fromTime->minute;
      if (s.toTime) range.toMinutes = s.toTime->hour * 60 + s.toTime->minute;
      range.weekdays = s.weekdays;
      return mentoring::encodeDateRangeFilter(range);
    }
    case MentorFilterEditorKind::contains:
      return s.text;
  }
  // Only a kind outside the enum gets here; the cases above all return.
  return s.text;
}

std::vector<std::string> mentorUniqueValues(const std::vector<Json>& trades, const std::string& columnId) {
  // The set drops duplicates after trimming, so "A" and "A " are offered as one value.
  std::set<std::string> seen;
  for (const Json& trade : trades) {
    const Json& data = jsonMember(trade, "data");
    const Json& value = jsonMember(data, columnId);
    if (value.is_null()) continue;
    if (value.is_array()) {
      for (const Json& item : value) mentorAddOffered(seen, item);
    } else if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      // Only a text that opens like a list can be one; the rest skips the JSON reader.
      const auto start = text.find_first_not_of(" \t\r\n");
      // A text such as ["A","B"] offers A and B; one that opens with a bracket but holds no valid
      // list is offered whole, as in "[late".
      std::optional<Json> decoded;
      if (start != std::string::npos && text[start] == '[') decoded = parseJson(text);
      if (decoded && decoded->is_array())
        for (const Json& item : *decoded) mentorAddOffered(seen, item);
      else
        mentorAddOffered(seen, value);
    } else {
      mentorAddOffered(seen, value);
    }
  }
  // By UTF-16 code unit, as the values are shown and compared in the UI.
  std::vector<std::pair<QString, std::string>> keyed;
  keyed.reserve(seen.size());
  for (const auto& v : seen) keyed.emplace_back(qs(v), v);
  // The set is in UTF-8 byte order, which can differ from UTF-16 order above the basic plane:
  // U+FF21 comes before U+1F600 in bytes, but after its surrogate D83D in code units. Hence the
  // second sort, on the QString key.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& [key, v] : keyed) out.push_back(std::move(v));
  return out;
}

std::vector<std::string> mentorListedValues(const Json& column, const std::vector<Json>& trades) {
  // The key is checked first because reading a missing key from a const Json is not allowed. A
  // null counts as no key.
  if (column.is_object() && column.contains("dropdown_options") && !column["dropdown_options"].is_null()) {
    std::vector<std::string> out;
    const Json& options = column["dropdown_options"];
    if (options.is_array()) {
      for (const Json& item : options) out.push_back(item.is_string() ? item.get<std::string>() : cellValueText(item).value_or("null"));
    } else if (options.is_string()) {
      // Stored as the JSON text of a list.
      if (auto decoded = parseJson(options.get_ref<const std::string&>()); decoded && decoded->is_array())
        for (const Json& item : *decoded) out.push_back(item.is_string() ? item.get<std::string>() : cellValueText(item).value_or("null"));
    }
    // Values from the column keep their order, spaces and duplicates, unlike those of
    // mentorUniqueValues. An option text that cannot be read gives an empty list and does not fall
    // back to the trades.
    return out;
  }
  return mentorUniqueValues(trades, mentorColumnId(column));
}

}  // namespace vp
