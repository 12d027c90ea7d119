/*
 * Prepares the field browser's contents with pure functions over registry rows. Grouping sorts the
 * fields into ranked categories; browserCategories then filters each group, drops the empty ones
 * and adds title, flags and open state. The set of expanded categories belongs to the caller: it
 * can start from defaultExpandedCategories, is passed in for display and is replaced by the result
 * of toggledCategories. Fixed order lists supply the ranks, and the remaining functions produce
 * badges and labels.
 */
#include "services/columns/field_browser.h"

#include <algorithm>
#include <map>

#include "domain/utils/unicode.h"

namespace vp {

namespace {

// Must stay above the last index of both order lists, or unknown values would sort among the known
// ones.
constexpr int kUnranked = 999;

const std::vector<std::string>& coreOrder() {
  static const std::vector<std::string> order = {"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER",          "DIRECTION",
                                                 "NET_RISK_RESULT", "SESSION",      "SCENARIO_RESULT", "TRADE_RESULT",
                                                 "ONE_TO_ONE",      "SETUP",        "TRIGGERS"};
  return order;
}

// The position in the list is the rank: "TICKER" is 2 in the core order. Unlisted values share one
// rank, so callers need a stable sort to keep their incoming order.
int rankIn(const std::vector<std::string>& order, const std::string& value) {
  auto it = std::find(order.begin(), order.end(), value);
  return it == order.end() ? kUnranked : static_cast<int>(it - order.begin());
}

// The needle must be lower-cased by the caller; just the haystack is folded here, so an upper-case
// letter in the needle would find nothing.
bool contains(const std::string& haystack, const std::string& lowerNeedle) {
  return toLowerUtf8(haystack).find(lowerNeedle) != std::string::npos;
}

}  // namespace

std::string fieldFilterKey(FieldFilter filter) {
  switch (filter) {
    case FieldFilter::required: return "required";
    case FieldFilter::recommended: return "recommended";
    // Leaves the switch for the return below, which also gives the function a result for a value
    // outside the enum.
    case FieldFilter::all: break;
  }
  return "all";
}

const std::vector<std::string>& fieldCategoryOrder() {
  static const std::vector<std::string> order = {"core",     "prices", "tags",      "psychology", "plan",
                                                 "context",  "analysis", "risk",    "execution",  "account",
                                                 "review",   "computed", "meta"};
  return order;
}

std::string fieldCategoryTitle(const std::string& key) {
  static const std::map<std::string, std::string> titles = {
      {"core", "Core"},         {"prices", "Prices"},       {"tags", "Tags"},
      {"psychology", "Psychology"}, {"plan", "Plan"},       {"context", "Market Context"},
      {"analysis", "Analysis"}, {"risk", "Risk Management"}, {"execution", "Execution"},
      {"account", "Account"},   {"review", "Review"},       {"computed", "Computed"},
      {"meta", "Meta"}};
  auto it = titles.find(key);
  return it == titles.end() ? key : it->second;
}

std::vector<FieldCategory> groupFieldsByCategory(const std::vector<db::FieldRegistryData>& fields) {
  std::vector<FieldCategory> groups;
  for (const auto& field : fields) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.key == field.category; });
    if (it == groups.end()) {
      groups.push_back({field.category, {}});
      // push_back may reallocate and invalidate the iterator, so it is taken again from the end.
      it = groups.end() - 1;
    }
    it->fields.push_back(field);
  }
  for (auto& g : groups) {
    // Other categories keep their fields in the order the rows came in.
    if (g.key != "core") continue;
    std::stable_sort(g.fields.begin(), g.fields.end(), [](const auto& a, const auto& b) {
      return rankIn(coreOrder(), a.semanticType) < rankIn(coreOrder(), b.semanticType);
    });
  }
  // Groups first seen as "foo", "risk", "core" rank 999, 7 and 0, and so come out as core, risk,
  // foo. Stability keeps several unknown keys in order of appearance.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return rankIn(fieldCategoryOrder(), a.key) < rankIn(fieldCategoryOrder(), b.key);
  });
  return groups;
}

std::set<std::string> defaultExpandedCategories(const std::vector<FieldCategory>& categories) {
  std::set<std::string> open;
  for (const auto& g : categories) {
    if (std::any_of(g.fields.begin(), g.fields.end(),
                    [](const auto& f) { return f.isRecommended || f.isRequiredForStats; }))
      open.insert(g.key);
  }
  // Keeps the browser from starting fully closed. After groupFieldsByCategory the front entry is
  // the best-ranked category. An empty list gives an empty set.
  if (open.empty() && !categories.empty()) open.insert(categories.front().key);
  return open;
}

std::vector<db::FieldRegistryData> filterFields(const std::vector<db::FieldRegistryData>& fields, FieldFilter filter,
                                                const std::string& search) {
  const std::string needle = toLowerUtf8(search);
  std::vector<db::FieldRegistryData> kept;
  for (const auto& f : fields) {
    if (filter == FieldFilter::required && !f.isRequiredForStats) continue;
    if (filter == FieldFilter::recommended && !f.isRecommended) continue;
    // The needle has to lie within one of the three texts; it cannot span two. The category is
    // matched by key, not title, so "market" does not match the key "context". An empty search
    // skips the test.
    if (!needle.empty() && !contains(f.defaultDisplayName, needle) && !contains(f.semanticType, needle) &&
        !contains(f.category, needle))
      continue;
    kept.push_back(f);
  }
  return kept;
}

std::vector<BrowserCategory> browserCategories(const std::vector<FieldCategory>& categories, FieldFilter filter,
                                               const std::string& search, const std::set<std::string>& expanded) {
  std::vector<BrowserCategory> entries;
  for (const auto& g : categories) {
    auto rows = filterFields(g.fields, filter, search);
    if (rows.empty()) continue;
    BrowserCategory entry;
    entry.key = g.key;
    entry.title = fieldCategoryTitle(g.key);
    // Both flags describe the rows left after filtering, not the whole category, and must be read
    // before the rows are moved into the entry below.
    entry.anyRequired = std::any_of(rows.begin(), rows.end(), [](const auto& f) { return f.isRequiredForStats; });
    entry.anyRecommended = std::any_of(rows.begin(), rows.end(), [](const auto& f) { return f.isRecommended; });
    // A search alone opens nothing: under "all" a category with hits stays closed until it is in
    // the expanded set.
    entry.open = filter != FieldFilter::all || expanded.count(g.key) > 0;
    entry.fields = std::move(rows);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// What the user sees decides, not membership: a category held open by a filter may be missing from
// the set, and erasing a missing key does nothing.
std::set<std::string> toggledCategories(std::set<std::string> expanded, const std::string& key, bool shownOpen) {
  if (shownOpen) expanded.erase(key);
  else expanded.insert(key);
  return expanded;
}

std::optional<FieldBadge> fieldStatusBadge(const db::FieldRegistryData& field, bool added) {
  if (added) return FieldBadge{"Added", BadgeTone::added};
  if (field.isRequiredForStats) return FieldBadge{"Required", BadgeTone::required};
  if (field.isRecommended) return FieldBadge{"Recommended", BadgeTone::recommended};
  return std::nullopt;
}

// Matches exact semantic type codes; other types get no note.
std::optional<FieldBadge> fieldRequirementBadge(const std::string& semanticType) {
  if (semanticType == "UTILIZATION" || semanticType == "RISK_LOAD") return FieldBadge{"US futures only", BadgeTone::note};
  if (semanticType == "NET_RISK_RESULT")
    return FieldBadge{"Needs PnL Net + Risk $ (or Planned Risk $)", BadgeTone::note};
  return std::nullopt;
}

std::string dataTypeLabel(const std::string& dataType) {
  static const std::map<std::string, std::string> labels = {
      {"number", "Number"},     {"text", "Text"},         {"date", "Date"},
      {"datetime", "Date & time"}, {"time", "Time"},     {"duration", "Duration"},
      {"dropdown", "Dropdown"}, {"multiselect", "Multi-select"}, {"boolean", "Yes / no"}};
  if (auto it = labels.find(dataType); it != labels.end()) return it->second;
  std::string label = dataType;
  // Changes just an ASCII lower-case first letter, as in "currency" to "Currency". Empty text and
  // a leading multi-byte character pass through untouched.
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

std::string backfillSuffix(int count) {
  // Zero or a negative count adds nothing, so the result can be appended without a check.
  if (count < 1) return "";
  return " \u2022 backfilled " + std::to_string(count) + " row" + (count == 1 ? "" : "s");
}

}  // namespace vp
