/*
 * Saves, replaces, renames and soft-deletes import templates through the templates DAO, then
 * queues the touched row for sync. Each function writes first and calls recordForSync second, so a
 * write that throws queues nothing. The queue gets only the table name and the template id, not
 * the values.
 */
#include "services/import/mapped/csv_import_template_store.h"

#include "data/database/app_database.h"
#include "data/database/daos/csv_import_templates_dao.h"
#include "services/import/mapped/import_template.h"
#include "services/sync_service.h"

namespace vp {
namespace {

// A null or disabled sync makes this a no-op, which lets the callers pass their pointer on
// unchecked.
void recordForSync(SyncService* sync, const std::string& templateId) {
  if (sync && sync->isEnabled()) sync->enqueueRecord("csv_import_templates", templateId);
}

}  // namespace

std::string createCsvImportTemplate(db::AppDatabase& db, SyncService* sync, const std::string& userId,
                                    const std::string& name, const CsvImportTemplateValues& values) {
  // The id comes from the DAO, so the row can't be queued before this call returns.
  const std::string id = db.csvImportTemplatesDao().createTemplate(
      userId, name, encodeMappings(values.mappings), values.delimiter, values.headerRowIndex,
      values.fallbackCurrency, values.timezone, values.dateFormat);
  recordForSync(sync, id);
  return id;
}

void overwriteCsvImportTemplate(db::AppDatabase& db, SyncService* sync, const std::string& templateId,
                                const CsvImportTemplateValues& values) {
  db.csvImportTemplatesDao().overwriteTemplate(templateId, encodeMappings(values.mappings), values.delimiter,
                                               values.headerRowIndex, values.fallbackCurrency, values.timezone,
                                               values.dateFormat);
  recordForSync(sync, templateId);
}

void renameCsvImportTemplate(db::AppDatabase& db, SyncService* sync, const std::string& templateId,
                             const std::string& name) {
  db.csvImportTemplatesDao().renameTemplate(templateId, name);
  recordForSync(sync, templateId);
}

void deleteCsvImportTemplate(db::AppDatabase& db, SyncService* sync, const std::string& templateId) {
  // The deletion is queued like an edit, under the id of the row that remains.
  db.csvImportTemplatesDao().softDeleteTemplate(templateId);
  recordForSync(sync, templateId);
}

}  // namespace vp
