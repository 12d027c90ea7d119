/*
 * Defines the research_groups table, whose ids are the target of group_id in research_studies.
 */
#include "data/database/tables/research_groups.h"

namespace vp::db {

const Table<ResearchGroup, ResearchGroupsCompanion>& researchGroupsTable() {
  using R = ResearchGroup;
  using C = ResearchGroupsCompanion;
  // sort_order defaults to 0 in the database as in the row struct, so several groups may share a
  // position.
  static const Table<R, C> t("research_groups", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("name", &R::name, &C::name),
    col("sort_order", &R::sortOrder, &C::sortOrder).defaultSql("0"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
