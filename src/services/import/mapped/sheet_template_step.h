#pragma once
// The writes a mapped import makes on the sheet's template before its first row: the
// template made the user's own (copy-on-write), the wizard's mappings carried over to it,
// the time columns of time splits, the columns the mappings ask for (created, reused or
// revived), the file's option values merged into dropdown columns and the sheet's
// currency. It runs inside the import's transaction, so a run that fails, is cancelled or
// keeps nothing takes these writes back with its rows.
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/field_registry.h"
#include "services/import/mapped/import_service.h"

namespace vp {

// What the wizard's state holds as the run starts, read where that state lives.
struct SheetTemplateStepInput {
  std::string sheetId;
  std::string templateId;  // the wizard's current template
  bool templateIsSystem = false;
  bool recordCopy = false;  // a copy made here goes into the outbox (signed in)
  std::string userId;
  std::vector<ColumnMapping> mappings;          // the wizard's list
  std::vector<db::FieldRegistryData> registry;  // empty while it has not loaded
  std::optional<std::string> fallbackCurrency;
};

struct SheetTemplateStep {
  std::string templateId;  // the template the rows go under: the copy after copy-on-write
  // The wizard's list carried over to that template, with the time-split mappings added.
  std::vector<ColumnMapping> mappings;
  // The resolved mappings the rows are written through; empty when none resolved, and the
  // sheet's currency is then left alone.
  std::vector<ColumnMapping> active;
  bool createdColumns = false;  // some mapping asked for a column to be made
};

// Reports "Creating N new columns..." and "Starting import..." through `onProgress` (may be
// empty). One column that cannot be made costs only its own mapping; any other database
// failure is thrown.
SheetTemplateStep prepareSheetTemplate(db::AppDatabase& db, const SheetTemplateStepInput& input,
                                       const ImportPreview& preview, const ImportProgressCallback& onProgress);

}  // namespace vp
