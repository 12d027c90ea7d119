// Cloud rows of mentoring: trade comments and privacy, relationships, invite codes and the
// three kinds of share.
#include "data/database/tables/invite_codes.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/shared_setups.h"
#include "data/database/tables/shared_studies.h"
#include "data/database/tables/shared_trade_sheets.h"
#include "data/database/tables/trade_comments.h"
#include "data/database/tables/trade_privacy.h"
#include "services/sync_helpers.h"
#include "services/sync_row_fields.h"

namespace vp {

using namespace sync_rows;

namespace {

// No `user_id`: the writer is `author_id`.
const Fields<db::TradeComment, db::TradeCommentsCompanion>& tradeCommentFields() {
  using R = db::TradeComment;
  using C = db::TradeCommentsCompanion;
  // The list is built on the first call and kept for the life of the program, so later calls
  // return the same object by reference. serializeTradeComment and deserializeTradeComment share
  // it, so a key added or renamed here changes what is sent and what is read together.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("trade_id", &R::tradeId, &C::tradeId),
      column("author_id", &R::authorId, &C::authorId),
      column("content", &R::content, &C::content),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

// The row has no `id` key: it is described by its trade and its user. It has no `updated_at`
// either, so a change of `is_private` carries no time of its own in the cloud row.
const Fields<db::TradePrivacyTableData, db::TradePrivacyTableCompanion>& tradePrivacyFields() {
  using R = db::TradePrivacyTableData;
  using C = db::TradePrivacyTableCompanion;
  static const Fields<R, C> f = {
      column("trade_id", &R::tradeId, &C::tradeId),
      column("user_id", &R::userId, &C::userId),
      column("is_private", &R::isPrivate, &C::isPrivate, true),
      instant("created_at", &R::createdAt, &C::createdAt),
  };
  return f;
}

// The mentee travels as `student_id`.
const Fields<db::MentorRelationship, db::MentorRelationshipsCompanion>& mentorRelationshipFields() {
  using R = db::MentorRelationship;
  using C = db::MentorRelationshipsCompanion;
  // Both directions bind `student_id` to `menteeId`, so this one entry is where the two names
  // meet. Where an entry ends in a plain value, that is the column's default: `hide_dollars` and
  // the three share flags get false, `real_time_sync` gets true. The default must fit the type of
  // the member, text for `status` and a bool for the flags.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("mentor_id", &R::mentorId, &C::mentorId),
      column("student_id", &R::menteeId, &C::menteeId),
      column("invite_code", &R::inviteCode, &C::inviteCode),
      column("status", &R::status, &C::status, "active"),
      column("hide_dollars", &R::hideDollars, &C::hideDollars, false),
      column("share_trades", &R::shareTrades, &C::shareTrades, false),
      column("share_setup", &R::shareSetup, &C::shareSetup, false),
      column("share_research", &R::shareResearch, &C::shareResearch, false),
      column("real_time_sync", &R::realTimeSync, &C::realTimeSync, true),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("disconnected_at", &R::disconnectedAt, &C::disconnectedAt),
      column("mentor_notes", &R::mentorNotes, &C::mentorNotes),
      column("data_retention_mode", &R::dataRetentionMode, &C::dataRetentionMode, "persistent"),
  };
  return f;
}

// The owner travels as `mentor_id`; there is no `user_id`. `uses_count` has 0 as its default,
// while `max_uses` and `expires_at` are listed without one, so no limit or end date is made up
// here.
const Fields<db::InviteCode, db::InviteCodesCompanion>& inviteCodeFields() {
  using R = db::InviteCode;
  using C = db::InviteCodesCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("mentor_id", &R::mentorId, &C::mentorId),
      column("code", &R::code, &C::code),
      column("label", &R::label, &C::label),
      column("uses_count", &R::usesCount, &C::usesCount, 0),
      column("max_uses", &R::maxUses, &C::maxUses),
      instant("expires_at", &R::expiresAt, &C::expiresAt),
      column("is_active", &R::isActive, &C::isActive, true),
      instant("created_at", &R::createdAt, &C::createdAt),
  };
  return f;
}

// This share has a list of its own because shareFields has no place for `is_shared`, the key that
// sits between the item and the creation time.
const Fields<db::SharedTradeSheet, db::SharedTradeSheetsCompanion>& sharedTradeSheetFields() {
  using R = db::SharedTradeSheet;
  using C = db::SharedTradeSheetsCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("connection_id", &R::connectionId, &C::connectionId),
      column("sheet_id", &R::sheetId, &C::sheetId),
      column("is_shared", &R::isShared, &C::isShared, true),
      instant("created_at", &R::createdAt, &C::createdAt),
  };
  return f;
}

// A share of a setup or a study: the relationship, the item and when.
template <class R, class C>
const Fields<R, C>& shareFields(const char* itemKey, std::string R::*item, db::Value<std::string> C::*itemComp) {
  // A static inside a template exists once per pair of R and C, and its initialiser runs on the
  // first call for that pair. The key and the member pointers of that call are kept; those of a
  // later call with the same types would be ignored. This works because setups and studies have
  // different row types, so each gets its own list.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("connection_id", &R::connectionId, &C::connectionId),
      column(itemKey, item, itemComp),
      instant("created_at", &R::createdAt, &C::createdAt),
  };
  return f;
}

const Fields<db::SharedSetup, db::SharedSetupsCompanion>& sharedSetupFields() {
  // R and C are deduced from the two member pointers, which is why the types are not spelled out.
  return shareFields("setup_id", &db::SharedSetup::setupId, &db::SharedSetupsCompanion::setupId);
}

const Fields<db::SharedStudy, db::SharedStudiesCompanion>& sharedStudyFields() {
  return shareFields("study_id", &db::SharedStudy::studyId, &db::SharedStudiesCompanion::studyId);
}

}  // namespace

Json serializeTradeComment(const db::TradeComment& row) { return writeRow(row, tradeCommentFields()); }
Json serializeTradePrivacy(const db::TradePrivacyTableData& row) { return writeRow(row, tradePrivacyFields()); }
Json serializeMentorRelationship(const db::MentorRelationship& row) {
  return writeRow(row, mentorRelationshipFields());
}
Json serializeInviteCode(const db::InviteCode& row) { return writeRow(row, inviteCodeFields()); }
Json serializeSharedTradeSheet(const db::SharedTradeSheet& row) { return writeRow(row, sharedTradeSheetFields()); }
Json serializeSharedSetup(const db::SharedSetup& row) { return writeRow(row, sharedSetupFields()); }
Json serializeSharedStudy(const db::SharedStudy& row) { return writeRow(row, sharedStudyFields()); }

// The table name is the one a CloudRowError reports. It is plain text that the compiler cannot
// compare with the list beside it, so check both when copying one of these functions.
db::TradeCommentsCompanion deserializeTradeComment(const Json& row) {
  return readRow(row, "trade_comments", tradeCommentFields());
}
db::TradePrivacyTableCompanion deserializeTradePrivacy(const Json& row) {
  return readRow(row, "trade_privacy", tradePrivacyFields());
}
db::MentorRelationshipsCompanion deserializeMentorRelationship(const Json& row) {
  return readRow(row, "mentor_relationships", mentorRelationshipFields());
}
db::InviteCodesCompanion deserializeInviteCode(const Json& row) {
  return readRow(row, "invite_codes", inviteCodeFields());
}
db::SharedTradeSheetsCompanion deserializeSharedTradeSheet(const Json& row) {
  return readRow(row, "shared_trade_sheets", sharedTradeSheetFields());
}
// The name has to be given here, since the list from shareFields knows the item's key but not the
// table.
db::SharedSetupsCompanion deserializeSharedSetup(const Json& row) {
  return readRow(row, "shared_setups", sharedSetupFields());
}
db::SharedStudiesCompanion deserializeSharedStudy(const Json& row) {
  return readRow(row, "shared_studies", sharedStudyFields());
}

}  // namespace vp
