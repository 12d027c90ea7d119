#pragma once
// The multi-row writes behind the create-sheet dialog and template management. Each runs
// in one transaction together with its outbox entries, so a failure at any step leaves
// the database as it was and a retry starts clean.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "services/sheets/sheet_creation_mode.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

class SyncService;

struct CreateSheetRequest {
  std::string userId;
  std::string name;  // trimmed here; must not be blank
  SheetCreationMode mode = SheetCreationMode::defaultColumns;
  std::string templateId;                 // the chosen template, for fromTemplate only
  std::optional<std::string> currency;    // trimmed here; none or blank keeps the column default
  std::optional<std::string> brokerType;  // set: a broker sheet of this type
  std::optional<std::string> brokerConnectionId;
};

struct CreatedSheet {
  std::string sheetId;
  std::string templateId;
  bool operator==(const CreatedSheet&) const = default;
};

// Writes the sheet's own template when the mode asks for one ("<name> Template",
// auto-generated, with the default journal columns or none), the sheet, makes it the
// user's only default sheet and, while `sync` is enabled, queues the sheet, the new
// template with its columns and the previous default sheet, waking the pusher once
// after the commit.
// Throws what the failing step threw (std::invalid_argument for a blank name or a
// missing template id); nothing is written then. `sync` may be null.
CreatedSheet createSheet(db::AppDatabase& db, const CreateSheetRequest& request, SyncService* sync);

// A user template named `name` (trimmed, not blank) holding the columns the statistics
// need, in registry order. Queues nothing. Returns its id.
std::string createTemplateWithRequiredColumns(db::AppDatabase& db, const std::string& userId,
                                              const std::string& name);

// Soft-deletes the template and its columns and, while `sync` is enabled, queues one
// silent "table_templates" entry, all in one transaction.
void deleteTemplate(db::AppDatabase& db, const std::string& templateId, SyncService* sync);

// Makes the first live sheet of the template the user's default sheet and queues the
// previous default (silent) and the chosen sheet while `sync` is enabled. None, and
// nothing written, when no live sheet uses the template.
std::optional<db::Sheet> makeTemplateSheetDefault(db::AppDatabase& db, const std::string& templateId,
                                                  const std::string& userId, SyncService* sync);

// One row of template management.
struct TemplateOverview {
  db::TableTemplate tpl;
  std::vector<std::string> sheetNames;  // live sheets using it, in the order read
  int64_t columnCount = 0;              // live columns
  bool operator==(const TemplateOverview&) const = default;
};

// The user's templates that were not made automatically, in the database's order.
std::vector<TemplateOverview> loadTemplateOverview(db::AppDatabase& db, const std::string& userId);

}  // namespace vp
