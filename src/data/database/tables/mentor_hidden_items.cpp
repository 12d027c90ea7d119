/*
 * Defines mentor_hidden_items, where each row ties a mentor and a mentee to an item by type and
 * id.
 */
#include "data/database/tables/mentor_hidden_items.h"

namespace vp::db {

const Table<MentorHiddenItem, MentorHiddenItemsCompanion>& mentorHiddenItemsTable() {
  using R = MentorHiddenItem;
  using C = MentorHiddenItemsCompanion;
  // No column here has a database default or a references() link.
  static const Table<R, C> t("mentor_hidden_items", {
    col("id", &R::id, &C::id).primaryKey(),
    col("mentor_id", &R::mentorId, &C::mentorId),
    col("mentee_id", &R::menteeId, &C::menteeId),
    col("item_type", &R::itemType, &C::itemType),
    col("item_id", &R::itemId, &C::itemId),
    col("hidden_at", &R::hiddenAt, &C::hiddenAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
