/*
 * Carries out the sheet selector's commands: switch, rename, save as template, delete, and share
 * with a mentor or withdraw. The commands write to the local database first, then refresh the
 * providers and queue the changed rows when sync is enabled. Deletion is split in two:
 * deleteSheetRows does the database and outbox work without a container and returns a
 * SheetDeletion, which applySheetDeletion then brings into the providers. Sharing pushes the sheet
 * and its template before it asks the mentor service for the share.
 */
#include "state/providers/sheet_selector_actions.h"

#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/ulid.h"
#include "services/mentor_service.h"
#include "services/sync_outbox_batch.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state {

namespace {

constexpr int kMaxShareBatches = 20;

// Null stands for both a missing and a disabled service, so callers need one check. The pointer is
// not owning; use it within the current call and do not store it.
SyncService* enabledSync(ProviderContainer& container) {
  SyncService* sync = container.read(syncServiceProvider).get();
  return sync && sync->isEnabled() ? sync : nullptr;
}

}  // namespace

void switchSheet(ProviderContainer& container, const std::string& sheetId) {
  auto db = container.read(databaseProvider);
  const std::string userId = container.read(currentUserIdProvider);
  auto& sheets = db->sheetsDao();
  // Must be read before setDefaultSheet, which would make this return the new sheet.
  const auto previous = sheets.getDefaultSheet(userId);
  sheets.setDefaultSheet(userId, sheetId);
  container.notifier(selectedSheetIdProvider).set(sheetId);
  // The template follows the sheet; if the sheet is not found, the selected template stays as it
  // was.
  if (auto sheet = sheets.getSheet(sheetId)) container.notifier(selectedTemplateIdProvider).set(sheet->templateId);
  // Invalidated after both selections are set, then read straight away so that the new values are
  // made from the new selection.
  container.invalidate(currentSheetProvider);
  container.invalidate(currentTemplateProvider);
  (void)container.read(currentSheetProvider);
  (void)container.read(currentTemplateProvider);
  if (SyncService* sync = enabledSync(container)) {
    // Changing the default affects the old default sheet too, so both are queued: going from A to
    // B queues A, then B. Choosing the sheet that is already the default queues it once.
    if (previous && previous->id != sheetId) sync->enqueueRecord("sheets", previous->id, true);
    sync->enqueueRecord("sheets", sheetId);
  }
}

void renameSheet(ProviderContainer& container, const std::string& sheetId, const std::string& name) {
  container.read(databaseProvider)->sheetsDao().renameSheet(sheetId, name);
  container.invalidate(currentSheetProvider);
  container.invalidate(userSheetsProvider);
  if (SyncService* sync = enabledSync(container)) sync->enqueueRecord("sheets", sheetId);
}

// Copies the template the sheet uses, not the sheet's trades, and queues the copy with its
// columns, as a template without them would be incomplete elsewhere.
std::string saveSheetAsTemplate(ProviderContainer& container, const db::Sheet& sheet, const std::string& name) {
  auto db = container.read(databaseProvider);
  std::string id = db->templateDao().duplicateTemplate(sheet.templateId, name, container.read(currentUserIdProvider));
  container.invalidate(userTemplatesProvider);
  enqueueTemplateWithColumns(*db, enabledSync(container), id);
  return id;
}

// Reports failures in `out.error` instead of throwing, and the other fields tell how far it got.
// The first entry of `remaining` becomes the new default, so the caller decides the order and must
// leave the deleted sheet out.
SheetDeletion deleteSheetRows(db::AppDatabase& db, SyncService* sync, const std::string& userId,
                              const std::string& sheetId, const std::vector<db::Sheet>& remaining) {
  SheetDeletion out;
  auto fail = [&out] {
    try {
      // Rethrows the exception being handled to read its text, so `fail` may be called only from
      // inside a catch block; elsewhere this would end the program.
      throw;
    } catch (const std::exception& e) {
      out.error = e.what();
    } catch (...) {
      out.error = "unknown error";
    }
  };
  try {
    out.tradeIds = db.sheetsDao().softDeleteSheet(sheetId);
    // Set before the new default is chosen: if that step fails, the result says the sheet is
    // deleted, carries an error and has no target.
    out.sheetDeleted = true;
    if (!remaining.empty()) {
      db.sheetsDao().setDefaultSheet(userId, remaining.front().id);
      out.target = remaining.front();
    }
  } catch (...) {
    fail();
    return out;
  }
  if (!sync || !sync->isEnabled()) return out;
  // A failure here does not undo the deletion; the result keeps its trade ids and target and gains
  // an error.
  try {
    // One transaction keeps a large sheet's entries quick; they wait for the next push.
    db.transaction([&] {
      sync->enqueueRecord("sheets", sheetId, true);
      for (const auto& id : out.tradeIds) sync->enqueueRecord("trades", id, true);
    });
    if (out.target) sync->enqueueRecord("sheets", out.target->id);
  } catch (...) {
    fail();
  }
  return out;
}

// Without a target, because no sheet remained or the deletion failed, the selections are left
// alone. The lists are refreshed in both cases.
void applySheetDeletion(ProviderContainer& container, const SheetDeletion& deletion) {
  if (deletion.target) {
    container.notifier(selectedSheetIdProvider).set(deletion.target->id);
    container.notifier(selectedTemplateIdProvider).set(deletion.target->templateId);
  }
  container.invalidate(currentSheetProvider);
  container.invalidate(userSheetsProvider);
}

void shareSheetWithMentor(ProviderContainer& container, MentorService& mentor,
                          const db::MentorRelationship& relationship, const std::string& sheetId,
                          std::function<void(std::exception_ptr error)> done) {
  if (SyncService* sync = enabledSync(container)) {
    auto db = container.read(databaseProvider);
    if (auto sheet = db->sheetsDao().getSheet(sheetId)) {
      sync->enqueueRecord("sheets", sheetId);
      // The template and its columns go along because the sheet refers to them by id.
      sync->enqueueRecord("table_templates", sheet->templateId);
      for (const auto& column : db->templateDao().getColumnsForTemplate(sheet->templateId))
        sync->enqueueRecord("template_columns", column.id);
    }
    // The condition does the work: each push sends one batch, and the loop stops at the first that
    // returns false or after 20. It runs before the share, so that the rows go out first.
    for (int i = 0; i < kMaxShareBatches && sync->push(); ++i) {
    }
  }
  // Skipped when the relationship already shares trades.
  if (!relationship.shareTrades) mentor.updateShareSettings(relationship.id);
  mentor.setSheetSharing(newUlid(), relationship.id, sheetId, std::move(done));
}

// Looks through each mentor relationship, as one sheet can be shared with several mentors. Rows
// with `isShared` off are passed over, so the result holds current shares only.
std::vector<std::string> sheetShareRowIds(ProviderContainer& container, const std::string& sheetId) {
  std::vector<std::string> ids;
  const auto mentors = StreamNotifier<MentorRelationshipList>::liveValue(container.read(menteeMentorsProvider));
  for (const auto& rel : mentors) {
    const auto& rows = StreamNotifier<SharedTradeSheetList>::liveValue(container.read(sharedSheetsProvider(rel.id)));
    for (const auto& row : rows)
      if (row.sheetId == sheetId && row.isShared) ids.push_back(row.id);
  }
  return ids;
}

// The ids are gathered before the first removal, so removing does not disturb the lists being
// read. Returns how many rows were removed, 0 when the sheet is not shared.
int disconnectSheetFromMentor(ProviderContainer& container, MentorService& mentor, const std::string& sheetId) {
  const auto ids = sheetShareRowIds(container, sheetId);
  for (const auto& id : ids) mentor.removeSharedSheet(id);
  return int(ids.size());
}

}  // namespace vp::state
