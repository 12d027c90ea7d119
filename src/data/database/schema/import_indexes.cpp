#include "data/database/schema/import_indexes.h"

#include "data/database/connection.h"

namespace vp::db {

void createImportLookupIndexes(Connection& db) {
  // Not limited to live rows: trades merged into another row are soft-deleted and still
  // count as already imported.
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_trades_sheet_fingerprint "
      "ON trades(user_id, sheet_id, fingerprint) WHERE fingerprint IS NOT NULL");
  db.execute(
      "CREATE INDEX IF NOT EXISTS idx_trades_sheet_external "
      "ON trades(user_id, sheet_id, external_id) WHERE external_id IS NOT NULL");
}

}  // namespace vp::db
