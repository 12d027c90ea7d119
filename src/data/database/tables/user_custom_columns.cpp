/*
 * Ties each column of the user_custom_columns table to a row field and a companion field, and
 * serves the result as one shared definition.
 */
#include "data/database/tables/user_custom_columns.h"

namespace vp::db {

const Table<UserCustomColumn, UserCustomColumnsCompanion>& userCustomColumnsTable() {
  using R = UserCustomColumn;
  using C = UserCustomColumnsCompanion;
  // Built on the first call and kept for the whole run, so each caller gets a reference to the
  // same object and may hold on to it.
  static const Table<R, C> t("user_custom_columns", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("display_name", &R::displayName, &C::displayName),
    col("data_type", &R::dataType, &C::dataType),
    col("semantic_type", &R::semanticType, &C::semanticType),
    col("dropdown_options", &R::dropdownOptions, &C::dropdownOptions),
    col("dropdown_option_colors", &R::dropdownOptionColors, &C::dropdownOptionColors),
    col("default_value", &R::defaultValue, &C::defaultValue),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
