/*
 * Carries template changes from the database to the screens: each editing function writes first,
 * hands the change to sync, then invalidates the template list, so that a reread finds the stored
 * rows. The two functions that move the selection set the sheet id and the template id together.
 * Nothing is caught here, so a write that throws leaves the selection and the providers as they
 * were.
 */
#include "state/providers/sheet_template_actions.h"

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "services/sync_outbox_batch.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state {

namespace {
constexpr const char* kCopySuffix = " (copy)";
}  // namespace

// Both ids are set before the invalidations, so a reread they cause finds the new pair.
void selectCreatedSheet(ProviderContainer& container, const CreatedSheet& created) {
  container.notifier(selectedSheetIdProvider).set(created.sheetId);
  container.notifier(selectedTemplateIdProvider).set(created.templateId);
  container.invalidate(currentSheetProvider);
  container.invalidate(userSheetsProvider);
}

// The new id goes to the sync helper, which gets the service as a bare pointer borrowed for the
// call.
std::string createTemplate(ProviderContainer& container, const std::string& name) {
  auto db = container.read(databaseProvider);
  std::string id = createTemplateWithRequiredColumns(*db, container.read(currentUserIdProvider), name);
  enqueueTemplateWithColumns(*db, container.read(syncServiceProvider).get(), id);
  container.invalidate(userTemplatesProvider);
  return id;
}

void renameTemplate(ProviderContainer& container, const std::string& templateId, const std::string& name) {
  container.read(databaseProvider)->templateDao().renameTemplate(templateId, name);
  // Only the template's own row is queued, as a rename leaves its columns alone; with no service
  // or sync off, the new name stays local.
  if (auto sync = container.read(syncServiceProvider); sync && sync->isEnabled())
    sync->enqueueRecord("table_templates", templateId);
  container.invalidate(userTemplatesProvider);
}

std::string duplicateTemplate(ProviderContainer& container, const db::TableTemplate& tpl) {
  auto db = container.read(databaseProvider);
  // The name comes from the passed row, not a fresh read: "Swing" gives "Swing (copy)", and
  // copying that gives "Swing (copy) (copy)".
  std::string id = db->templateDao().duplicateTemplate(tpl.id, tpl.name + kCopySuffix,
                                                       container.read(currentUserIdProvider));
  enqueueTemplateWithColumns(*db, container.read(syncServiceProvider).get(), id);
  container.invalidate(userTemplatesProvider);
  return id;
}

void deleteTemplate(ProviderContainer& container, const std::string& templateId) {
  auto db = container.read(databaseProvider);
  // The qualifier picks the three-argument function of the outer namespace, not this wrapper.
  vp::deleteTemplate(*db, templateId, container.read(syncServiceProvider).get());
  container.invalidate(userTemplatesProvider);
}

std::optional<db::Sheet> switchToTemplateSheet(ProviderContainer& container, const std::string& templateId) {
  auto db = container.read(databaseProvider);
  auto sheet = makeTemplateSheetDefault(*db, templateId, container.read(currentUserIdProvider),
                                        container.read(syncServiceProvider).get());
  // Leaving before the selection is touched keeps the current sheet shown.
  if (!sheet) return std::nullopt;
  container.notifier(selectedSheetIdProvider).set(sheet->id);
  container.notifier(selectedTemplateIdProvider).set(templateId);
  container.invalidate(currentSheetProvider);
  container.invalidate(currentTemplateProvider);
  return sheet;
}

}  // namespace vp::state
