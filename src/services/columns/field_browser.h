#pragma once
// What the Add Column dialog's field browser lists: the registry's fields grouped by
// category, narrowed by the filter and the search, with their badges. The widgets only
// show what these functions give.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/field_registry.h"

namespace vp {

enum class FieldFilter { all, required, recommended };

// "all", "required", "recommended": the segments' keys follow "field-filter-".
std::string fieldFilterKey(FieldFilter filter);

// The fixed category order; a key outside it ranks after all of them.
const std::vector<std::string>& fieldCategoryOrder();
// The title of a category key; the key itself when it has none.
std::string fieldCategoryTitle(const std::string& key);

struct FieldCategory {
  std::string key;
  std::vector<db::FieldRegistryData> fields;
  bool operator==(const FieldCategory&) const = default;
};

// Rows grouped by category in the order given, "core" in its own fixed order, the
// categories in category order (unknown keys last, among themselves by first appearance).
std::vector<FieldCategory> groupFieldsByCategory(const std::vector<db::FieldRegistryData>& fields);

// The categories holding a required or recommended row; none such opens the first one.
std::set<std::string> defaultExpandedCategories(const std::vector<FieldCategory>& categories);

// The filter first, then the search: lower-cased but not trimmed, matched against the
// display name, the code and the category key.
std::vector<db::FieldRegistryData> filterFields(const std::vector<db::FieldRegistryData>& fields, FieldFilter filter,
                                                const std::string& search);

// One entry of the browser's list; categories whose filtered rows are empty are left out.
struct BrowserCategory {
  std::string key;
  std::string title;
  std::vector<db::FieldRegistryData> fields;  // filtered
  bool anyRequired = false;
  bool anyRecommended = false;
  bool open = false;  // under "all" from the open set; under the others always
};
std::vector<BrowserCategory> browserCategories(const std::vector<FieldCategory>& categories, FieldFilter filter,
                                               const std::string& search, const std::set<std::string>& expanded);

// A tap on a category header: a category shown open closes, any other opens.
std::set<std::string> toggledCategories(std::set<std::string> expanded, const std::string& key, bool shownOpen);

enum class BadgeTone { added, required, recommended, note };
struct FieldBadge {
  std::string text;
  BadgeTone tone = BadgeTone::note;
  bool operator==(const FieldBadge&) const = default;
};
// "Added", else "Required", else "Recommended", else none.
std::optional<FieldBadge> fieldStatusBadge(const db::FieldRegistryData& field, bool added);
// What an auto-computed field needs before it can hold a value, for the few that say so.
std::optional<FieldBadge> fieldRequirementBadge(const std::string& semanticType);

// "Number", "Date & time", "Yes / no", ...; other codes with their first letter upper-cased.
std::string dataTypeLabel(const std::string& dataType);

// "", " • backfilled 1 row", " • backfilled 12 rows".
std::string backfillSuffix(int count);

}  // namespace vp
