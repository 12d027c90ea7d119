/*
 * Defines research_studies: a study points to a template, may point to a group, and carries a
 * source, an optional date range and filter, and display settings.
 */
#include "data/database/tables/research_studies.h"

namespace vp::db {

const Table<ResearchStudy, ResearchStudiesCompanion>& researchStudiesTable() {
  using R = ResearchStudy;
  using C = ResearchStudiesCompanion;
  // group_id and template_id both have references() links, but groupId is optional and templateId
  // is not, so a study can stand outside any group. source and icon default to quoted SQL strings,
  // and entry_count to 0.
  static const Table<R, C> t("research_studies", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("name", &R::name, &C::name),
    col("description", &R::description, &C::description),
    col("group_id", &R::groupId, &C::groupId).references("research_groups (id)"),
    col("template_id", &R::templateId, &C::templateId).references("table_templates (id)"),
    col("ticker", &R::ticker, &C::ticker),
    col("date_from", &R::dateFrom, &C::dateFrom).dateTime(),
    col("date_to", &R::dateTo, &C::dateTo).dateTime(),
    col("source", &R::source, &C::source).defaultSql("'charts'"),
    col("trade_filter", &R::tradeFilter, &C::tradeFilter),
    col("icon", &R::icon, &C::icon).defaultSql("'bar_chart'"),
    col("color", &R::color, &C::color),
    col("entry_count", &R::entryCount, &C::entryCount).defaultSql("0"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
