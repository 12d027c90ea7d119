/*
 * Maps the sync_queue table, binding each queued change's target, payload and retry state to the
 * row and companion structs.
 */
#include "data/database/tables/sync_queue.h"

namespace vp::db {

const Table<SyncQueueData, SyncQueueCompanion>& syncQueueTable() {
  using R = SyncQueueData;
  using C = SyncQueueCompanion;
  // last_error is nullable and has no default, so an entry can exist without one; retry_count
  // starts at 0 and namespace at 'general' when SQL fills them in.
  static const Table<R, C> t("sync_queue", {
    col("id", &R::id, &C::id).primaryKey(),
    col("target_table", &R::targetTable, &C::targetTable),
    col("record_id", &R::recordId, &C::recordId),
    col("operation", &R::operation, &C::operation),
    col("payload", &R::payload, &C::payload),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("retry_count", &R::retryCount, &C::retryCount).defaultSql("0"),
    col("last_error", &R::lastError, &C::lastError),
    col("user_id", &R::userId, &C::userId).defaultSql("''"),
    col("namespace", &R::namespace_, &C::namespace_).defaultSql("'general'"),
  });
  return t;
}

}  // namespace vp::db
