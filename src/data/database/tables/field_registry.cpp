/*
 * Describes the field_registry table, which is keyed by semantic_type instead of a separate id.
 */
#include "data/database/tables/field_registry.h"

namespace vp::db {

const Table<FieldRegistryData, FieldRegistryCompanion>& fieldRegistryTable() {
  using R = FieldRegistryData;
  using C = FieldRegistryCompanion;
  // Both flags default to 0 in the database, which agrees with the false they start with in the
  // row struct.
  static const Table<R, C> t("field_registry", {
    col("semantic_type", &R::semanticType, &C::semanticType).primaryKey(),
    col("data_type", &R::dataType, &C::dataType),
    col("is_required_for_stats", &R::isRequiredForStats, &C::isRequiredForStats).defaultSql("0"),
    col("is_recommended", &R::isRecommended, &C::isRecommended).defaultSql("0"),
    col("default_display_name", &R::defaultDisplayName, &C::defaultDisplayName),
    col("category", &R::category, &C::category),
    col("default_dropdown_options", &R::defaultDropdownOptions, &C::defaultDropdownOptions),
  });
  return t;
}

}  // namespace vp::db
