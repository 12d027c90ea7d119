#pragma once
// The generic mapped import: every data row of a previewed file becomes one trade of the
// sheet through the wizard's resolved column mappings. Rows already in the sheet come
// back as duplicate candidates instead of being inserted.
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "services/import/orders/order_asset_class.h"
#include "services/import/reading/content_parser.h"
#include "services/import/records/import_records.h"
#include "services/import/wizard/column_mapping.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

// Rows done, rows in all, label.
using ImportProgressCallback = std::function<void(int done, int total, const std::string& label)>;

// The one error of an import that has no live sheet to write into.
inline constexpr const char* kNoImportSheetMessage = "No sheet to import into: create a sheet, then import again";

struct MappedImportRequest;

// The mappings the rows are written through, or a result that ends the run before its
// first row.
using BeforeRowsOutcome = std::variant<ImportResult, std::vector<ColumnMapping>>;

struct MappedImportRequest {
  OrderAssetClass assetClass = OrderAssetClass::stocksForexCrypto;
  std::optional<std::string> dateFormat;
  // Only mappings whose target column exists are written; others are ignored.
  std::vector<ColumnMapping> mappings;
  ImportProgressCallback onProgress;  // may be empty
  ImportPreview preview;
  // The sheet the trades go into; without a live one nothing is written.
  std::optional<std::string> sheetId;
  std::optional<std::string> timezone;
  std::string userId;
  // Runs first, on the run's thread and inside its transaction, once the sheet is found
  // live: the writes the rows stand on (the sheet's template and its columns), which go
  // back with the run's. What it gives replaces `mappings`; a result ends the run there
  // and keeps nothing. May be empty.
  std::function<BeforeRowsOutcome(const MappedImportRequest&)> beforeRows;
  // Called on the run's thread once its writes are committed; never when they went back.
  std::function<void()> onKept;
};

class ImportService {
 public:
  explicit ImportService(db::AppDatabase& db) : _db(db) {}

  ImportPreview parseContent(std::string_view text) const;

  // The whole run is one transaction and each row a savepoint inside it: a failing row
  // becomes that row's ImportError and leaves nothing behind, and the others go on.
  // `warnings` (when given) receives what the run worked around, such as a time zone the
  // zone database does not know, or a number column's cell that held no number (one line
  // per cell, naming the row, the column and the text; the cell is left empty). Throws
  // only when the run's own transaction fails (what `beforeRows` or the progress callback
  // throws included): nothing of the run is kept then.
  ImportResult executeImport(const MappedImportRequest& request,
                             std::vector<std::string>* warnings = nullptr);

 private:
  db::AppDatabase& _db;  // not owned; outlives the service
};

}  // namespace vp
