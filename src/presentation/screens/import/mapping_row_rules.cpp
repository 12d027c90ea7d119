/*
 * Turns a column mapping and the dialog's lists into plain values a row can show: a label and
 * colour, picker entries, mapper prefills and a date-time preview. Label, colour and target tests
 * start from isUnmapped, whose answer depends on orders or trades mode, and look columns and
 * registry rows up through small pointer-returning helpers. The value lists come from
 * columnDistinctValues, or from the samples when that is empty, and feed the two prefills. The
 * choose functions return a new map and leave the caller's untouched. Nothing is kept between
 * calls but constant tables.
 */
#include "presentation/screens/import/mapping_row_rules.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/wizard/import_wizard_state.h"
#include "domain/utils/ascii.h"

namespace vp::mapping_rules {

namespace {

// Serves both as the picker's skip entry and as displayLabel's fallback, so a skipped row reads
// the same as the entry that skips it.
const std::string kSkip = "Skip this column";
const std::string kAdd = "+ Add this column";

// The result points into the caller's vector, so it must not outlive that vector or any change to
// it. A null list, an absent id and an unknown id all give null.
const db::TemplateColumn* columnById(const std::vector<db::TemplateColumn>* columns,
                                     const std::optional<std::string>& id) {
  if (!columns || !id) return nullptr;
  for (const auto& c : *columns)
    if (c.id == *id) return &c;
  return nullptr;
}

// Same pointer rule as columnById; the first row with the type wins.
const db::FieldRegistryData* registryRow(const std::vector<db::FieldRegistryData>* registry, std::string_view type) {
  if (!registry) return nullptr;
  for (const auto& r : *registry)
    if (r.semanticType == type) return &r;
  return nullptr;
}

// An absent value belongs to no set, so callers need no check of their own.
bool isOneOf(const std::optional<std::string>& v, std::initializer_list<std::string_view> set) {
  return v && std::find(set.begin(), set.end(), std::string_view(*v)) != set.end();
}

// \d{1,2}:\d{2} anywhere in the text.
bool hasClockTime(std::string_view s) {
  // The bound leaves room for the two digits after the colon and is written as an addition because
  // size() - 2 would wrap on shorter text. One digit before the colon is enough: "9:30" matches at
  // i = 1, while "12:5" ends too early.
  for (size_t i = 0; i + 2 < s.size(); ++i)
    if (s[i] == ':' && i > 0 && isDigit(s[i - 1]) && isDigit(s[i + 1]) && isDigit(s[i + 2])) return true;
  return false;
}

// T\d{1,2}:\d{2} anywhere in the text.
bool hasIsoTime(std::string_view s) {
  // Reading past the end yields '\0', which is neither a digit nor a colon, so the look-ahead
  // below needs no bounds checks.
  auto at = [&](size_t k) { return k < s.size() ? s[k] : '\0'; };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 'T' || !isDigit(at(i + 1))) continue;
    // The hour may have one or two digits: in "T9:05" the colon is expected at i + 2, in "T09:05"
    // at i + 3.
    const size_t colon = isDigit(at(i + 2)) ? i + 3 : i + 2;
    if (at(colon) == ':' && isDigit(at(colon + 1)) && isDigit(at(colon + 2))) return true;
  }
  return false;
}

// An ISO-8601 date-time: YYYY-MM-DD or YYYYMMDD, then optionally "T" or a blank, a time
// (hh[:mm[:ss[.f]]], also without colons) and a zone ("Z" or ±hh[:mm]). Wall clocks
// without a zone are read in the machine's zone. `zoned` tells whether a zone was given.
std::optional<int64_t> readIsoInstant(std::string_view s, bool& zoned) {
  size_t i = 0;
  // Takes exactly n digits. On failure neither the position nor the output changes, which lets the
  // minutes be tried below and passed over when they are not there.
  auto digits = [&](int n, int& out) {
    if (i + size_t(n) > s.size()) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      if (!isDigit(s[i + size_t(k)])) return false;
      v = v * 10 + (s[i + size_t(k)] - '0');
    }
    out = v;
    i += size_t(n);
    return true;
  };
  DateTimeFields f;
  if (!digits(4, f.year)) return std::nullopt;
  // The character after the year fixes the style for the whole date: "2024-01-15" and "20240115"
  // pass, "2024-0115" and "202401-15" do not.
  const bool dashed = i < s.size() && s[i] == '-';
  if (dashed) ++i;
  if (!digits(2, f.month)) return std::nullopt;
  if (dashed && (i >= s.size() || s[i++] != '-')) return std::nullopt;
  if (!digits(2, f.day)) return std::nullopt;
  if (!isValidDate(f.year, f.month, f.day)) return std::nullopt;
  zoned = false;
  // Stays empty for a wall clock without a zone, which must be told apart from a given offset of
  // 0, such as "Z".
  std::optional<int> offsetSeconds;
  if (i < s.size()) {
    if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return std::nullopt;
    ++i;
    // The hour needs two digits, stricter than hasClockTime: "2024-01-15 9:30" has a clock time
    // but is refused here.
    if (!digits(2, f.hour)) return std::nullopt;
    const bool colons = i < s.size() && s[i] == ':';
    if (colons) ++i;
    // Minutes are optional only without a colon: "T10" and "T10Z" go on to the zone part, "T10:"
    // is refused by the else branch.
    if (digits(2, f.minute)) {
      // Seconds follow the style the hour set. In "T093015" the digit after the minutes starts the
      // seconds; in the colon style another colon must come first.
      if (i < s.size() && (colons ? s[i] == ':' : isDigit(s[i]))) {
        if (colons) ++i;
        if (!digits(2, f.second)) return std::nullopt;
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
          ++i;
          int ms = 0, count = 0;
          while (i < s.size() && isDigit(s[i])) {
            // Digits beyond the third are consumed but dropped, so ".123456" gives 123 ms. Shorter
            // fractions are scaled up by the loop below: ".5" becomes 500.
            if (count < 3) ms = ms * 10 + (s[i] - '0');
            ++count, ++i;
          }
          if (count == 0) return std::nullopt;
          for (int k = count; k < 3; ++k) ms *= 10;
          f.millisecond = ms;
        }
      }
    } else if (colons) {
      return std::nullopt;
    }
    // The digit reader accepts any two digits, so the ranges are enforced here. 24:00 and a leap
    // second of 60 are refused.
    if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
    if (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size()) {
      if (s[i] == 'Z' || s[i] == 'z') {
        offsetSeconds = 0;
        ++i;
      } else if (s[i] == '+' || s[i] == '-') {
        // The offset's minutes may be left out or follow with or without a colon: "+02", "+0230"
        // and "+02:30" all read. "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
        const int sign = s[i++] == '-' ? -1 : 1;
        int hh = 0, mm = 0;
        if (!digits(2, hh)) return std::nullopt;
        if (i < s.size() && s[i] == ':') ++i;
        if (i < s.size() && !digits(2, mm)) return std::nullopt;
        if (hh > 23 || mm > 59) return std::nullopt;
        offsetSeconds = sign * (hh * 3600 + mm * 60);
      }
      // Text left over after the zone makes the whole string invalid instead of being ignored.
      if (i != s.size()) return std::nullopt;
    }
  }
  if (offsetSeconds) {
    zoned = true;
    // Local time is ahead of UTC by a positive offset, hence the subtraction: 10:00 at +02:00 is
    // 08:00 UTC. The widening to 64 bits comes before the multiplication.
    return epochMsFromUtcFields(f) - int64_t(*offsetSeconds) * 1000;
  }
  return epochMsFromFields(f, localZone());
}

// Keeps the last two decimal digits with a leading zero, 7 becoming "07"; meant for non-negative
// values.
std::string two(int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); }

std::pair<std::string, std::string> dateAndTimeAt(int64_t ms, const date::time_zone* zone) {
  const DateTimeFields f = fieldsAt(ms, zone);
  // The year is padded without its sign and the sign put in front afterwards, so -44 gives "-0044"
  // and the zeros never land before the minus.
  std::string year = std::to_string(std::abs(f.year));
  while (year.size() < 4) year.insert(year.begin(), '0');
  if (f.year < 0) year.insert(year.begin(), '-');
  return {year + "-" + two(f.month) + "-" + two(f.day), two(f.hour) + ":" + two(f.minute) + ":" + two(f.second)};
}

using SynonymTable = std::vector<std::pair<std::string_view, std::string_view>>;

// The left words must be lower case, since dropdownPrefill compares them with lower-cased values;
// the right ones must be spelled exactly like the target's option. The tables are static, so the
// returned pointer stays valid.
const SynonymTable* synonymsFor(const std::optional<std::string>& semanticType) {
  static const SynonymTable direction = {{"long", "Long"},  {"buy", "Long"},   {"b", "Long"},     {"l", "Long"},
                                         {"лонг", "Long"},  {"short", "Short"}, {"sell", "Short"}, {"s", "Short"},
                                         {"шорт", "Short"}};
  static const SynonymTable scenario = {{"win", "Win"},   {"отработал", "Win"},   {"loss", "Loss"},
                                        {"lose", "Loss"}, {"неотработал", "Loss"}};
  if (semanticType == "DIRECTION") return &direction;
  if (semanticType == "SCENARIO_RESULT") return &scenario;
  return nullptr;
}

}  // namespace

// Orders mode needs a semantic type alone. In trades mode a type is not enough: without a column
// id or the auto-create flag the row still counts as unmapped.
bool isUnmapped(const ColumnMapping& m, bool orderMode) {
  if (orderMode) return !m.targetSemanticType;
  return !m.targetColumnId && !m.isAutoCreate;
}

std::string displayLabel(const ColumnMapping& m, const RowContext& context) {
  // A semantic type that no spec lists falls back to the skip label.
  if (context.orderMode()) {
    if (!m.targetSemanticType) return kSkip;
    for (const auto& spec : *context.orderSpecs)
      if (spec.semanticKey == *m.targetSemanticType) return spec.label;
    return kSkip;
  }
  // Tested before the column lookup, so an auto-create mapping never shows a template column's
  // name. A type unknown to the registry is shown as its raw key.
  if (m.isAutoCreate) {
    if (!m.targetSemanticType) return kAdd;
    const auto* row = registryRow(context.registry, *m.targetSemanticType);
    return "+ " + (row ? row->defaultDisplayName : *m.targetSemanticType);
  }
  if (const auto* column = columnById(context.templateColumns, m.targetColumnId)) return column->displayName;
  // Also reached when the column id is set but no longer found in the template. The order field
  // specs are asked before the registry.
  if (m.isAutoSuggested && m.targetSemanticType) {
    if (const auto* spec = orderFieldSpecBySemantic(*m.targetSemanticType)) return spec->label + " (auto)";
    if (const auto* row = registryRow(context.registry, *m.targetSemanticType))
      return row->defaultDisplayName + " (auto)";
    return kSkip;
  }
  return kSkip;
}

// The order of the tests matters: a suggested mapping that also has a column id stays amber, and
// the plain text tone is left for columns that were not suggested.
QColor displayColor(const ColumnMapping& m, bool unmapped) {
  if (unmapped) return tones::grey;
  if (m.isAutoCreate) return tones::amber;
  if (m.isAutoSuggested && m.targetSemanticType) return tones::amber;
  if (m.targetColumnId) return tones::text;
  return tones::grey;
}

// Only the two date types have a time partner; an absent type compares unequal to both and gives
// none.
std::optional<std::string> pairedTimeSemanticType(const ColumnMapping& m) {
  if (m.targetSemanticType == "ENTRY_DATE") return "ENTRY_TIME";
  if (m.targetSemanticType == "EXIT_DATE") return "EXIT_TIME";
  return std::nullopt;
}

bool isDateTimeSplitTarget(const ColumnMapping& m, bool unmapped) {
  // The same two types as in pairedTimeSemanticType. Keep the lists in step, or a row would offer
  // a split with no paired time type to name.
  return !unmapped && isOneOf(m.targetSemanticType, {"ENTRY_DATE", "EXIT_DATE"});
}

bool isBooleanTarget(const ColumnMapping& m, bool unmapped, const std::vector<db::TemplateColumn>& columns) {
  if (unmapped) return false;
  // For a column to be created the type comes from the mapping; for an existing one it comes from
  // the template column, and the mapping's own dataType has no say.
  if (m.isAutoCreate && m.dataType == "boolean") return true;
  const auto* column = columnById(&columns, m.targetColumnId);
  return column && column->dataType == "boolean";
}

bool isDropdownTarget(const ColumnMapping& m, bool unmapped, const std::vector<db::TemplateColumn>& columns) {
  if (unmapped) return false;
  // Same two sources as in isBooleanTarget, with single and multiple choice treated alike.
  if (m.isAutoCreate && isOneOf(m.dataType, {"dropdown", "multiselect"})) return true;
  const auto* column = columnById(&columns, m.targetColumnId);
  return column && (column->dataType == "dropdown" || column->dataType == "multiselect");
}

std::vector<std::string> dropdownTargetOptions(const ColumnMapping& m, const std::vector<db::TemplateColumn>& columns,
                                               const std::vector<db::FieldRegistryData>& registry) {
  // Once a column id is set its own options decide. An unknown column or one without options gives
  // an empty list, never the registry's defaults.
  if (m.targetColumnId) {
    const auto* column = columnById(&columns, m.targetColumnId);
    if (!column || !column->dropdownOptions || column->dropdownOptions->is_null()) return {};
    return jsonTextList(*column->dropdownOptions);
  }
  if (!m.isAutoCreate || !m.targetSemanticType) return {};
  const auto* row = registryRow(&registry, *m.targetSemanticType);
  if (!row || !row->defaultDropdownOptions) return {};
  // The registry holds its defaults as JSON text, parsed on each call. Text that does not parse or
  // is not an array counts as no options, and items without a text form are left out.
  const auto json = parseJson(*row->defaultDropdownOptions);
  if (!json || !json->is_array()) return {};
  std::vector<std::string> out;
  for (const auto& item : *json)
    if (auto text = jsonText(item)) out.push_back(*text);
  return out;
}

bool timeMappedElsewhere(const ColumnMapping& m, const std::vector<ColumnMapping>& all) {
  const auto paired = pairedTimeSemanticType(m);
  if (!paired) return false;
  // The row itself is excluded by source index. The other column must really have a target: with
  // ENTRY_DATE on column 0, an ENTRY_TIME column 3 counts if it has a column id or is
  // auto-created, but not as a mere suggestion.
  return std::any_of(all.begin(), all.end(), [&](const ColumnMapping& other) {
    return other.sourceIndex != m.sourceIndex && other.targetSemanticType == *paired &&
           (other.targetColumnId || other.isAutoCreate);
  });
}

std::vector<std::string> columnSamples(const std::vector<std::vector<std::string>>& rows, int sourceIndex) {
  std::vector<std::string> out;
  // Has to come before the casts to size_t, which would turn a negative index into a huge one.
  if (sourceIndex < 0) return out;
  // The limit is on rows looked at, not on samples found: an empty cell in row two leaves two
  // samples, and row four is not asked. Cells are not trimmed here.
  for (size_t r = 0; r < rows.size() && r < 3; ++r) {
    if (size_t(sourceIndex) >= rows[r].size()) continue;
    const std::string& cell = rows[r][size_t(sourceIndex)];
    if (!cell.empty()) out.push_back(cell);
  }
  return out;
}

std::vector<std::string> columnDistinctValues(const std::vector<std::vector<std::string>>& rows, int sourceIndex,
                                              const std::optional<std::string>& dataType) {
  // The set removes repeats and sorts by bytes, so values differing only in case stay apart and
  // capitals come before small Latin letters.
  std::set<std::string> seen;
  if (sourceIndex < 0) return {};
  const bool multi = dataType == "multiselect";
  for (const auto& row : rows) {
    if (size_t(sourceIndex) >= row.size()) continue;
    std::string cell = trimUtf8(row[size_t(sourceIndex)]);
    if (cell.empty()) continue;
    if (!multi) {
      seen.insert(std::move(cell));
      continue;
    }
    for (auto& piece : splitMultiselectValue(cell)) {
      std::string value = trimUtf8(piece);
      if (!value.empty()) seen.insert(std::move(value));
    }
  }
  return {seen.begin(), seen.end()};
}

std::vector<std::string> rowValueList(const std::vector<std::string>& distinct, const std::vector<std::string>& samples) {
  // The fallback samples are passed on untrimmed, unlike the distinct values.
  if (!distinct.empty()) return distinct;
  std::set<std::string> unique(samples.begin(), samples.end());
  return {unique.begin(), unique.end()};
}

bool matchesQuery(std::string_view text, std::string_view query) {
  if (query.empty()) return true;
  // Only the text is lower-cased. A query with a capital in it finds nothing here, so the caller
  // must lower it first.
  return toLowerUtf8(text).find(query) != std::string::npos;
}

std::vector<PickerEntry> tradePickerEntries(std::string_view query, const std::vector<db::TemplateColumn>& columns,
                                            const std::vector<db::FieldRegistryData>& registry) {
  std::vector<PickerEntry> out;
  if (matchesQuery(kSkip, query))
    out.push_back({PickerEntryKind::skip, kSkip, tones::grey, 400, true, 1.0, {}, {}});
  if (matchesQuery(kAdd, query))
    out.push_back({PickerEntryKind::addColumn, kAdd, tones::amber, 500, false, 1.0, {}, {std::nullopt, std::nullopt, true}});

  // A section's header is pushed with its first match, so a section the query empties shows no
  // header.
  bool headed = false;
  for (const auto& c : columns) {
    if (!matchesQuery(c.displayName, query)) continue;
    if (!headed) {
      out.push_back({PickerEntryKind::header, "Template columns", tones::grey, 500, false, 1.0, {}, {}});
      headed = true;
    }
    // The star is added after the match, so it plays no part in the search.
    const bool key = isOneOf(c.semanticType, {"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER", "DIRECTION"});
    out.push_back({PickerEntryKind::templateColumn, key ? "* " + c.displayName : c.displayName, tones::text,
                   key ? 600 : 400, false, 1.0, {}, {c.id, c.semanticType, false}});
  }

  // ENTRY_DATETIME first, EXIT_DATETIME second, the rest in the order given.
  std::vector<const db::FieldRegistryData*> fields;
  // File fields are never offered, and HOLDING_TIME is the one computed field that is.
  for (const auto& r : registry) {
    if (r.dataType == "file") continue;
    if (r.dataType == "computed" && r.semanticType != "HOLDING_TIME") continue;
    fields.push_back(&r);
  }
  auto rank = [](const db::FieldRegistryData* r) {
    return r->semanticType == "ENTRY_DATETIME" ? 0 : r->semanticType == "EXIT_DATETIME" ? 1 : 2;
  };
  // The sort must be stable: all fields of rank 2 compare equal and have to keep the registry's
  // order.
  std::stable_sort(fields.begin(), fields.end(), [&](auto* a, auto* b) { return rank(a) < rank(b); });
  headed = false;
  for (const auto* r : fields) {
    if (!matchesQuery(r->defaultDisplayName, query) && !matchesQuery(r->semanticType, query)) continue;
    if (!headed) {
      out.push_back({PickerEntryKind::header, "System fields", tones::grey, 500, false, 1.0, {}, {}});
      headed = true;
    }
    // A type the template already has is mapped to its first such column, so choosing it does not
    // create a second one.
    const auto inTemplate = std::find_if(columns.begin(), columns.end(),
                                         [&](const db::TemplateColumn& c) { return c.semanticType == r->semanticType; });
    if (inTemplate != columns.end()) {
      out.push_back({PickerEntryKind::systemInTemplate, r->defaultDisplayName + " (in template)", tones::grey, 400,
                     false, 0.6, {}, {inTemplate->id, r->semanticType, false}});
    } else {
      // A computed field is announced as text, and only HOLDING_TIME gets this far.
      const std::string type = r->dataType == "computed" ? "text" : r->dataType;
      out.push_back({PickerEntryKind::systemCreate, "+ " + r->defaultDisplayName + " (" + type + ")", tones::amber, 500,
                     false, 1.0, {}, {std::nullopt, r->semanticType, true}});
    }
  }
  return out;
}

std::vector<PickerEntry> orderPickerEntries(std::string_view query, const std::vector<OrderFieldSpec>& specs) {
  std::vector<PickerEntry> out;
  if (matchesQuery(kSkip, query))
    out.push_back({PickerEntryKind::skip, kSkip, tones::grey, 400, true, 1.0, {}, {}});
  bool headed = false;
  for (const auto& spec : specs) {
    // Label and key are both searched. The resulting choice carries a semantic type but no column
    // id, which is what isUnmapped looks at in orders mode.
    if (!matchesQuery(spec.label, query) && !matchesQuery(spec.semanticKey, query)) continue;
    if (!headed) {
      out.push_back({PickerEntryKind::header, "Order fields", tones::grey, 500, false, 1.0, {}, {}});
      headed = true;
    }
    out.push_back({PickerEntryKind::orderField, spec.required ? "* " + spec.label : spec.label, tones::text,
                   spec.required ? 600 : 400, false, 1.0, spec.help, {std::nullopt, spec.semanticKey, false}});
  }
  return out;
}

double pickerWidth(std::optional<double> measuredBoxWidth) {
  // A box of 300 gives 240, one of 100 gives 180, and 220 stands in for a missing measurement.
  return std::clamp(measuredBoxWidth.value_or(220.0), 180.0, 240.0);
}

// Keeps 8 units free at the screen's right edge: a box at 1000 with width 240 on a 1240 screen
// ends at 1240, beyond 1232, and aligns right.
bool pickerAlignsRight(double boxLeft, double width, double screenWidth) { return boxLeft + width > screenWidth - 8; }

const std::vector<TypeOption>& autoCreateTypeOptions() {
  static const std::vector<TypeOption> options = {
      {"text", "Text"},         {"number", "Number"},   {"dropdown", "Dropdown"}, {"multiselect", "Multiselect"},
      {"boolean", "Boolean"},   {"date", "Date"},       {"time", "Time"},         {"duration", "Duration"}};
  return options;
}

std::string typeOptionLabel(std::string_view key) {
  for (const auto& o : autoCreateTypeOptions())
    if (o.key == key) return o.label;
  return "Text";
}

std::optional<std::map<std::string, bool>> booleanPrefill(const std::vector<std::string>& values,
                                                          const std::map<std::string, bool>& current) {
  // A map that already has entries is left alone, so a prefill cannot overwrite earlier choices.
  if (!current.empty() || values.size() != 2) return std::nullopt;
  const std::string& a = values[0];
  const std::string& b = values[1];
  const std::string la = toLowerUtf8(trimUtf8(a)), lb = toLowerUtf8(trimUtf8(b));
  static const std::pair<std::string_view, std::string_view> pairs[] = {
      {"true", "false"}, {"yes", "no"}, {"1", "0"}, {"y", "n"}, {"да", "нет"}};
  for (const auto& [yes, no] : pairs) {
    // Both orders are tried because the values may arrive sorted: "No", "Yes" matches the second
    // test and gives No = false, Yes = true. The map is keyed by the original spelling; trimming
    // and lower-casing serve the comparison alone.
    if (la == yes && lb == no) return std::map<std::string, bool>{{a, true}, {b, false}};
    if (la == no && lb == yes) return std::map<std::string, bool>{{a, false}, {b, true}};
  }
  return std::nullopt;
}

std::optional<std::map<std::string, std::string>> dropdownPrefill(const std::vector<std::string>& values,
                                                                  const std::vector<std::string>& options,
                                                                  const std::map<std::string, std::string>& current,
                                                                  const std::optional<std::string>& semanticType) {
  if (!current.empty() || values.empty()) return std::nullopt;
  const SynonymTable* synonyms = synonymsFor(semanticType);
  // Runs parallel to options, so a position found here gives the option in its original spelling.
  std::vector<std::string> lowerOptions;
  lowerOptions.reserve(options.size());
  for (const auto& o : options) lowerOptions.push_back(toLowerUtf8(o));
  std::map<std::string, std::string> out;
  for (const auto& v : values) {
    const std::string lv = toLowerUtf8(v);
    const auto direct = std::find(lowerOptions.begin(), lowerOptions.end(), lv);
    // A direct match goes before the synonyms. Values that match neither way are simply missing
    // from the result.
    if (direct != lowerOptions.end()) {
      out[v] = options[size_t(direct - lowerOptions.begin())];
      continue;
    }
    if (!synonyms) continue;
    for (const auto& [word, option] : *synonyms) {
      if (word != lv) continue;
      // A synonym counts only if the target has that option in exactly this spelling: "buy"
      // becomes "Long" when "Long" is listed, but stays unmatched if the list says "LONG".
      if (std::find(options.begin(), options.end(), option) != options.end()) out[v] = std::string(option);
      break;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> booleanSideChoice(const std::map<std::string, bool>& map, bool side) {
  for (const auto& [key, value] : map)
    if (value == side) return key;
  return std::nullopt;
}

std::map<std::string, bool> chooseBooleanValue(const std::map<std::string, bool>& map, const std::string& value,
                                               bool side) {
  std::map<std::string, bool> out;
  // Dropping the side's old entry and then overwriting the value's own keeps a side from holding
  // two values. From Yes = true, No = false, choosing No for true leaves just No = true, with the
  // false side open again.
  for (const auto& [key, v] : map)
    if (v != side) out.emplace(key, v);
  out[value] = side;
  return out;
}

std::map<std::string, std::string> chooseDropdownValue(const std::map<std::string, std::string>& map,
                                                       const std::string& value,
                                                       const std::optional<std::string>& option) {
  std::map<std::string, std::string> out = map;
  // Without an option the value's entry is removed; erasing a value that has none does nothing.
  if (option) out[value] = *option;
  else out.erase(value);
  return out;
}

bool computeDirection(std::optional<double> triggerTop, double screenHeight, bool previousUpward) {
  if (!triggerTop) return previousUpward;
  // Opens upward only when the space below is short and there is more above. On a screen 900 high
  // a trigger at 700 leaves 170 below, so up; at 50 on a screen 200 high it leaves 120, still
  // short but more than the 50 above, so down.
  const double below = screenHeight - *triggerTop - 30;
  return below < 200 && *triggerTop > below;
}

std::string dateLabel(std::string_view pairedTimeType) {
  // Anything but ENTRY_TIME reads as the exit side, so the caller should pass a type from
  // pairedTimeSemanticType.
  return pairedTimeType == "ENTRY_TIME" ? "Entry Date" : "Exit Date";
}

std::string timeLabel(std::string_view pairedTimeType) {
  return pairedTimeType == "ENTRY_TIME" ? "Entry Time" : "Exit Time";
}

bool samplesCarryTime(const std::vector<std::string>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](const std::string& s) {
    return hasClockTime(s) || hasIsoTime(s) || import_parsing::isUnixTimestamp(s);
  });
}

bool autoDetectSplit(const std::vector<std::string>& samples, bool splitOn, bool timeMappedElsewhere) {
  if (splitOn || timeMappedElsewhere) return false;
  return samplesCarryTime(samples);
}

std::optional<std::pair<std::string, std::string>> sampleSplit(const std::vector<std::string>& samples) {
  for (const auto& sample : samples) {
    if (sample.empty()) continue;
    // Tried before the clock test because a bare number has no colon and would be skipped there.
    if (auto ms = import_parsing::parseUnix(sample)) return dateAndTimeAt(*ms, utcZone());
    // A date alone is passed over; it holds no time of day to preview.
    if (!hasClockTime(sample) && !hasIsoTime(sample)) continue;
    bool zoned = false;
    // A clock time in another format, such as "15.01.2024 10:30", is not read and the next sample
    // is tried, so the result can be none although samplesCarryTime says yes.
    // "2024-01-15T10:00:00+02:00" shows 2024-01-15 and 08:00:00.
    if (auto ms = readIsoInstant(sample, zoned)) return dateAndTimeAt(*ms, zoned ? utcZone() : localZone());
  }
  return std::nullopt;
}

}  // namespace vp::mapping_rules
