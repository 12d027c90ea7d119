/*
 * Settles, in one transaction, whether the sheet and the template this device made give way to
 * ones the account already had. The sheet is decided first, because dropping it can free the
 * template it was using. Both decisions rank rows by creation time and then id, so the order in
 * which rows are read does not matter. Outbox entries are written silently inside the transaction,
 * and the pusher is woken once after it.
 */
#include "services/sheets/first_sheet_adoption.h"

#include <tuple>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/time_utils.h"
#include "services/sync_outbox_batch.h"
#include "services/sync_service.h"

namespace vp {

namespace {

// Strict order by creation time, then id: (99, "z") comes before (100, "a"), and (100, "a") before
// (100, "b"). A row is never earlier than itself.
bool earlier(int64_t aCreated, const std::string& aId, int64_t bCreated, const std::string& bId) {
  return std::tie(aCreated, aId) < std::tie(bCreated, bId);
}

}  // namespace

FirstSheetAdoption adoptAccountFirstSheet(db::AppDatabase& db, const std::string& userId,
                                          const std::optional<std::string>& ownSheetId,
                                          const std::optional<std::string>& ownTemplateId, SyncService* sync) {
  const bool syncOn = sync && sync->isEnabled();
  bool queued = false;
  FirstSheetAdoption out = db.transaction([&] {
    FirstSheetAdoption r;
    db::Connection& conn = db.connection();
    auto& sheets = db.sheetsDao();
    if (ownSheetId) {
      const auto own = sheets.getSheet(*ownSheetId);
      // An absent count does not equal 0, so the sheet is then treated as in use and kept.
      const bool empty = own && conn.queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ?", *ownSheetId) == 0;
      if (own && empty) {
        std::optional<db::Sheet> keeper;
        for (const auto& s : sheets.getSheetsForUser(userId)) {
          if (s.id == own->id || s.name != own->name) continue;
          const bool hasTrades = conn.queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ?", s.id).value_or(0) > 0;
          // With an own sheet made at 100, a namesake made at 200 qualifies only if it has trades,
          // while one made at 50 qualifies even when empty.
          if (!hasTrades && !earlier(s.createdAt, s.id, own->createdAt, own->id)) continue;
          if (!keeper || earlier(s.createdAt, s.id, keeper->createdAt, keeper->id)) keeper = s;
        }
        if (keeper) {
          const bool wasDefault = own->isDefault;
          sheets.softDeleteSheet(own->id);
          // The default flag moves only if the dropped sheet held it; otherwise the user's present
          // default stays.
          if (wasDefault) sheets.setDefaultSheet(userId, keeper->id);
          r.droppedSheetId = own->id;
          r.keptSheetId = keeper->id;
          if (syncOn) {
            sync->enqueueRecord("sheets", own->id, /*silent=*/true);
            sync->enqueueRecord("sheets", keeper->id, /*silent=*/true);
            queued = true;
          }
        }
      }
    }
    if (ownTemplateId) {
      auto& templates = db.templateDao();
      const auto own = templates.getTemplate(*ownTemplateId);
      bool older = false;
      if (own && !own->deletedAt && own->isDefault) {
        for (const auto& t : templates.getTemplatesForUser(userId))
          older = older || (t.id != own->id && t.isDefault && earlier(t.createdAt, t.id, own->createdAt, own->id));
      }
      // Asked after the sheet step, so a sheet dropped above no longer counts as using the
      // template.
      if (older && !sheets.getSheetsForTemplate(own->id).empty()) {
        // Still in use: it stays, no longer the default, so the user has one default again.
        conn.run("UPDATE table_templates SET is_default = 0, updated_at = ? WHERE id = ?", nowSeconds(), own->id);
        if (syncOn) {
          sync->enqueueRecord("table_templates", own->id, /*silent=*/true);
          queued = true;
        }
      } else if (older) {
        // Their ids are taken while they are live; the pusher reads the deleted rows.
        std::vector<std::string> columnIds;
        for (const auto& c : templates.getColumnsForTemplate(own->id)) columnIds.push_back(c.id);
        templates.softDeleteTemplate(own->id);
        // A deletion is a change like any other: the other devices take it as the newer row.
        const int64_t now = nowSeconds();
        conn.run("UPDATE table_templates SET updated_at = ? WHERE id = ?", now, own->id);
        r.droppedTemplateId = own->id;
        if (syncOn) {
          sync->enqueueRecord("table_templates", own->id, /*silent=*/true);
          enqueueRecordsInOneTransaction(db, sync->userId(), "template_columns", columnIds, now, /*silent=*/true);
          queued = true;
        }
      }
    }
    return r;
  });
  // Reached only when the transaction did not throw, so the pusher is not woken for entries that
  // were rolled back.
  if (queued) db::SyncQueueDao::onEnqueue().notify();
  return out;
}

}  // namespace vp
