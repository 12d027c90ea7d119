#pragma once
// Adding one column to a template: a registry field (bringing back the template's deleted
// column of the type where there is one) or a column the user defined. The place is made
// and the column written in one transaction, so a failed write leaves no shifted columns.
// These writes queue no outbox entry for the column.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/database/tables/field_registry.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/user_custom_columns.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

// The column a registry field gets when it is new: the registry's name, type and preset
// options (none when its options text is not a JSON list), visible, 120 wide.
db::TemplateColumnsCompanion newRegistryColumn(const std::string& templateId, const db::FieldRegistryData& field,
                                               int64_t sortOrder, int64_t now);

struct PlacedColumn {
  std::string id;
  bool restored = false;
  bool operator==(const PlacedColumn&) const = default;
};

// Brings back the template's deleted column of the field's type at `sortOrder` (visible,
// under its old id, with its old name, width and options), or inserts the new column
// `newRegistryColumn` builds, after `adjustNew` has had its say.
PlacedColumn restoreOrInsertRegistryColumn(db::AppDatabase& db, const std::string& templateId,
                                           const db::FieldRegistryData& field, int64_t sortOrder, int64_t now,
                                           const std::function<void(db::TemplateColumnsCompanion&)>& adjustNew = {});

// The sheet whose trades the auto-computed columns are filled for, and how.
struct BackfillScope {
  std::optional<std::string> sheetId;
  std::set<std::string> excludedFeeTypes;
  double activeRisk = 0;
};

// The auto outputs a column of this type makes possible: itself when it is one, and
// every output it feeds, in computation order.
std::vector<std::string> backfillOutputsFor(const std::string& semanticType);

struct AddedColumn {
  std::string id;
  bool restored = false;
  int backfilled = 0;  // trades whose computed cells changed
  bool operator==(const AddedColumn&) const = default;
};

// In one transaction: makes room at `insertAtSortOrder` (the columns from there move one
// up), else places the column after the last one (0 on an empty template); restores or
// inserts the field's column; fills the outputs it feeds on the scope's sheet. Any error
// rolls all of it back and reaches the caller.
AddedColumn addRegistryFieldColumn(db::AppDatabase& db, const std::string& templateId,
                                   const db::FieldRegistryData& field, std::optional<int64_t> insertAtSortOrder,
                                   const BackfillScope& scope);

// A column the user defined in the form or saved earlier.
struct CustomColumnSpec {
  std::string displayName;
  std::string dataType;
  std::optional<std::string> semanticType{};
  std::optional<std::vector<std::string>> dropdownOptions{};
  std::optional<std::map<std::string, std::string>> dropdownOptionColors{};
  std::optional<std::string> defaultValue{};
};

// A linked semantic type the template already holds, live or deleted (one column per type).
class ColumnTypeTakenError : public std::runtime_error {
 public:
  ColumnTypeTakenError(const std::string& semanticType, bool deleted);
};

// Places and inserts the column in one transaction, like the registry path, but neither
// restores nor fills anything. A template holds one column per semantic type, deleted
// ones included, so a linked type it already has is refused (ColumnTypeTakenError).
std::string addCustomColumn(db::AppDatabase& db, const std::string& templateId, const CustomColumnSpec& spec,
                            std::optional<int64_t> insertAtSortOrder);

// The form's options text split at every ",", trimmed, empty pieces and repeats dropped.
std::vector<std::string> splitOptionsText(const std::string& text);
// A saved definition as a column: options and colours decoded leniently (anything but a
// JSON list, or a JSON map, is left out; values become texts; repeated options dropped).
CustomColumnSpec customColumnSpecFrom(const db::UserCustomColumn& definition);
// A JSON list's items as texts; none when the text is absent or not a JSON list.
std::optional<std::vector<std::string>> decodeTextList(const std::optional<std::string>& json);
std::optional<std::map<std::string, std::string>> decodeTextMap(const std::optional<std::string>& json);

}  // namespace vp
