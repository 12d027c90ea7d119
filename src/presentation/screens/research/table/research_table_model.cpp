/*
 * Turns stored study, column and entry data into what the research table shows, and turns edits
 * back into values to store, without touching a widget or the database. Trade filter JSON and
 * hidden keys become the list of meta columns, whose frozen slots then give the frozen width.
 * Template columns are decoded once into prepared columns, which colouring and sorting read.
 * Sorting and reordering return new sequences and leave their input as it was. Malformed stored
 * JSON is met with empty results or fallbacks instead of exceptions.
 */
#include "presentation/screens/research/table/research_table_model.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <set>

#include "domain/models/research_answer.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"

namespace vp::research {

namespace {

// A row applies when filterKey is present in the trade filter; metaKey names the resulting column.
// Two rows share _result, so metaKey alone does not single out a row.
struct ResearchFilterMetaDef {
  const char* filterKey;
  const char* metaKey;
  const char* label;
  double width;
};

// In the order the columns stand.
constexpr ResearchFilterMetaDef kFilterMetaCols[] = {
    {"direction", "_direction", "Dir", 50},          {"result", "_result", "Result", 60},
    {"scenarioResult", "_scenarioResult", "Scenario", 70}, {"tradeResult", "_result", "Trade Result", 85},
    {"session", "_session", "Session", 70},           {"setup", "_setup", "Setup", 70},
    {"style", "_style", "Style", 60},                 {"stopType", "_stopType", "Stop Type", 70},
    {"oneToOne", "_oneToOne", "1:1", 40},
};

bool researchMetaHiddenHas(const std::vector<std::string>& hidden, const char* key) {
  return std::find(hidden.begin(), hidden.end(), key) != hidden.end();
}

// Accepts a JSON array or a string holding one. Anything else, including text that does not parse,
// yields an empty list, because parsing without exceptions returns a discarded value that is no
// array.
std::vector<std::string> researchOptionListOf(const std::optional<Json>& stored) {
  std::vector<std::string> out;
  if (!stored) return out;
  const Json* list = &*stored;
  Json parsed;
  if (stored->is_string()) {
    // An older writer kept the list as its JSON text.
    parsed = Json::parse(stored->get_ref<const std::string&>(), nullptr, false);
    list = &parsed;
  }
  if (!list->is_array()) return out;
  for (const Json& item : *list)
    if (!item.is_null()) out.push_back(researchAnswerText(item));
  return out;
}

// Takes the same two forms as the option list, but expects an object. Colours that are not strings
// are left out, so those options get a colour by position later.
std::map<std::string, std::string> researchColorMapOf(const std::optional<Json>& stored) {
  std::map<std::string, std::string> out;
  if (!stored) return out;
  const Json* map = &*stored;
  Json parsed;
  if (stored->is_string()) {
    parsed = Json::parse(stored->get_ref<const std::string&>(), nullptr, false);
    map = &parsed;
  }
  if (!map->is_object()) return out;
  for (auto it = map->begin(); it != map->end(); ++it)
    if (it->is_string()) out.emplace(it.key(), it->get<std::string>());
  return out;
}

// Sort keys of one entry, read once per sort.
struct ResearchSortKey {
  // False for a missing or null answer, which compare places as a group of its own.
  bool present = false;
  double number = 0;
  // Can be empty even when present is true, if the answer did not parse as a time.
  std::optional<int64_t> time;
  QString text;
};

}  // namespace

Json decodeTradeFilter(const std::optional<std::string>& tradeFilter) {
  if (!tradeFilter) return Json::object();
  Json parsed = Json::parse(*tradeFilter, nullptr, false);
  return parsed.is_object() ? parsed : Json::object();
}

// A custom label counts only if it is a string with something other than white space in it; in
// every other case the built-in text is used.
QString resolvedMetaLabel(const Json& tradeFilter, const std::string& metaKey, const QString& fallback) {
  auto labels = tradeFilter.find("_metaLabels");
  if (labels == tradeFilter.end() || !labels->is_object()) return fallback;
  auto label = labels->find(metaKey);
  if (label == labels->end() || !label->is_string()) return fallback;
  const QString text = QString::fromStdString(label->get<std::string>());
  return text.trimmed().isEmpty() ? fallback : text;
}

// The image column always comes first and is the only one for sources other than trades. A filter
// with session and setup, and nothing hidden, gives _images, _date, _ticker, _session, _setup. The
// filter's values do not matter here, only its keys, and hiddenMeta affects just _date and
// _ticker.
std::vector<MetaColDef> buildMetaCols(const std::string& source, const std::optional<std::string>& tradeFilter,
                                      const std::vector<std::string>& hiddenMeta) {
  std::vector<MetaColDef> cols{{QString(), 40, "_images"}};
  if (source != "trades") return cols;
  const Json filter = decodeTradeFilter(tradeFilter);
  auto add = [&](const char* key, const char* label, double width) {
    cols.push_back({resolvedMetaLabel(filter, key, QString::fromUtf8(label)), width, key});
  };
  if (!researchMetaHiddenHas(hiddenMeta, "_date")) add("_date", "Date / Time", 130);
  if (!researchMetaHiddenHas(hiddenMeta, "_ticker")) add("_ticker", "Ticker", 60);
  for (const auto& def : kFilterMetaCols)
    if (filter.contains(def.filterKey)) add(def.metaKey, def.label, def.width);
  return cols;
}

// Slots are numbered in the order the columns stand, so a frozen count of n means slots 1 to n. 0
// marks a column that cannot be frozen.
int frozenSlotOf(const std::string& metaKey) {
  if (metaKey == "_date") return 1;
  if (metaKey == "_ticker") return 2;
  return 0;
}

// Turns a slot into the number of leading meta cells up to and including it. With _images, _date,
// _ticker, slot 2 gives 3; with _date hidden it gives 2. A slot whose column is not shown gives 0.
int metaCellCountForFrozenSlot(const std::vector<MetaColDef>& metaCols, int slot) {
  if (slot <= 0) return 0;
  for (size_t i = 0; i < metaCols.size(); ++i)
    if (frozenSlotOf(metaCols[i].metaKey) == slot) return static_cast<int>(i) + 1;
  return 0;
}

// The count is in meta cells, not slots. For 2 cells, _images and _date, the result is the row
// number width plus 40 plus 130.
double frozenWidthPx(const std::vector<MetaColDef>& metaCols, int count) {
  double w = kRowNumberWidth;
  for (int i = 0; i < count && i < static_cast<int>(metaCols.size()); ++i) w += metaCols[i].width;
  return w;
}

// Clamped while still 64 bits wide, so a huge stored width cannot wrap round when narrowed to int.
int clampColumnWidth(int64_t width) {
  return static_cast<int>(std::clamp<int64_t>(width, kMinColumnWidth, kMaxColumnWidth));
}

// The order matters: an option without a usable stored colour is coloured by its position, so
// moving entries here would recolour existing options.
const std::vector<std::string>& researchOptionPalette() {
  static const std::vector<std::string> palette = {
      "#4A86C8", "#6FA8DC", "#93C47D", "#6AA84F", "#FFD966", "#F6B26B", "#E06666", "#CC4125", "#8E7CC3", "#A64D79",
      "#76A5AF", "#45818E", "#3D85C6", "#B6D7A8", "#F9CB9C", "#EA9999", "#D5A6BD", "#B4A7D6", "#A2C4C9", "#D9D2E9"};
  return palette;
}

std::optional<QColor> parseHexOrNone(const std::string& text) {
  std::string digits = text;
  if (auto at = digits.find('#'); at != std::string::npos) digits.erase(at, 1);
  // Sixteen hex digits are the most that fit in 64 bits, so the conversion below cannot overflow.
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  for (char ch : digits)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
  const unsigned long long n = std::strtoull(digits.c_str(), nullptr, 16);
  // Only the low 24 bits count. FF4A86C8 gives the same colour as 4A86C8, and the leading pair is
  // not used as alpha.
  return QColor(static_cast<int>((n >> 16) & 0xFF), static_cast<int>((n >> 8) & 0xFF), static_cast<int>(n & 0xFF));
}

QColor parseHex(const std::string& text) { return parseHexOrNone(text).value_or(QColor(0x99, 0x99, 0x99)); }

PreparedColumn prepareColumn(const db::TemplateColumn& column) {
  PreparedColumn p;
  p.column = column;
  p.options = researchOptionListOf(column.dropdownOptions);
  p.colors = researchColorMapOf(column.dropdownOptionColors);
  p.header = QString::fromStdString(column.displayName).toUpper();
  p.width = clampColumnWidth(column.width);
  return p;
}

// A stored colour wins if it can be read, then the palette by the option's position, then grey for
// a value that is no longer an option. The palette has 20 entries, so the option at index 21 gets
// the one at index 1.
QColor colorForDropdownValue(const PreparedColumn& column, const std::string& value) {
  if (auto stored = column.colors.find(value); stored != column.colors.end())
    if (auto c = parseHexOrNone(stored->second)) return *c;
  auto at = std::find(column.options.begin(), column.options.end(), value);
  if (at != column.options.end()) {
    const auto& palette = researchOptionPalette();
    return parseHex(palette[static_cast<size_t>(at - column.options.begin()) % palette.size()]);
  }
  return QColor(0x9E, 0x9E, 0xA3);
}

// Returns positions into entries, in display order. An unknown column or a meta key other than
// _date and _ticker leaves the stored order. For numbers 5, none, 3 the result is 2, 0, 1
// ascending and 1, 0, 2 descending.
std::vector<int> applySortToEntries(const std::vector<db::ResearchEntry>& entries,
                                    const std::vector<PreparedColumn>& columns,
                                    const std::optional<state::SortState>& sort) {
  std::vector<int> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  if (!sort) return order;
  const std::string& key = sort->columnId;
  const int sign = sort->ascending ? 1 : -1;
  std::vector<ResearchSortKey> keys(entries.size());
  enum class Kind { number, time, text, none } kind = Kind::none;

  if (key == "meta:_date") {
    kind = Kind::time;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].entryDate) keys[i] = {true, 0, entries[i].entryDate, {}};
  } else if (key == "meta:_ticker") {
    kind = Kind::text;
    // A missing ticker counts as present but empty text, so it sorts before the others when
    // ascending, unlike a missing date.
    for (size_t i = 0; i < entries.size(); ++i)
      keys[i] = {true, 0, std::nullopt, QString::fromStdString(entries[i].ticker.value_or("")).toLower()};
  } else if (key.rfind("meta:", 0) == 0) {
    return order;
  } else {
    auto col = std::find_if(columns.begin(), columns.end(), [&](const PreparedColumn& c) { return c.column.id == key; });
    if (col == columns.end()) return order;
    const std::string& type = col->column.dataType;
    kind = type == "number" ? Kind::number : (type == "date" || type == "datetime" || type == "time") ? Kind::time : Kind::text;
    for (size_t i = 0; i < entries.size(); ++i) {
      const Json& data = entries[i].data;
      if (!data.is_object()) continue;
      auto v = data.find(key);
      if (v == data.end() || v->is_null()) continue;
      ResearchSortKey& k = keys[i];
      k.present = true;
      const std::string text = researchAnswerText(*v);
      // An answer that is not a number sorts as 0, among the real numbers, and not with the
      // missing ones.
      if (kind == Kind::number) k.number = parseDouble(text).value_or(0);
      else if (kind == Kind::time) k.time = parseIso8601Ms(text, nullptr);
      else k.text = QString::fromStdString(text).toLower();
    }
  }
  auto compare = [&](int a, int b) -> int {
    const ResearchSortKey& x = keys[static_cast<size_t>(a)];
    const ResearchSortKey& y = keys[static_cast<size_t>(b)];
    // Missing answers rank after present ones. The sign applied in the sort below flips this too,
    // so they come first when descending.
    if (!x.present || !y.present) return x.present == y.present ? 0 : (x.present ? -1 : 1);
    switch (kind) {
      case Kind::number: return x.number < y.number ? -1 : (y.number < x.number ? 1 : 0);
      case Kind::time:
        if (x.time && y.time) return *x.time < *y.time ? -1 : (*y.time < *x.time ? 1 : 0);
        // A time that did not parse ranks after those that did, but still before a missing answer.
        if (x.time || y.time) return x.time ? -1 : 1;
        return 0;
      case Kind::text: return x.text.compare(y.text, Qt::CaseSensitive) < 0 ? -1 : (x.text == y.text ? 0 : 1);
      case Kind::none: return 0;
    }
    return 0;
  };
  // Multiplying by the sign, instead of reversing the finished list, keeps equal entries in their
  // stored order in both directions.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sign * compare(a, b) < 0; });
  return order;
}

// Toggling the same key goes from ascending to descending to unsorted. A different key starts at
// ascending whatever the old direction was.
std::optional<state::SortState> toggledSort(const std::optional<state::SortState>& current, const std::string& key) {
  if (!current || current->columnId != key) return state::SortState{key, true};
  if (current->ascending) return state::SortState{key, false};
  return std::nullopt;
}

// The dragged column is taken out first and then put directly before the target. From A, B, C, D,
// dragging A to C gives B, A, C, D and dragging D to B gives A, D, B, C. An unknown id, or a
// column dropped on itself, yields nothing, since the target is then not among the rest.
std::optional<std::vector<std::string>> reorderedColumnIds(const std::vector<db::TemplateColumn>& columns,
                                                           const std::string& draggedId,
                                                           const std::string& targetId) {
  std::vector<std::string> ids;
  std::optional<std::string> dragged;
  for (const auto& c : columns) {
    if (c.id == draggedId && !dragged) dragged = c.id;
    else ids.push_back(c.id);
  }
  if (!dragged) return std::nullopt;
  auto at = std::find(ids.begin(), ids.end(), targetId);
  if (at == ids.end()) return std::nullopt;
  ids.insert(at, *dragged);
  return ids;
}

// Commas are dropped as digit grouping, so 1,250.5 is stored as the number 1250.5. Text that does
// not parse gives no value, which _commitCell would store as null.
std::optional<Json> numberCommitValue(const std::string& editorText) {
  std::string text;
  for (char ch : editorText)
    if (ch != ',') text.push_back(ch);
  if (auto n = parseDouble(text)) return Json(*n);
  return std::nullopt;
}

std::optional<Json> textCommitValue(const std::string& editorText) {
  if (editorText.empty()) return std::nullopt;
  return Json(editorText);
}

// Accepts a real boolean or exactly the text true or false. Anything else is unanswered, which is
// kept apart from false.
std::optional<bool> booleanChoiceOf(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return std::nullopt;
}

// A single value that is not an array is read as a selection of one, so an answer stored as plain
// text still shows as selected.
std::vector<std::string> multiselectSelectionOf(const Json& value) {
  std::vector<std::string> out;
  if (value.is_null()) return out;
  if (value.is_array()) {
    for (const Json& item : value) out.push_back(researchAnswerText(item));
    return out;
  }
  out.push_back(researchAnswerText(value));
  return out;
}

std::optional<std::string> valueText(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return researchAnswerText(value);
}

// Picks the first palette colour not yet used, compared as exact text, so a colour written in
// lower case does not count as used. Once all 20 are taken it goes by the number of colours so
// far: with 20 stored it starts again at the first.
std::string nextAvailableColor(const Json& colorsSoFar) {
  std::set<std::string> used;
  for (const auto& c : colorsSoFar)
    if (c.is_string()) used.insert(c.get<std::string>());
  const auto& palette = researchOptionPalette();
  for (const auto& c : palette)
    if (!used.count(c)) return c;
  return palette[colorsSoFar.size() % palette.size()];
}

// Row texts are matched to the original options by position, and rows beyond those are new
// options. With originals Win, Loss and rows Won, blank, Draw, the options become Won and Draw,
// and the only rename is Win to Won. The blanked Loss is dropped without a rename.
OptionSave computeOptionSave(const std::vector<std::string>& originalOptions, const std::vector<std::string>& rowTexts,
                             const std::map<std::string, std::string>& colors) {
  OptionSave save;
  std::vector<std::string> trimmed;
  // Blank rows stay in this list, because removing them would shift later rows onto the wrong
  // original option.
  for (const auto& t : rowTexts) trimmed.push_back(QString::fromStdString(t).trimmed().toStdString());
  for (const auto& t : trimmed)
    if (!t.empty()) save.options.push_back(t);
  for (const auto& option : save.options) {
    // A repeated option keeps the colour of its first occurrence.
    if (save.colors.contains(option)) continue;
    auto picked = colors.find(option);
    // Automatic colours depend on those already assigned in this loop, so the order of the options
    // decides who gets which.
    save.colors[option] = picked != colors.end() ? picked->second : nextAvailableColor(save.colors);
  }
  // Taken from the original options alone, so that "A", "B" becoming "B", "C" does not
  // carry the first rename's output into the second.
  for (size_t j = 0; j < originalOptions.size() && j < trimmed.size(); ++j)
    if (!trimmed[j].empty() && trimmed[j] != originalOptions[j]) save.renames.emplace(originalOptions[j], trimmed[j]);
  return save;
}

}  // namespace vp::research
