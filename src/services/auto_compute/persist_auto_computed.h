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

// The same for the given trades only (those that are live trades of the sheet), each
// read once: the cost follows the trades, not the sheet.
int persistAutoComputedColumns(const std::vector<std::string>& outputs, db::AppDatabase& db,
                               const std::set<std::string>& excludedFeeTypes, const std::string& sheetId,
                               double activeRisk, const std::vector<std::string>& tradeIds);

// The five outputs an import fills (net R, net and gross P&L, total fee, holding time).
// Never throws: a failure is logged and the import's result stands.
void backfillAfterImport(db::AppDatabase& db, const std::string& sheetId);
// The same for the trades an import wrote.
void backfillAfterImport(db::AppDatabase& db, const std::string& sheetId, const std::vector<std::string>& tradeIds);

}  // namespace vp
