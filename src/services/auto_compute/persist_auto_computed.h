#pragma once
// Writing the auto-computed columns of a whole sheet back to its trades.
#include <set>
#include <string>
#include <vector>

namespace vp::db {
class AppDatabase;
}

namespace vp {

// Recomputes `outputs` (auto outputs only; others are ignored) for every live trade of the
// sheet and returns how many were rewritten. The trades are read, recomputed and written
// in one transaction (a savepoint inside a caller's); the outbox entries follow it, and
// only the last one wakes the pusher. A database error rolls the pass back, queues
// nothing and reaches the caller.
int persistAutoComputedColumns(const std::vector<std::string>& outputs, db::AppDatabase& db,
                               const std::set<std::string>& excludedFeeTypes, const std::string& sheetId,
                               double activeRisk);

// The five outputs an import fills (net R, net and gross P&L, total fee, holding time).
// Never throws: a failure is logged and the import's result stands.
void backfillAfterImport(db::AppDatabase& db, const std::string& sheetId);

}  // namespace vp
