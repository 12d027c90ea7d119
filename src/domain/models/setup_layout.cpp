/*
 * Converts between a setup's stored JSON columns and the lists and maps the editor works with, and
 * supplies default titles for built-in keys. Lists are read through setupObjectsOf and override
 * maps through setupDecodeStringMap; both turn unusable text into an empty result, so a caller
 * cannot tell a damaged column from an absent one. Override writers leave out what the readers can
 * fill in again. No state is kept between calls: the sort order travels inside the stored elements
 * and is replaced by the position on writing.
 */
#include "domain/models/setup_layout.h"

#include <algorithm>
#include <cstdint>

#include "domain/utils/unicode.h"

namespace vp {

namespace {

struct SetupDefaultTitle {
  std::string_view key;
  std::string_view title;
};

// An override equal to a title here is not stored, so rewording a title also changes what setups
// without a stored override show. The row order is the order in which overrides are written.
constexpr SetupDefaultTitle kSetupSectionTitles[] = {{"description", "Overview"},
                                                     {"marketContext", "Market Context"},
                                                     {"entryRules", "Entry Rules"},
                                                     {"exitRules", "Exit / Management"}};
constexpr SetupDefaultTitle kSetupCategoryLabels[] = {{"good_entry", "Good Entry Examples"},
                                                      {"bad_entry", "Bad Entry Examples"},
                                                      {"good_formation", "Good Formations"},
                                                      {"bad_formation", "Bad Formations"},
                                                      {"general", "General / Reference"}};

// Returns the address of the title inside the table, which has static storage, so the pointer
// stays good after the call; null tells the caller that the key is not built in.
template <size_t N>
const std::string_view* setupDefaultFor(const SetupDefaultTitle (&table)[N], std::string_view key) {
  for (const auto& row : table)
    if (row.key == key) return &row.title;
  return nullptr;
}

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t setupLeadLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Parses the text and keeps the array's objects in stored order, passing over other elements
// without failing: [1, {"a":2}] gives one object.
std::vector<Json> setupObjectsOf(const std::optional<std::string>& text) {
  std::vector<Json> out;
  if (!text || text->empty()) return out;
  auto parsed = parseJson(*text);
  if (!parsed || !parsed->is_array()) return out;
  for (auto& element : *parsed)
    if (element.is_object()) out.push_back(std::move(element));
  return out;
}

// The order an element sorts by: 0 for missing or null, none for anything but an integer.
std::optional<int64_t> setupSortKey(const Json& element) {
  auto it = element.find("sortOrder");
  if (it == element.end() || it->is_null()) return int64_t{0};
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    const auto u = it->get<uint64_t>();
    if (u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(u);
  }
  return std::nullopt;
}

// A title that is missing, not text or blank after trimming gives way to the fallback, so callers
// do not receive an empty title.
std::string setupTitleOr(const Json& element, std::string_view fallback) {
  auto it = element.find("title");
  if (it != element.end() && it->is_string()) {
    std::string title = trimUtf8(it->get<std::string>());
    if (!title.empty()) return title;
  }
  return std::string(fallback);
}

// Walks the table, not the map, so keys outside the built-in set are dropped and the map's order
// has no influence. With "description" as " Overview " and "entryRules" as "Entries", the first
// trims to its default and is skipped, leaving {"entryRules":"Entries"}.
template <size_t N>
std::optional<std::string> setupEncodeOverrides(const SetupDefaultTitle (&table)[N], const SetupStringMap& titles) {
  Json object = Json::object();
  for (const auto& row : table) {
    const std::string* given = setupStringMapValue(titles, row.key);
    if (!given) continue;
    std::string title = trimUtf8(*given);
    if (title.empty() || title == row.title) continue;
    object[std::string(row.key)] = std::move(title);
  }
  if (object.empty()) return std::nullopt;
  return toCompactJson(object);
}

}  // namespace

std::string setupDefaultSectionTitle(std::string_view key) {
  if (const auto* title = setupDefaultFor(kSetupSectionTitles, key)) return std::string(*title);
  if (key.empty()) return {};
  // Limits the first character to the bytes present, for a key cut off inside a multi-byte
  // character. For "notes" the length is 1 and the result is "Notes".
  const size_t first = std::min(setupLeadLength(static_cast<unsigned char>(key.front())), key.size());
  return toUpperUtf8(key.substr(0, first)) + std::string(key.substr(first));
}

std::string setupDefaultCategoryLabel(std::string_view key) {
  if (const auto* label = setupDefaultFor(kSetupCategoryLabels, key)) return std::string(*label);
  return std::string(key);
}

// The pointer leads into the caller's map and is good only as long as that map is unchanged. The
// first match wins.
const std::string* setupStringMapValue(const SetupStringMap& map, std::string_view key) {
  for (const auto& [k, v] : map)
    if (k == key) return &v;
  return nullptr;
}

SetupStringMap setupDecodeStringMap(const std::optional<std::string>& text) {
  SetupStringMap out;
  if (!text || text->empty()) return out;
  auto parsed = parseJson(*text);
  if (!parsed || !parsed->is_object()) return out;
  for (const auto& [key, value] : parsed->items()) {
    std::string shown;
    if (value.is_null()) {
      shown.clear();
    } else if (auto scalar = jsonText(value)) {
      shown = std::move(*scalar);
    } else {
      shown = toCompactJson(value);
    }
    out.emplace_back(key, std::move(shown));
  }
  return out;
}

std::string setupResolveSectionTitle(const std::optional<std::string>& overridesJson, std::string_view key) {
  // The map is held in a local because the pointer found below leads into it; the title is trimmed
  // into a new string before the map goes.
  const SetupStringMap map = setupDecodeStringMap(overridesJson);
  if (const std::string* given = setupStringMapValue(map, key)) {
    std::string title = trimUtf8(*given);
    if (!title.empty()) return title;
  }
  return setupDefaultSectionTitle(key);
}

std::vector<Json> setupReadSortedList(const std::optional<std::string>& text) {
  std::vector<Json> list = setupObjectsOf(text);
  // Sorts pairs of order and index instead of the JSON values. Orders 2, missing and 1 become
  // (2,0), (0,1) and (1,2), so the elements come out as 1, 2, 0.
  std::vector<std::pair<int64_t, size_t>> order;
  order.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    auto key = setupSortKey(list[i]);
    if (!key) return {};
    order.emplace_back(*key, i);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json> out;
  out.reserve(list.size());
  for (const auto& [key, index] : order) out.push_back(std::move(list[index]));
  return out;
}

// Unlike setupReadSortedList this ignores "sortOrder", so one unusable order does not empty the
// list a writer is about to store again.
std::vector<Json> setupDecodeJsonList(const std::optional<std::string>& text) { return setupObjectsOf(text); }

std::optional<std::string> setupEncodeJsonList(const std::vector<Json>& list) {
  if (list.empty()) return std::nullopt;
  Json array = Json::array();
  for (const auto& element : list) array.push_back(element);
  return toCompactJson(array);
}

std::vector<SetupCustomSection> setupReadCustomSections(const std::optional<std::string>& text) {
  std::vector<SetupCustomSection> out;
  for (const Json& element : setupReadSortedList(text)) {
    SetupCustomSection section;
    section.id = jsonText(jsonMember(element, "id")).value_or("");
    section.title = setupTitleOr(element, kSetupNewSectionTitle);
    const Json& body = jsonMember(element, "body");
    if (body.is_string()) section.body = body.get<std::string>();
    out.push_back(std::move(section));
  }
  return out;
}

std::vector<SetupCustomBlock> setupReadCustomBlocks(const std::optional<std::string>& text) {
  std::vector<SetupCustomBlock> out;
  for (const Json& element : setupReadSortedList(text)) {
    const Json& key = jsonMember(element, "key");
    if (!key.is_string()) continue;
    out.push_back({key.get<std::string>(), setupTitleOr(element, kSetupNewBlockTitle)});
  }
  return out;
}

std::optional<std::string> setupEncodeCustomSections(const std::vector<SetupCustomSection>& sections) {
  if (sections.empty()) return std::nullopt;
  Json array = Json::array();
  for (size_t i = 0; i < sections.size(); ++i) {
    const auto& s = sections[i];
    Json element = Json::object();
    element["id"] = s.id;
    std::string title = trimUtf8(s.title);
    element["title"] = title.empty() ? std::string(kSetupNewSectionTitle) : std::move(title);
    // Blankness is tested on a trimmed copy, but the body is stored as typed, with its outer
    // spaces and line breaks.
    if (s.body && !trimUtf8(*s.body).empty())
      element["body"] = *s.body;
    else
      element["body"] = nullptr;
    // The position replaces whatever order was stored, so moving a section within the vector is
    // enough to reorder it, and gaps left by removed ones close.
    element["sortOrder"] = static_cast<int64_t>(i);
    array.push_back(std::move(element));
  }
  return toCompactJson(array);
}

std::optional<std::string> setupEncodeCustomBlocks(const std::vector<SetupCustomBlock>& blocks) {
  if (blocks.empty()) return std::nullopt;
  Json array = Json::array();
  for (size_t i = 0; i < blocks.size(); ++i) {
    Json element = Json::object();
    element["key"] = blocks[i].key;
    std::string title = trimUtf8(blocks[i].title);
    element["title"] = title.empty() ? std::string(kSetupNewBlockTitle) : std::move(title);
    element["sortOrder"] = static_cast<int64_t>(i);
    array.push_back(std::move(element));
  }
  return toCompactJson(array);
}

std::optional<std::string> setupEncodeSectionTitleOverrides(const SetupStringMap& titles) {
  return setupEncodeOverrides(kSetupSectionTitles, titles);
}

std::optional<std::string> setupEncodeCategoryTitleOverrides(const SetupStringMap& labels) {
  return setupEncodeOverrides(kSetupCategoryLabels, labels);
}

std::optional<std::string> setupNextCustomBlockKey(const std::vector<SetupCustomBlock>& blocks) {
  // Tries the numbers from 1 upward, so a freed key is given out again: with custom_1 and custom_3
  // in use the result is custom_2. Blocks whose key has another form take up no number.
  for (int n = 1; n <= static_cast<int>(kSetupMaxCustomBlocks); ++n) {
    const std::string key = "custom_" + std::to_string(n);
    const bool used = std::any_of(blocks.begin(), blocks.end(), [&](const auto& b) { return b.key == key; });
    if (!used) return key;
  }
  return std::nullopt;
}

}  // namespace vp
