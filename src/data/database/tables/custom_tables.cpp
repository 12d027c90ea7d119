/*
 * Defines the custom_tables columns, with a link to table_templates and database defaults for the
 * icon and the entry count.
 */
#include "data/database/tables/custom_tables.h"

namespace vp::db {

const Table<CustomTable, CustomTablesCompanion>& customTablesTable() {
  using R = CustomTable;
  using C = CustomTablesCompanion;
  // Text passed to defaultSql is SQL, so checklist carries its own single quotes inside the C++
  // string; without them it would read as an identifier.
  static const Table<R, C> t("custom_tables", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("name", &R::name, &C::name),
    col("description", &R::description, &C::description),
    col("template_id", &R::templateId, &C::templateId).references("table_templates (id)"),
    col("icon", &R::icon, &C::icon).defaultSql("'checklist'"),
    col("color", &R::color, &C::color),
    col("entry_count", &R::entryCount, &C::entryCount).defaultSql("0"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
