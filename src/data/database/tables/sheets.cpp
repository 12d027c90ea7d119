/*
 * Defines the column mapping of the sheets table, binding names, keys, SQL defaults and date
 * columns to the members of the row and companion structs.
 */
#include "data/database/tables/sheets.h"

namespace vp::db {

// The first caller builds the table; C++ makes that initialisation thread-safe, and every caller
// shares the one const object.
const Table<Sheet, SheetsCompanion>& sheetsTable() {
  using R = Sheet;
  using C = SheetsCompanion;
  // defaultSql takes SQL text, so string defaults bring their own single quotes: 'journal' and
  // 'book' are literals, while 0 is a number. Without the inner quotes, SQL would read journal as
  // a name.
  static const Table<R, C> t("sheets", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("template_id", &R::templateId, &C::templateId).references("table_templates (id)"),
    col("name", &R::name, &C::name),
    col("type", &R::type, &C::type).defaultSql("'journal'"),
    col("description", &R::description, &C::description),
    col("icon", &R::icon, &C::icon).defaultSql("'book'"),
    col("color", &R::color, &C::color),
    col("entry_count", &R::entryCount, &C::entryCount).defaultSql("0"),
    col("is_default", &R::isDefault, &C::isDefault).defaultSql("0"),
    col("broker_connection_id", &R::brokerConnectionId, &C::brokerConnectionId),
    col("broker_type", &R::brokerType, &C::brokerType),
    col("import_settings", &R::importSettings, &C::importSettings),
    col("instrument_type", &R::instrumentType, &C::instrumentType),
    col("default_currency", &R::defaultCurrency, &C::defaultCurrency),
    col("use_planned_risk", &R::usePlannedRisk, &C::usePlannedRisk).defaultSql("0"),
    col("filter_ticker", &R::filterTicker, &C::filterTicker),
    col("filter_date_from", &R::filterDateFrom, &C::filterDateFrom).dateTime(),
    col("filter_date_to", &R::filterDateTo, &C::filterDateTo).dateTime(),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
