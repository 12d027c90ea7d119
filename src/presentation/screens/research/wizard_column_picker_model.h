#pragma once
// What the create-study wizard's "Add Column" dialog offers and returns: the columns of the
// user's default template grouped by the registry category of their semantic type, and the
// pick a chosen system or custom column becomes. No widgets here.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/database/tables/field_registry.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/user_custom_columns.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

struct WizardPick {
  std::string displayName;
  std::string dataType;
  std::optional<std::string> semanticType;
  std::optional<std::vector<std::string>> options;
  std::optional<std::map<std::string, std::string>> optionColors;
  bool operator==(const WizardPick&) const = default;
};

struct WizardPayload {
  // Categories in display order, each with its columns in template order.
  std::vector<std::pair<std::string, std::vector<db::TemplateColumn>>> columnsByCategory;
  std::set<std::string> firstOpen;  // the first two categories

  std::vector<std::string> categories() const;
};

// Groups the offered columns: "computed" and "file" columns, columns of an excluded
// semantic type and free columns whose lower-cased name is an excluded label are left out.
WizardPayload buildWizardPayload(const std::vector<db::TemplateColumn>& columns,
                                 const std::vector<db::FieldRegistryData>& registry,
                                 const std::set<std::string>& excludedSemanticTypes,
                                 const std::set<std::string>& excludedLabels);
// The load: the user's default template (none: an empty payload), its columns and the
// registry. Throws what the reads throw (two default templates among them).
WizardPayload loadWizardPayload(db::AppDatabase& db, const std::string& userId,
                                const std::set<std::string>& excludedSemanticTypes,
                                const std::set<std::string>& excludedLabels);

std::string prettyWizardCategory(const std::string& key);
std::string wizardDataTypeLabel(const std::string& dataType);
// The first three options joined by ", " and "…" after them when there are more; none
// without options.
std::optional<std::string> wizardOptionsPreview(const db::TemplateColumn& column);
// Whether the column passes the search: trimmed, lower-cased, in the name or semantic type.
bool wizardColumnMatches(const db::TemplateColumn& column, const std::string& search);

WizardPick wizardPickOf(const db::TemplateColumn& column);
// Options and colours from the stored JSON texts; broken or mistyped texts give none.
WizardPick wizardPickOf(const db::UserCustomColumn& column);

}  // namespace vp
