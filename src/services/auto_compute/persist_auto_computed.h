#pragma once
// Writing the auto-computed columns of a whole sheet back to its trades.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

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

// The back-fill of one import run done on each row's cells before the row is written,
// instead of reading and rewriting the run's trades afterwards: the same cells, the same
// "upsert" outbox entry per trade the back-fill changes, in the order the pass after the
// run would queue them (newest created first, then in the order written). The sheet and
// its columns are read once, when it is made; make it after the run adds any column.
class ImportBackfill {
 public:
  ImportBackfill(db::AppDatabase& db, const std::string& sheetId);
  ~ImportBackfill();
  ImportBackfill(const ImportBackfill&) = delete;
  ImportBackfill& operator=(const ImportBackfill&) = delete;

  // The cells with the import's derived columns filled in, or nullopt when that changes
  // nothing. Never throws: a failure is logged and the cells stay as they are.
  std::optional<Json> apply(CellsRef cells) const;
  // The same on the cells themselves, without a copy of the row: whether it changed them.
  // On a failure the cells are as they were.
  bool applyTo(Json& cells) const;
  // A trade written with cells apply() changed; `pushNamespace`, when the caller knows it,
  // spares asking for it again.
  void rewritten(const std::string& tradeId, const std::string& userId, int64_t createdAt,
                 std::optional<std::string> pushNamespace = std::nullopt);
  // How many trades rewritten() has noted, and forgetting those noted after the first
  // `count` (their writes were rolled back).
  size_t rewrittenCount() const { return _written.size(); }
  void forgetRewrittenAfter(size_t count) {
    if (count < _written.size()) _written.erase(_written.begin() + static_cast<std::ptrdiff_t>(count), _written.end());
  }
  // Queues the entries of the rewritten trades; only the last one wakes the pusher.
  void enqueueOutbox();
  // The rest of the pass after a run whose new trades all went through applyTo: the
  // sheet's live trades that were there when this was made are back-filled and rewritten
  // with their statistics rows as that pass does, then the entries of every trade
  // rewritten are queued as enqueueOutbox() does, in the order the pass would queue them.
  // Throws on a database error; the caller's savepoint around it must roll it back.
  void completeSheet();
  // Whether the sheet has a column for any of the import's outputs: without one applyTo
  // changes nothing.
  bool active() const { return _setup != nullptr; }

 private:
  db::AppDatabase& _db;
  std::string _sheetId;
  int64_t _lastRowidBefore = 0;  // the highest rowid of any trade when this was made
  struct Setup;
  std::unique_ptr<Setup> _setup;  // null: the sheet or its output columns are missing
  struct Written {
    std::string tradeId;
    std::string userId;
    int64_t createdAt;
    std::optional<std::string> pushNamespace;
  };
  std::vector<Written> _written;
};

}  // namespace vp
