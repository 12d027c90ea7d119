/*
 * Reads what a study can still be offered and turns a picked source into a stored template column.
 * loadPickerPayload gathers the default template's columns and what the study already has, and
 * leaves filtering and grouping to buildWizardPayload. For an add, pickedColumnValues is called
 * first to fill everything but id and sort order, and insertPickedColumn then sets those two and
 * writes the row.
 */
#include "presentation/screens/research/system_column_picker/system_column_picker_model.h"

#include <algorithm>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/json.h"
#include "domain/utils/ulid.h"
#include "domain/utils/unicode.h"

namespace vp::research {

namespace {

// A JSON string gives its bare content, without the quotes dump() would put around it; dump() is
// used only for a value jsonText() has no text for.
std::string pickerJsonText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : jsonText(value).value_or(value.dump());
}

}  // namespace

PickerPayload loadPickerPayload(db::AppDatabase& db, const std::string& userId, const std::string& studyTemplateId) {
  auto& templates = db.templateDao();
  const auto tpl = templates.getDefaultTemplate(userId);
  if (!tpl) return {};
  const auto candidates = templates.getColumnsForTemplate(tpl->id);
  // Each study column adds its name in lower case, so "Entry Price" is kept as "entry price"; only
  // those with a semantic type add to types.
  std::set<std::string> types, names;
  for (const auto& c : templates.getColumnsForTemplate(studyTemplateId)) {
    if (c.semanticType) types.insert(*c.semanticType);
    names.insert(toLowerUtf8(c.displayName));
  }
  return buildWizardPayload(candidates, db.fieldRegistryDao().getAllFields(), types, names);
}

// For example, ["Long","Short"] gives Long and Short in that order, while {"a":1} or broken text
// gives an empty list and no error.
std::vector<std::string> decodePickerOptions(const std::string& text) {
  std::vector<std::string> out;
  const auto parsed = parseJson(text);
  if (!parsed || !parsed->is_array()) return out;
  for (const auto& item : *parsed) out.push_back(pickerJsonText(item));
  return out;
}

std::map<std::string, std::string> decodePickerOptionColors(const std::string& text) {
  std::map<std::string, std::string> out;
  const auto parsed = parseJson(text);
  if (!parsed || !parsed->is_object()) return out;
  for (const auto& [key, value] : parsed->items()) out[key] = pickerJsonText(value);
  return out;
}

db::TemplateColumnsCompanion pickedColumnValues(const db::TemplateColumn& source, const std::string& templateId,
                                                int64_t now) {
  db::TemplateColumnsCompanion c;
  c.templateId = templateId;
  c.displayName = source.displayName;
  // Optional fields are set only when the source has a value; otherwise the companion's field
  // stays untouched.
  if (source.semanticType) c.semanticType = db::present(source.semanticType);
  c.dataType = source.dataType;
  c.isVisible = true;
  c.isRequired = false;
  if (source.dropdownOptions) c.dropdownOptions = db::present(source.dropdownOptions);
  if (source.dropdownOptionColors) c.dropdownOptionColors = db::present(source.dropdownOptionColors);
  if (source.defaultValue) c.defaultValue = db::present(source.defaultValue);
  c.isBrokerLocked = false;
  c.createdAt = now;
  c.updatedAt = now;
  return c;
}

db::TemplateColumnsCompanion pickedColumnValues(const db::UserCustomColumn& source, const std::string& templateId,
                                                int64_t now) {
  db::TemplateColumnsCompanion c;
  c.templateId = templateId;
  c.displayName = source.displayName;
  if (source.semanticType) c.semanticType = db::present(source.semanticType);
  c.dataType = source.dataType;
  c.isVisible = true;
  c.isRequired = false;
  // A custom column stores its options as text, while the template column takes JSON, so the text
  // is decoded and built up again. Stored text that cannot be read as an array becomes an empty
  // array, not an unset field.
  if (source.dropdownOptions) {
    Json options = Json::array();
    for (auto& o : decodePickerOptions(*source.dropdownOptions)) options.push_back(std::move(o));
    c.dropdownOptions = db::present(std::optional<Json>(std::move(options)));
  }
  if (source.dropdownOptionColors) {
    Json colors = Json::object();
    for (auto& [k, v] : decodePickerOptionColors(*source.dropdownOptionColors)) colors[k] = v;
    c.dropdownOptionColors = db::present(std::optional<Json>(std::move(colors)));
  }
  if (source.defaultValue) c.defaultValue = db::present(source.defaultValue);
  c.isBrokerLocked = false;
  c.createdAt = now;
  c.updatedAt = now;
  return c;
}

// values.templateId must be set, as it is dereferenced to find the sibling columns.
std::string insertPickedColumn(db::AppDatabase& db, db::TemplateColumnsCompanion values) {
  return db.transaction([&] {
    auto& templates = db.templateDao();
    // Taking the maximum makes the result independent of row order and of gaps: sort orders 0, 4
    // and 1 give 5.
    int64_t sortOrder = 0;
    for (const auto& c : templates.getColumnsForTemplate(*values.templateId))
      sortOrder = std::max(sortOrder, c.sortOrder + 1);
    values.id = newUlid();
    values.sortOrder = sortOrder;
    templates.addColumn(values);
    return *values.id;
  });
}

}  // namespace vp::research
