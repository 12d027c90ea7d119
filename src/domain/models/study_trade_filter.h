#pragma once
// The JSON object a research study keeps in its `trade_filter` column: the filter its trade
// rows were chosen by, the prerequisites of a checklist study and the view keys of the
// study pages, side by side. Writers of one key read the whole object and write it back
// whole, so no writer drops another's keys. Also the answer keys of checklist entries.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/json.h"

namespace vp {

// One optional filter of a trade study: its key in the object and its menu label.
struct StudyOptionalFilter {
  const char* key;
  const char* label;
};
// The nine, in menu order.
const std::vector<StudyOptionalFilter>& studyOptionalFilters();
// Empty text for the free-text and setup filters, "All" for the choice filters.
std::string studyFilterDefaultValue(std::string_view key);

// What the create-study wizard gathers for a trade study.
struct StudyFilterSettings {
  std::string period = "All time";
  int64_t sessionCount = 10;
  int64_t tradeCount = 50;
  std::string ticker;                   // as stored: trimmed, upper case
  std::optional<std::string> sheetId;   // none: every table
  std::vector<std::string> activeFilters;  // keys in the order they were added
  std::map<std::string, std::string> values;  // a key without a value has its default

  std::string value(std::string_view key) const;
  bool isActive(std::string_view key) const;
};

// The statistics row's codes of the wizard's labels; none for a label without a code
// ("All").
std::optional<std::string> scenarioResultCode(std::string_view label);
std::optional<std::string> tradeResultCode(std::string_view label);

// The trade study's object, keys in their fixed order, each only under its condition.
Json buildTradesFilter(const StudyFilterSettings& settings);
// The checklist study's object: the prerequisites alone.
Json buildPrerequisitesFilter(const std::vector<std::string>& prerequisites);
// The text a new study stores for its source: none for "charts" (and unknown sources).
std::optional<std::string> newStudyTradeFilterText(std::string_view source, const StudyFilterSettings& settings,
                                                   const std::vector<std::string>& prerequisites);

// The stored text as an object: none, text that is not JSON and JSON that is not an
// object all read as an empty object.
Json readStudyTradeFilter(const std::optional<std::string>& text);
// The compact stored form of an object.
std::string studyTradeFilterText(const Json& filter);

// Readers; a missing or mistyped key reads as empty, and items that are not text are
// passed over.
std::vector<std::string> studyPrerequisites(const Json& filter);
std::vector<std::string> hiddenMetaKeys(const Json& filter);
std::map<std::string, std::string> metaLabels(const Json& filter);

// The stored text with `key` hidden (appended once) or shown (removed); "_hiddenMeta"
// goes when nothing is hidden.
std::string withHiddenMeta(const std::optional<std::string>& text, const std::string& key, bool hidden);
// The stored text with the label of a meta column set, or removed when the label is
// blank; "_metaLabels" goes when no label is left.
std::string withMetaLabel(const std::optional<std::string>& text, const std::string& key, const std::string& label);

// The key of a checklist answer: the question column's id, ":" and the prerequisite's
// zero-based index.
std::string prerequisiteAnswerKey(std::string_view columnId, size_t index);

}  // namespace vp
