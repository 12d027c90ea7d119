#pragma once
// Writes an imported round trip together with its executions. The trade, its fills and
// their sync outbox entries go in one transaction, so none of them exists without the
// others.
//
// Written against the tables and the outbox store directly (not through the trade and
// fill data-access objects) so the insert, the fills and the outbox entries share one
// transaction without reaching into those classes.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/sync_queue.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trades.h"
#include "services/import/records/import_records.h"

namespace vp::db {
class AppDatabase;
class TradeStatsRebuilder;
}

namespace vp {

// The trade companion must carry its id and is inserted as it is. Each fill becomes a
// trade_fills row with a new ULID id, source "csv_import" and external id "<id>#<ULID>"
// (none when the fill has no id). Outbox entries: the trade's first, then the fills' in
// order, all "create" with payload "{}", each under the push namespace of its table and
// record (PushScopeHelper::namespaceFor), asked after the insert in the transaction.
//
// An error in the insert of the trade, a fill or an outbox entry rolls all of them back
// and is rethrown (the caller records the trade as failed). The statistics row is
// rebuilt in the same transaction; a failure there is logged and leaves the trade stored
// (the next rebuild of the trade writes the row), so the trade counts as imported.
// Throws std::invalid_argument when the companion has no id.
// `stats` (not owned) is the caller's statistics run for an import of many trades, its
// reads and statements shared by them; nullptr: a rebuild of its own.
InsertedTradeWithFills insertTradeAndFills(db::AppDatabase& db,
                                           const std::optional<std::vector<ImportedFill>>& fills,
                                           const std::optional<std::string>& sheetId,
                                           const db::TradesCompanion& trade,
                                           const std::string& userId, db::TradeStatsRebuilder* stats = nullptr,
                                           std::optional<int64_t> now = std::nullopt);

// What the inserts of one import run share: its statistics run, the push namespace of a
// new trade, which follows only from the trade's source and sheet and so is asked once per
// pair, and the fills, statistics rows and outbox entries of its trades, which nothing
// reads during the run and so wait to go in together. Lives inside the run's transaction;
// use it from one thread.
struct TradeInsertRun {
  explicit TradeInsertRun(db::AppDatabase& db);
  ~TradeInsertRun();
  // The namespace of a trade written in this run (PushScopeHelper::namespaceFor).
  std::string tradeNamespace(db::AppDatabase& db, const db::TradesCompanion& trade);
  // Writes the held fills, outbox entries and statistics rows, in the order of their
  // trades, in a few multi-row statements. Call it before the savepoint around the inserts
  // since the last flush ends; it throws when a fill or an outbox entry fails (that
  // savepoint must then roll back), and logs a statistics row that fails, leaving its
  // trade stored.
  void flush(db::AppDatabase& db);
  // Forgets what is held: the savepoint its trades were written in rolled back.
  void discard();

  std::unique_ptr<db::TradeStatsRebuilder> stats;
  std::map<std::pair<std::string, std::optional<std::string>>, std::string> tradeNamespaces;
  // The trades too wait for the flush: for a caller whose look-ups during the run never
  // need the run's own trades in the table.
  bool holdTrades = false;
  std::vector<db::TradesCompanion> heldTrades;
  std::vector<db::TradeFillsCompanion> heldFills;
  std::vector<db::SyncQueueCompanion> heldEntries;
};

// As above, with the reads and statements of `run` (not owned); the statistics row is
// rebuilt from the cells written, without reading the trade back. The fills, the statistics
// row and the outbox entries are held in `run` until its flush(); the caller holds a transaction or
// savepoint around each call and the flush, which a failed insert or flush must roll back:
// the insert takes none of its own. With `holdTrades` the trade itself is held too.
// The caller wakes the pusher once its transaction commits.
InsertedTradeWithFills insertTradeAndFills(db::AppDatabase& db,
                                           const std::optional<std::vector<ImportedFill>>& fills,
                                           const std::optional<std::string>& sheetId,
                                           const db::TradesCompanion& trade, const std::string& userId,
                                           TradeInsertRun& run, std::optional<int64_t> now = std::nullopt);
// The same, the trade moved into the run when it holds trades (left as moved-from then).
InsertedTradeWithFills insertTradeAndFills(db::AppDatabase& db,
                                           const std::optional<std::vector<ImportedFill>>& fills,
                                           const std::optional<std::string>& sheetId, db::TradesCompanion&& trade,
                                           const std::string& userId, TradeInsertRun& run,
                                           std::optional<int64_t> now = std::nullopt);

// Loads a held-back duplicate anyway: a new trade with the candidate's cells, external id
// and fingerprint, source "csv_import", the given label and imported/created/updated now,
// written with the candidate's fills. A candidate that matched a merged trade is never
// written (nullopt).
//
// `now` (epoch seconds, the clock's when none) lets a batch of loads share one time.
std::optional<InsertedTradeWithFills> insertDuplicateCandidate(
    db::AppDatabase& db, const ImportDuplicateCandidate& candidate, const std::string& sheetId,
    const std::string& sourceLabel, const std::string& userId, std::optional<int64_t> now = std::nullopt);

}  // namespace vp
