/*
 * Turns template columns into the grouped payload the picker shows, and a chosen column into a
 * WizardPick. loadWizardPayload does the database reads and passes the rows to buildWizardPayload,
 * which works on its arguments alone. The remaining functions derive display texts, the search
 * match and the picks from single columns or keys. JSON options and colours pass through two
 * shared helpers, so system and custom columns end up in the same form.
 */
#include "presentation/screens/research/wizard_column_picker_model.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "data/database/app_database.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/json.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

// The fallback category. It is absent from the known list, so it sorts among the unknown keys and
// prettyWizardCategory handles it separately.
constexpr const char* kOther = "other";

// Display order of the known categories; every other key comes after them.
const std::vector<std::pair<std::string, std::string>>& knownCategories() {
  // The position in this list is the display rank and the second text is the heading, so moving an
  // entry reorders the dialog.
  static const std::vector<std::pair<std::string, std::string>> list = {
      {"core", "Core"},        {"prices", "Prices"},     {"tags", "Tags"},
      {"psychology", "Psychology"}, {"plan", "Plan"},    {"context", "Market Context"},
      {"analysis", "Analysis"}, {"risk", "Risk Management"}, {"execution", "Execution"},
      {"account", "Account"},  {"review", "Review"},     {"computed", "Computed"},
      {"meta", "Meta"}};
  return list;
}

// Ranks run from 0 for "core" to 12 for "meta". Every other key, "other" included, gets 13, so the
// unknown keys tie and a stable sort leaves their order alone.
size_t categoryRank(const std::string& key) {
  const auto& known = knownCategories();
  for (size_t i = 0; i < known.size(); ++i)
    if (known[i].first == key) return i;
  return known.size();
}

// The caller must have checked that the value is an array. Strings are taken directly because
// dump() would put quotes around them; dump() is the last resort for items jsonText gives no text
// for.
std::vector<std::string> jsonTexts(const Json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.is_string() ? item.get<std::string>() : jsonText(item).value_or(item.dump()));
  return out;
}

// Same conversion as jsonTexts, for the values of an object. The result is ordered by key, as
// std::map is.
std::map<std::string, std::string> jsonTextMap(const Json& object) {
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : object.items())
    out[key] = value.is_string() ? value.get<std::string>() : jsonText(value).value_or(value.dump());
  return out;
}

}  // namespace

std::vector<std::string> WizardPayload::categories() const {
  std::vector<std::string> keys;
  for (const auto& [key, columns] : columnsByCategory) keys.push_back(key);
  return keys;
}

WizardPayload buildWizardPayload(const std::vector<db::TemplateColumn>& columns,
                                 const std::vector<db::FieldRegistryData>& registry,
                                 const std::set<std::string>& excludedSemanticTypes,
                                 const std::set<std::string>& excludedLabels) {
  std::unordered_map<std::string, std::string> categoryOf;
  // emplace keeps the first entry, so if two registry fields share a semantic type the earlier one
  // decides the category.
  for (const auto& field : registry) categoryOf.emplace(field.semanticType, field.category);
  WizardPayload payload;
  for (const auto& column : columns) {
    if (column.dataType == "computed" || column.dataType == "file") continue;
    // Stays "other" when the column has no semantic type, when the registry does not know the
    // type, or when the registry's category is empty.
    std::string category = kOther;
    if (column.semanticType) {
      // A column with a semantic type is tested by that type only; excludedLabels applies just to
      // columns without one. Those labels must already be lower case, since only the column's name
      // is lowered here.
      if (excludedSemanticTypes.count(*column.semanticType)) continue;
      auto found = categoryOf.find(*column.semanticType);
      if (found != categoryOf.end() && !found->second.empty()) category = found->second;
    } else if (excludedLabels.count(toLowerUtf8(column.displayName))) {
      continue;
    }
    // A vector with a linear search keeps the categories in the order they first appear, which a
    // map would lose before the sort.
    auto slot = std::find_if(payload.columnsByCategory.begin(), payload.columnsByCategory.end(),
                             [&](const auto& entry) { return entry.first == category; });
    if (slot == payload.columnsByCategory.end()) {
      payload.columnsByCategory.emplace_back(category, std::vector<db::TemplateColumn>{});
      // emplace_back can reallocate and invalidates the old end iterator, so the slot is fetched
      // again.
      slot = std::prev(payload.columnsByCategory.end());
    }
    slot->second.push_back(column);
  }
  // Unknown keys keep the order the columns first brought them in.
  std::stable_sort(payload.columnsByCategory.begin(), payload.columnsByCategory.end(),
                   [](const auto& a, const auto& b) { return categoryRank(a.first) < categoryRank(b.first); });
  // Runs after the sort, so these are the first two as displayed. Columns arriving as "risk",
  // "core", "prices" sort to "core", "prices", "risk", and the first two of these start open. With
  // fewer categories the set is smaller.
  for (size_t i = 0; i < payload.columnsByCategory.size() && i < 2; ++i)
    payload.firstOpen.insert(payload.columnsByCategory[i].first);
  return payload;
}

WizardPayload loadWizardPayload(db::AppDatabase& db, const std::string& userId,
                                const std::set<std::string>& excludedSemanticTypes,
                                const std::set<std::string>& excludedLabels) {
  const auto tpl = db.templateDao().getDefaultTemplate(userId);
  // No default template is a normal case and gives an empty payload, which the dialog can tell
  // from a failed load.
  if (!tpl) return {};
  return buildWizardPayload(db.templateDao().getColumnsForTemplate(tpl->id), db.fieldRegistryDao().getAllFields(),
                            excludedSemanticTypes, excludedLabels);
}

std::string prettyWizardCategory(const std::string& key) {
  if (key == kOther) return "Other";
  for (const auto& [k, name] : knownCategories())
    if (k == key) return name;
  // A key without a known heading is shown as it is stored.
  return key;
}

std::string wizardDataTypeLabel(const std::string& dataType) {
  static const std::map<std::string, std::string> labels = {
      {"number", "Number"},     {"text", "Text"},          {"date", "Date"},
      {"datetime", "Date & time"}, {"time", "Time"},       {"duration", "Duration"},
      {"dropdown", "Dropdown"}, {"multiselect", "Multi-select"}, {"boolean", "Yes / no"}};
  // Listed types get their fixed label; others fall through to plain capitalisation, so "rating"
  // becomes "Rating".
  if (auto found = labels.find(dataType); found != labels.end()) return found->second;
  // Returns before label[0] is read as a character to convert.
  if (dataType.empty()) return dataType;
  std::string label = dataType;
  // The first character only: an ASCII letter, as every data type begins.
  if (label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

std::optional<std::string> wizardOptionsPreview(const db::TemplateColumn& column) {
  if (!column.dropdownOptions || !column.dropdownOptions->is_array() || column.dropdownOptions->empty())
    return std::nullopt;
  const auto options = jsonTexts(*column.dropdownOptions);
  std::string out;
  // The separator goes before each option but the first. Four options A, B, C, D give "A, B, C",
  // and the size check below then adds the ellipsis.
  for (size_t i = 0; i < options.size() && i < 3; ++i) out += (i ? ", " : "") + options[i];
  if (options.size() > 3) out += "\u2026";
  return out;
}

bool wizardColumnMatches(const db::TemplateColumn& column, const std::string& search) {
  const std::string needle = toLowerUtf8(trimUtf8(search));
  // A blank search matches every column, so clearing the field brings the full list back.
  if (needle.empty()) return true;
  if (toLowerUtf8(column.displayName).find(needle) != std::string::npos) return true;
  // The raw semantic type is searched, so a column can match although the typed text is nowhere in
  // its visible name.
  return column.semanticType && toLowerUtf8(*column.semanticType).find(needle) != std::string::npos;
}

WizardPick wizardPickOf(const db::TemplateColumn& column) {
  // Positional initialisation: the values must follow the member order of WizardPick.
  WizardPick pick{column.displayName, column.dataType, column.semanticType, std::nullopt, std::nullopt};
  // A stored empty array gives an empty list of options, whereas a missing or non-array value
  // leaves them unset.
  if (column.dropdownOptions && column.dropdownOptions->is_array()) pick.options = jsonTexts(*column.dropdownOptions);
  if (column.dropdownOptionColors && column.dropdownOptionColors->is_object())
    pick.optionColors = jsonTextMap(*column.dropdownOptionColors);
  return pick;
}

WizardPick wizardPickOf(const db::UserCustomColumn& column) {
  WizardPick pick{column.displayName, column.dataType, column.semanticType, std::nullopt, std::nullopt};
  // Here options and colours are stored as JSON text, unlike in a template column, and have to be
  // parsed first. Each is handled alone, so unreadable colours do not cost the pick its options.
  if (column.dropdownOptions)
    if (auto options = parseJson(*column.dropdownOptions); options && options->is_array()) pick.options = jsonTexts(*options);
  if (column.dropdownOptionColors)
    if (auto colors = parseJson(*column.dropdownOptionColors); colors && colors->is_object())
      pick.optionColors = jsonTextMap(*colors);
  return pick;
}

}  // namespace vp
