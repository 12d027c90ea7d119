// Cloud rows of the settings tables and the playbook: prop-firm settings, CSV import
// templates, custom columns, setups and setup screenshots.
#include "data/database/tables/csv_import_templates.h"
#include "data/database/tables/prop_settings.h"
#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"
#include "data/database/tables/user_custom_columns.h"
#include "services/images/confined_image_path.h"
#include "services/sync_helpers.h"
#include "services/sync_row_fields.h"

namespace vp {

using namespace sync_rows;

namespace {

const Fields<db::PropSetting, db::PropSettingsCompanion>& propSettingsFields() {
  using R = db::PropSetting;
  using C = db::PropSettingsCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      column("template_id", &R::templateId, &C::templateId),
      column("profit_target", &R::profitTarget, &C::profitTarget, 9000.0),
      column("max_drawdown", &R::maxDrawdown, &C::maxDrawdown, 4400.0),
      column("daily_loss_limit", &R::dailyLossLimit, &C::dailyLossLimit, 2800.0),
      column("safety_margin", &R::safetyMargin, &C::safetyMargin, 0.3),
      column("risk_per_trade", &R::riskPerTrade, &C::riskPerTrade, 300.0),
      structured("instruments", &R::instruments, &C::instruments, &_parseStringList),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

const Fields<db::CsvImportTemplate, db::CsvImportTemplatesCompanion>& csvImportTemplateFields() {
  using R = db::CsvImportTemplate;
  using C = db::CsvImportTemplatesCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      column("name", &R::name, &C::name),
      column("mappings_json", &R::mappingsJson, &C::mappingsJson),
      column("delimiter", &R::delimiter, &C::delimiter, ","),
      column("fallback_currency", &R::fallbackCurrency, &C::fallbackCurrency),
      column("timezone", &R::timezone, &C::timezone),
      column("date_format", &R::dateFormat, &C::dateFormat),
      column("header_row_index", &R::headerRowIndex, &C::headerRowIndex, 0),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

// Unlike a template column's, these dropdown lists are held and sent as JSON text.
const Fields<db::UserCustomColumn, db::UserCustomColumnsCompanion>& userCustomColumnFields() {
  using R = db::UserCustomColumn;
  using C = db::UserCustomColumnsCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      column("display_name", &R::displayName, &C::displayName),
      column("data_type", &R::dataType, &C::dataType),
      column("semantic_type", &R::semanticType, &C::semanticType),
      column("dropdown_options", &R::dropdownOptions, &C::dropdownOptions),
      column("dropdown_option_colors", &R::dropdownOptionColors, &C::dropdownOptionColors),
      column("default_value", &R::defaultValue, &C::defaultValue),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

const Fields<db::Setup, db::SetupsCompanion>& setupFields() {
  using R = db::Setup;
  using C = db::SetupsCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      column("identifier", &R::identifier, &C::identifier),
      column("name", &R::name, &C::name),
      column("description", &R::description, &C::description),
      column("market_context", &R::marketContext, &C::marketContext),
      column("entry_rules", &R::entryRules, &C::entryRules),
      column("exit_rules", &R::exitRules, &C::exitRules),
      column("color", &R::color, &C::color),
      column("sort_order", &R::sortOrder, &C::sortOrder, 0),
      column("custom_sections_json", &R::customSectionsJson, &C::customSectionsJson),
      column("section_title_overrides_json", &R::sectionTitleOverridesJson, &C::sectionTitleOverridesJson),
      column("custom_blocks_json", &R::customBlocksJson, &C::customBlocksJson),
      column("category_title_overrides_json", &R::categoryTitleOverridesJson, &C::categoryTitleOverridesJson),
      column("conditions_json", &R::conditionsJson, &C::conditionsJson),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

// The annotations stay on the device that drew them.
const Fields<db::SetupImage, db::SetupImagesCompanion>& setupImageFields() {
  using R = db::SetupImage;
  using C = db::SetupImagesCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("setup_id", &R::setupId, &C::setupId),
      column("user_id", &R::userId, &C::userId),
      column("storage_path", &R::storagePath, &C::storagePath),
      column("local_path", &R::localPath, &C::localPath),
      column("file_name", &R::fileName, &C::fileName),
      column("file_size", &R::fileSize, &C::fileSize),
      column("category", &R::category, &C::category, "general"),
      column("caption", &R::caption, &C::caption),
      column("sort_order", &R::sortOrder, &C::sortOrder, 0),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("uploaded_at", &R::uploadedAt, &C::uploadedAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

}  // namespace

Json serializePropSettings(const db::PropSetting& row) { return writeRow(row, propSettingsFields()); }
Json serializeCsvImportTemplate(const db::CsvImportTemplate& row) { return writeRow(row, csvImportTemplateFields()); }
Json serializeUserCustomColumn(const db::UserCustomColumn& row) { return writeRow(row, userCustomColumnFields()); }
Json serializeSetup(const db::Setup& row) { return writeRow(row, setupFields()); }
// As a trade's screenshot: the file travels as its name under the images folder.
Json serializeSetupImage(const db::SetupImage& row) {
  Json out = writeRow(row, setupImageFields());
  const auto name = imageRelativeName(row.localPath, setupImageFolder(row.setupId), row.fileName);
  out["local_path"] = name ? Json(*name) : Json(nullptr);
  return out;
}

db::PropSettingsCompanion deserializePropSettings(const Json& row) {
  return readRow(row, "prop_settings", propSettingsFields());
}
db::CsvImportTemplatesCompanion deserializeCsvImportTemplate(const Json& row) {
  return readRow(row, "csv_import_templates", csvImportTemplateFields());
}
db::UserCustomColumnsCompanion deserializeUserCustomColumn(const Json& row) {
  return readRow(row, "user_custom_columns", userCustomColumnFields());
}
db::SetupsCompanion deserializeSetup(const Json& row) { return readRow(row, "setups", setupFields()); }
db::SetupImagesCompanion deserializeSetupImage(const Json& row) {
  auto c = readRow(row, "setup_images", setupImageFields());
  if (c.localPath && *c.localPath)
    c.localPath = db::present(imageRelativeName(*c.localPath, setupImageFolder(*c.setupId), *c.fileName));
  return c;
}

}  // namespace vp
