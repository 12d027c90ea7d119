/*
 * Binds each custom_entries column to a field of the row struct and its companion, in one shared
 * definition.
 */
#include "data/database/tables/custom_entries.h"

namespace vp::db {

const Table<CustomEntry, CustomEntriesCompanion>& customEntriesTable() {
  using R = CustomEntry;
  using C = CustomEntriesCompanion;
  // Built once, on the first call. table_id refers to an id in custom_tables, and data is marked
  // as a JSON object, matching the empty object a row starts with.
  static const Table<R, C> t("custom_entries", {
    col("id", &R::id, &C::id).primaryKey(),
    col("table_id", &R::tableId, &C::tableId).references("custom_tables (id)"),
    col("user_id", &R::userId, &C::userId),
    col("data", &R::data, &C::data).jsonObject(),
    col("sort_order", &R::sortOrder, &C::sortOrder),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
