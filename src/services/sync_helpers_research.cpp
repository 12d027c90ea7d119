// Cloud rows of research: groups, studies and entries. A study's period and an entry's
// date are wall times of the user's day and travel without a zone.
#include "data/database/tables/research_entries.h"
#include "data/database/tables/research_groups.h"
#include "data/database/tables/research_studies.h"
#include "services/sync_helpers.h"
#include "services/sync_row_fields.h"

namespace vp {

using namespace sync_rows;

namespace {

// An entry's answers: an object or a string holding one; absent or null is no answer yet.
// Anything else fails the row rather than wipe the answers: an entry without its map
// leaves the study's table nothing to show.
Json parseAnswers(const Json& value, const Spot& spot) {
  // Null passes this test and reaches the parser, as do objects and strings. An array, a number or
  // a boolean is stopped here.
  if (!value.is_null() && !value.is_object() && !value.is_string()) {
    // The message names the JSON type and not the value: for the array ["a"] it ends in "got
    // array". That keeps the user's answers out of the error text.
    fail(spot, std::string("expected an object or a string holding one, got ") + value.type_name());
  }
  // A string has been checked for its type only; what it contains is left to the shared JSON
  // parser, which gets the same spot for its own errors.
  return _parseJsonField(value, spot);
}

const Fields<db::ResearchGroup, db::ResearchGroupsCompanion>& researchGroupFields() {
  using R = db::ResearchGroup;
  using C = db::ResearchGroupsCompanion;
  // `sort_order` has 0 as its default here, whereas the entry list further down gives its own
  // `sort_order` none.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      column("name", &R::name, &C::name),
      column("sort_order", &R::sortOrder, &C::sortOrder, 0),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

const Fields<db::ResearchStudy, db::ResearchStudiesCompanion>& researchStudyFields() {
  using R = db::ResearchStudy;
  using C = db::ResearchStudiesCompanion;
  // `date_from` and `date_to` are marked Instant::local, the other instants are not. The mark
  // matters because a zone change can move the day: midnight on 5 March two hours ahead of UTC is
  // 22:00 on 4 March in UTC, and the study's period would start a day early for a reader who took
  // the date from it.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      column("name", &R::name, &C::name),
      column("description", &R::description, &C::description),
      column("group_id", &R::groupId, &C::groupId),
      column("template_id", &R::templateId, &C::templateId),
      column("ticker", &R::ticker, &C::ticker),
      instant("date_from", &R::dateFrom, &C::dateFrom, Instant::local),
      instant("date_to", &R::dateTo, &C::dateTo, Instant::local),
      column("source", &R::source, &C::source, "charts"),
      column("trade_filter", &R::tradeFilter, &C::tradeFilter),
      column("icon", &R::icon, &C::icon, "bar_chart"),
      column("color", &R::color, &C::color),
      column("entry_count", &R::entryCount, &C::entryCount, 0),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

// The annotations stay on the device that drew them.
const Fields<db::ResearchEntry, db::ResearchEntriesCompanion>& researchEntryFields() {
  using R = db::ResearchEntry;
  using C = db::ResearchEntriesCompanion;
  // `entry_date` is a local wall time for the same reason as a study's period, while the three
  // bookkeeping instants use the default form. `data` goes through parseAnswers instead of the
  // plain JSON parser, so a value of the wrong type fails the entry. Swapping in `_parseJsonField`
  // directly would drop that type check.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("study_id", &R::studyId, &C::studyId),
      column("user_id", &R::userId, &C::userId),
      column("trade_id", &R::tradeId, &C::tradeId),
      instant("entry_date", &R::entryDate, &C::entryDate, Instant::local),
      column("ticker", &R::ticker, &C::ticker),
      column("session", &R::session, &C::session),
      structured("data", &R::data, &C::data, &parseAnswers),
      column("screenshot_path", &R::screenshotPath, &C::screenshotPath),
      column("screenshot_storage_path", &R::screenshotStoragePath, &C::screenshotStoragePath),
      column("notes", &R::notes, &C::notes),
      column("sort_order", &R::sortOrder, &C::sortOrder),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

}  // namespace

// The local and UTC forms of the instants are chosen in the field lists, so these functions need
// no date handling of their own.
Json serializeResearchGroup(const db::ResearchGroup& row) { return writeRow(row, researchGroupFields()); }
Json serializeResearchStudy(const db::ResearchStudy& row) { return writeRow(row, researchStudyFields()); }
Json serializeResearchEntry(const db::ResearchEntry& row) { return writeRow(row, researchEntryFields()); }

db::ResearchGroupsCompanion deserializeResearchGroup(const Json& row) {
  return readRow(row, "research_groups", researchGroupFields());
}
db::ResearchStudiesCompanion deserializeResearchStudy(const Json& row) {
  return readRow(row, "research_studies", researchStudyFields());
}
// A bad `data` value surfaces here as a CloudRowError, and the caller gets no companion for that
// entry.
db::ResearchEntriesCompanion deserializeResearchEntry(const Json& row) {
  return readRow(row, "research_entries", researchEntryFields());
}

}  // namespace vp
