#include "data/database/tables/csv_import_templates.h"

namespace vp::db {

const Table<CsvImportTemplate, CsvImportTemplatesCompanion>& csvImportTemplatesTable() {
  using R = CsvImportTemplate;
  using C = CsvImportTemplatesCompanion;
  static const Table<R, C> t("csv_import_templates", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("name", &R::name, &C::name),
    col("mappings_json", &R::mappingsJson, &C::mappingsJson),
    col("delimiter", &R::delimiter, &C::delimiter).defaultSql("','"),
    col("fallback_currency", &R::fallbackCurrency, &C::fallbackCurrency),
    col("timezone", &R::timezone, &C::timezone),
    col("date_format", &R::dateFormat, &C::dateFormat),
    col("header_row_index", &R::headerRowIndex, &C::headerRowIndex).defaultSql("0"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
