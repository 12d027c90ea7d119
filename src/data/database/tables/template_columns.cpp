/*
 * Defines the mapping of the template_columns table, including its JSON columns and a uniqueness
 * rule that spans two columns.
 */
#include "data/database/tables/template_columns.h"

namespace vp::db {

const Table<TemplateColumn, TemplateColumnsCompanion>& templateColumnsTable() {
  using R = TemplateColumn;
  using C = TemplateColumnsCompanion;
  // The constraint at the end allows one row per template and semantic type: a second ("t1",
  // "ticker") is refused, while ("t2", "ticker") fits. SQL normally treats nulls as distinct, so a
  // template can hold several columns without a semantic type. The rule does not look at
  // deleted_at, so a row with that field set still occupies its pair.
  static const Table<R, C> t("template_columns", {
    col("id", &R::id, &C::id).primaryKey(),
    col("template_id", &R::templateId, &C::templateId).references("table_templates (id)"),
    col("display_name", &R::displayName, &C::displayName),
    col("semantic_type", &R::semanticType, &C::semanticType),
    col("data_type", &R::dataType, &C::dataType),
    col("sort_order", &R::sortOrder, &C::sortOrder),
    col("is_visible", &R::isVisible, &C::isVisible).defaultSql("1"),
    col("is_required", &R::isRequired, &C::isRequired).defaultSql("0"),
    col("dropdown_options", &R::dropdownOptions, &C::dropdownOptions),
    col("dropdown_option_colors", &R::dropdownOptionColors, &C::dropdownOptionColors).jsonObject(),
    col("dropdown_option_categories", &R::dropdownOptionCategories, &C::dropdownOptionCategories)
        .jsonObject(),
    col("default_value", &R::defaultValue, &C::defaultValue),
    col("width", &R::width, &C::width).defaultSql("120"),
    col("formula", &R::formula, &C::formula).jsonObject(),
    col("is_broker_locked", &R::isBrokerLocked, &C::isBrokerLocked).defaultSql("0"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  }, {"UNIQUE (template_id, semantic_type)"});
  return t;
}

}  // namespace vp::db
