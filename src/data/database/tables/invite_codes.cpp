/*
 * Maps the invite_codes columns, of which label, max_uses and expires_at bind to optional fields.
 */
#include "data/database/tables/invite_codes.h"

namespace vp::db {

const Table<InviteCode, InviteCodesCompanion>& inviteCodesTable() {
  using R = InviteCode;
  using C = InviteCodesCompanion;
  // is_active defaults to 1 in the database but the row struct starts it at false, so the two
  // starting states differ.
  static const Table<R, C> t("invite_codes", {
    col("id", &R::id, &C::id).primaryKey(),
    col("mentor_id", &R::mentorId, &C::mentorId),
    col("code", &R::code, &C::code),
    col("label", &R::label, &C::label),
    col("uses_count", &R::usesCount, &C::usesCount).defaultSql("0"),
    col("max_uses", &R::maxUses, &C::maxUses),
    col("expires_at", &R::expiresAt, &C::expiresAt).dateTime(),
    col("is_active", &R::isActive, &C::isActive).defaultSql("1"),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
