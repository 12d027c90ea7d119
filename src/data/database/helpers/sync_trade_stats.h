#pragma once
// Rebuilds a trade's statistics row from its cells, its sheet and the sheet's template.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "domain/compute/trade_stats_readers.h"
#include "domain/utils/trade_cells.h"

namespace vp::db {

class AppDatabase;
class Connection;

// One transaction (a savepoint inside a caller's transaction): reads the trade, its
// sheet, the template's live semantic columns and, when the currency needs it, the
// sheet's broker connection; then writes the row, or deletes it when the cells hold no
// statistic. A missing trade or sheet, or a trade whose cells are unreadable, changes
// nothing. A database error rolls the rebuild back, leaving the previous row, and is
// rethrown.
void syncTradeStats(AppDatabase& db, const std::string& tradeId);
// The same on a bare connection, for work that runs while the database is still opening
// (the upgrade steps).
void syncTradeStats(Connection& db, const std::string& tradeId);

// The same rebuild for many trades in a row (a bulk pass, an import): the sheets, their
// templates' columns and broker connections are read once per rebuilder, and its
// statements are prepared once and bound per trade. A caller that changes a sheet, a
// template's columns or a broker connection during the run calls forgetReads() before the
// next rebuild; use it from one thread.
class TradeStatsRebuilder {
 public:
  explicit TradeStatsRebuilder(Connection& db);
  ~TradeStatsRebuilder();
  TradeStatsRebuilder(const TradeStatsRebuilder&) = delete;
  TradeStatsRebuilder& operator=(const TradeStatsRebuilder&) = delete;

  // As syncTradeStats, one transaction (a savepoint inside a caller's) per trade.
  void rebuild(const std::string& tradeId);
  // As rebuild() for each of many trades (a bulk pass), in one transaction (the caller's,
  // when it has one): rows of trades that have none go in with a few multi-row inserts.
  // A trade named twice is rebuilt once. A database error throws; in the caller's
  // transaction the rows written before it stay for the caller to keep or roll back.
  void rebuildAll(const std::vector<std::string>& tradeIds);
  // For a trade the caller has just rewritten with `cells` in its transaction: the row
  // from those cells at once, in one statement and without a savepoint of its own (a
  // failure throws, and the caller's transaction takes the trade's rewrite back with
  // it). Cells a read would not give back as they are go through rebuild() instead.
  void rebuildRewritten(const std::string& tradeId, const std::string& userId,
                        const std::optional<std::string>& sheetId, CellsRef cells);
  // For a trade the caller has just written in this transaction: its row from the user,
  // sheet and cells it wrote instead of reading them back, held until flushWritten(),
  // which writes the held rows in a few multi-row statements. The caller flushes inside
  // the savepoint it wrote the trades in, and drops the held rows (dropWritten) when that
  // savepoint rolls back. A trade no statistic reads has its row deleted at once; any
  // other rebuild of the run writes the held rows first, so rows go in in the order they
  // were asked for.
  void holdWritten(const std::string& tradeId, const std::string& userId, const std::optional<std::string>& sheetId,
                   CellsRef cells);
  // Writes the held rows. A statement that fails is undone by SQLite and its rows, and
  // those after it, are written one at a time (a row that is there after all is
  // upserted). Returns the trades whose row could not be written (also those of a write
  // made before another rebuild), each with its error; their trades stay as they are.
  std::vector<std::pair<std::string, std::string>> flushWritten();
  void dropWritten();
  // Drops what the run has read of sheets, columns and connections; the next rebuild reads
  // them again.
  void forgetReads();

 private:
  template <class F>
  void rebuildWith(F&& body);
  struct Run;
  std::unique_ptr<Run> _run;
};

// Whether stored cells read back as these: a non-finite number is stored as null.
bool cellsReadBackAsGiven(CellsRef cells);

// The full row the rebuild writes (every column present).
TradeStatsDataCompanion tradeStatsCompanion(const std::string& tradeId, const std::string& userId,
                                            const std::optional<std::string>& sheetId,
                                            const TradeStatsValues& values, bool usePlannedRisk);

}  // namespace vp::db
