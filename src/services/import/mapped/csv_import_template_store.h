#pragma once
// Writes of saved mapping templates. Each write is recorded for cloud sync when a user
// is signed in (`sync` enabled); signed out, the row is written and nothing is queued.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/import/wizard/column_mapping.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class SyncService;

// What a save records of one import besides its name.
struct CsvImportTemplateValues {
  std::optional<std::string> dateFormat;
  std::string delimiter = ",";
  std::optional<std::string> fallbackCurrency;
  int64_t headerRowIndex = 0;
  std::vector<ColumnMapping> mappings;  // placeholders included, in the wizard's order
  std::optional<std::string> timezone;
};

// `sync` may be null (no sync engine). Errors of the database or of the sync step reach
// the caller.
std::string createCsvImportTemplate(db::AppDatabase& db, SyncService* sync, const std::string& userId,
                                    const std::string& name, const CsvImportTemplateValues& values);
// Replaces mappings and reading options; name, owner and creation time stay.
void overwriteCsvImportTemplate(db::AppDatabase& db, SyncService* sync, const std::string& templateId,
                                const CsvImportTemplateValues& values);
void renameCsvImportTemplate(db::AppDatabase& db, SyncService* sync, const std::string& templateId,
                             const std::string& name);
// The row stays (for sync) with its deletion time set.
void deleteCsvImportTemplate(db::AppDatabase& db, SyncService* sync, const std::string& templateId);

}  // namespace vp
