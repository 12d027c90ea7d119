/*
 * Defines research_entries: an entry belongs to a study through study_id, and its optional trade,
 * screenshot and annotation details sit in columns of their own beside the JSON data.
 */
#include "data/database/tables/research_entries.h"

namespace vp::db {

const Table<ResearchEntry, ResearchEntriesCompanion>& researchEntriesTable() {
  using R = ResearchEntry;
  using C = ResearchEntriesCompanion;
  // Only study_id has a references() link; trade_id is a plain column. annotations_json binds to a
  // string and has no jsonObject() mark, whereas data is declared as a JSON object.
  static const Table<R, C> t("research_entries", {
    col("id", &R::id, &C::id).primaryKey(),
    col("study_id", &R::studyId, &C::studyId).references("research_studies (id)"),
    col("user_id", &R::userId, &C::userId),
    col("trade_id", &R::tradeId, &C::tradeId),
    col("entry_date", &R::entryDate, &C::entryDate).dateTime(),
    col("ticker", &R::ticker, &C::ticker),
    col("session", &R::session, &C::session),
    col("data", &R::data, &C::data).jsonObject(),
    col("screenshot_path", &R::screenshotPath, &C::screenshotPath),
    col("screenshot_storage_path", &R::screenshotStoragePath, &C::screenshotStoragePath),
    col("notes", &R::notes, &C::notes),
    col("annotations_json", &R::annotationsJson, &C::annotationsJson),
    col("annotations_visible", &R::annotationsVisible, &C::annotationsVisible).defaultSql("1"),
    col("sort_order", &R::sortOrder, &C::sortOrder),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
