/*
 * Defines shared_setups, joining a mentor_relationships row to a setup id.
 */
#include "data/database/tables/shared_setups.h"

namespace vp::db {

const Table<SharedSetup, SharedSetupsCompanion>& sharedSetupsTable() {
  using R = SharedSetup;
  using C = SharedSetupsCompanion;
  // connection_id has a references() link; setup_id is a plain column without one.
  static const Table<R, C> t("shared_setups", {
    col("id", &R::id, &C::id).primaryKey(),
    col("connection_id", &R::connectionId, &C::connectionId)
        .references("mentor_relationships (id)"),
    col("setup_id", &R::setupId, &C::setupId),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
