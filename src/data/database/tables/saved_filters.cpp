/*
 * Defines saved_filters, storing each named filter set as one JSON object in filter_data.
 */
#include "data/database/tables/saved_filters.h"

namespace vp::db {

const Table<SavedFilter, SavedFiltersCompanion>& savedFiltersTable() {
  using R = SavedFilter;
  using C = SavedFiltersCompanion;
  // No column has a database default, so an insert has to supply the required values itself.
  static const Table<R, C> t("saved_filters", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("name", &R::name, &C::name),
    col("filter_data", &R::filterData, &C::filterData).jsonObject(),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
