/*
 * Builds, reads and edits the JSON object that a study stores as its filter text. A new study's
 * text is made from the wizard's settings or from a list of prerequisites, depending on the
 * source. Later edits to hidden columns and labels parse the stored text, change one key and
 * serialise the whole object again, so the other keys survive. Text that does not hold an object
 * is read as an empty one, and an edit then starts from there.
 */
#include "domain/models/study_trade_filter.h"

#include <algorithm>

#include "domain/utils/unicode.h"

namespace vp {

namespace {

constexpr const char* kHiddenMeta = "_hiddenMeta";
constexpr const char* kMetaLabels = "_metaLabels";
constexpr const char* kPrerequisites = "prerequisites";
// Doubles as the default of the choice filters and as the value that keeps them out of the written
// object.
constexpr const char* kAll = "All";

struct CodedLabel {
  std::string_view label;
  std::string_view code;
};

constexpr CodedLabel kScenarioCodes[] = {{"Win", "win"}, {"Loss", "loss"}, {"BE", "BE"}};
constexpr CodedLabel kTradeResultCodes[] = {{"Take Profit", "take"},   {"Stop Loss", "stop"},
                                            {"Manual Profit", "manual_tp"}, {"Manual Loss", "manual_sl"},
                                            {"Trailed", "trailed"},    {"Breakeven", "breakeven"}};

// Matches the label exactly, letter case included; a label outside the table gives none and leaves
// the decision to the caller.
template <size_t N>
std::optional<std::string> codeOf(const CodedLabel (&table)[N], std::string_view label) {
  for (const auto& c : table)
    if (c.label == label) return std::string(c.code);
  return std::nullopt;
}

// These keys must match the ones buildTradesFilter writes through its text helper: a free-text
// filter counts as unset when empty, a choice when it is "All".
bool isFreeText(std::string_view key) {
  return key == "setup" || key == "session" || key == "style" || key == "stopType";
}

std::vector<std::string> textItems(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& item : list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace

const std::vector<StudyOptionalFilter>& studyOptionalFilters() {
  static const std::vector<StudyOptionalFilter> filters = {
      {"setup", "Setup"},          {"direction", "Direction"},          {"result", "Result"},
      {"session", "Session"},      {"style", "Style"},                  {"stopType", "Stop Type"},
      {"scenarioResult", "Scenario"}, {"tradeResult", "Trade Result"}, {"oneToOne", "1:1"}};
  return filters;
}

std::string studyFilterDefaultValue(std::string_view key) { return isFreeText(key) ? std::string() : kAll; }

std::string StudyFilterSettings::value(std::string_view key) const {
  // An entry that is found is returned even when its filter is inactive or its text is empty; the
  // default stands in only for a key with no entry.
  auto found = values.find(std::string(key));
  return found == values.end() ? studyFilterDefaultValue(key) : found->second;
}

bool StudyFilterSettings::isActive(std::string_view key) const {
  return std::find(activeFilters.begin(), activeFilters.end(), key) != activeFilters.end();
}

std::optional<std::string> scenarioResultCode(std::string_view label) { return codeOf(kScenarioCodes, label); }
std::optional<std::string> tradeResultCode(std::string_view label) { return codeOf(kTradeResultCodes, label); }

Json buildTradesFilter(const StudyFilterSettings& s) {
  Json f = Json::object();
  f["period"] = s.period;
  // A count is written only for the period that uses it and is raised to at least 1, so 0 or -3 is
  // stored as 1.
  if (s.period == "Last N sessions") f["sessionCount"] = std::max<int64_t>(1, s.sessionCount);
  if (s.period == "Last N trades") f["tradeCount"] = std::max<int64_t>(1, s.tradeCount);
  if (!s.ticker.empty()) f["ticker"] = s.ticker;
  // Each optional filter only while active and set: an inactive one keeps its value in
  // the wizard but is never written.
  auto text = [&](const char* key) {
    if (!s.isActive(key)) return;
    std::string v = s.value(key);
    if (!v.empty()) f[key] = std::move(v);
  };
  // Writes the code when the label has one and the label itself otherwise, so "Take Profit" is
  // stored as "take" while a direction, which has no code table, goes in unchanged.
  auto choice = [&](const char* key, std::optional<std::string> (*code)(std::string_view)) {
    if (!s.isActive(key)) return;
    const std::string v = s.value(key);
    if (v == kAll) return;
    f[key] = code ? code(v).value_or(v) : v;
  };
  text("setup");
  choice("direction", nullptr);
  choice("result", nullptr);
  text("session");
  text("style");
  text("stopType");
  choice("scenarioResult", scenarioResultCode);
  choice("tradeResult", tradeResultCode);
  choice("oneToOne", nullptr);
  if (s.sheetId) f["sheetId"] = *s.sheetId;
  return f;
}

Json buildPrerequisitesFilter(const std::vector<std::string>& prerequisites) {
  Json f = Json::object();
  f[kPrerequisites] = prerequisites;
  return f;
}

std::optional<std::string> newStudyTradeFilterText(std::string_view source, const StudyFilterSettings& settings,
                                                   const std::vector<std::string>& prerequisites) {
  // "trades" uses only the settings and "prerequisites" only the list; the other argument is
  // ignored.
  if (source == "trades") return studyTradeFilterText(buildTradesFilter(settings));
  if (source == "prerequisites") return studyTradeFilterText(buildPrerequisitesFilter(prerequisites));
  return std::nullopt;
}

Json readStudyTradeFilter(const std::optional<std::string>& text) {
  if (!text) return Json::object();
  return parseJsonObject(*text);
}

std::string studyTradeFilterText(const Json& filter) { return toCompactJson(filter); }

std::vector<std::string> studyPrerequisites(const Json& filter) { return textItems(jsonMember(filter, kPrerequisites)); }

std::vector<std::string> hiddenMetaKeys(const Json& filter) { return textItems(jsonMember(filter, kHiddenMeta)); }

std::map<std::string, std::string> metaLabels(const Json& filter) {
  std::map<std::string, std::string> out;
  const Json& labels = jsonMember(filter, kMetaLabels);
  if (!labels.is_object()) return out;
  for (const auto& [key, value] : labels.items())
    if (value.is_string()) out.emplace(key, value.get<std::string>());
  return out;
}

std::string withHiddenMeta(const std::optional<std::string>& text, const std::string& key, bool hidden) {
  Json filter = readStudyTradeFilter(text);
  // Each key once, in the order it was first hidden; an already hidden key keeps its place.
  std::vector<std::string> keys;
  for (auto& k : hiddenMetaKeys(filter))
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(std::move(k));
  const auto at = std::find(keys.begin(), keys.end(), key);
  // Erasing invalidates `at`. The next test checks `hidden` first, so it does not look at the
  // iterator after an erase.
  if (!hidden && at != keys.end()) keys.erase(at);
  if (hidden && at == keys.end()) keys.push_back(key);
  if (keys.empty()) filter.erase(kHiddenMeta);
  else filter[kHiddenMeta] = keys;
  return studyTradeFilterText(filter);
}

std::string withMetaLabel(const std::optional<std::string>& text, const std::string& key, const std::string& label) {
  Json filter = readStudyTradeFilter(text);
  // Works on a copy of the labels. A missing or mistyped value counts as an empty object, and the
  // copy is put back below only if a label is left in it.
  Json labels = jsonMember(filter, kMetaLabels).is_object() ? filter[kMetaLabels] : Json::object();
  if (isBlankUtf8(label)) labels.erase(key);
  else labels[key] = label;
  if (labels.empty()) filter.erase(kMetaLabels);
  else filter[kMetaLabels] = std::move(labels);
  return studyTradeFilterText(filter);
}

// For column "c7" and the first prerequisite the key is "c7:0". It holds the position and not the
// text, so the order of a study's prerequisites must stay fixed once answers exist.
std::string prerequisiteAnswerKey(std::string_view columnId, size_t index) {
  return std::string(columnId) + ":" + std::to_string(index);
}

}  // namespace vp
