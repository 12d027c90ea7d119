/*
 * Defines the mentor_relationships columns and their database defaults, and bridges one naming
 * difference: the student_id column is the menteeId field in C++.
 */
#include "data/database/tables/mentor_relationships.h"

namespace vp::db {

const Table<MentorRelationship, MentorRelationshipsCompanion>& mentorRelationshipsTable() {
  using R = MentorRelationship;
  using C = MentorRelationshipsCompanion;
  // The student_id column states its field name explicitly, since menteeId cannot be formed from
  // the column name. The share flags default to 0 while real_time_sync defaults to 1, and 'active'
  // and 'persistent' keep their inner quotes because the text is SQL.
  static const Table<R, C> t("mentor_relationships", {
    col("id", &R::id, &C::id).primaryKey(),
    col("mentor_id", &R::mentorId, &C::mentorId),
    col("student_id", &R::menteeId, &C::menteeId).fieldName("menteeId"),
    col("invite_code", &R::inviteCode, &C::inviteCode),
    col("status", &R::status, &C::status).defaultSql("'active'"),
    col("hide_dollars", &R::hideDollars, &C::hideDollars).defaultSql("0"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("share_trades", &R::shareTrades, &C::shareTrades).defaultSql("0"),
    col("share_setup", &R::shareSetup, &C::shareSetup).defaultSql("0"),
    col("share_research", &R::shareResearch, &C::shareResearch).defaultSql("0"),
    col("real_time_sync", &R::realTimeSync, &C::realTimeSync).defaultSql("1"),
    col("disconnected_at", &R::disconnectedAt, &C::disconnectedAt).dateTime(),
    col("data_retention_mode", &R::dataRetentionMode, &C::dataRetentionMode)
        .defaultSql("'persistent'"),
    col("mentor_notes", &R::mentorNotes, &C::mentorNotes),
  });
  return t;
}

}  // namespace vp::db
