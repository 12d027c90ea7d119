/*
 * Defines shared_studies, joining a mentor_relationships row to a study id.
 */
#include "data/database/tables/shared_studies.h"

namespace vp::db {

const Table<SharedStudy, SharedStudiesCompanion>& sharedStudiesTable() {
  using R = SharedStudy;
  using C = SharedStudiesCompanion;
  // Later calls return this same object, so callers share one definition and do not own it.
  static const Table<R, C> t("shared_studies", {
    col("id", &R::id, &C::id).primaryKey(),
    col("connection_id", &R::connectionId, &C::connectionId)
        .references("mentor_relationships (id)"),
    col("study_id", &R::studyId, &C::studyId),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
