#pragma once
// Reads of the statistics rows. Joined reads pair each row with its trade and drop the
// rows of soft-deleted trades (the row itself has no deletion mark).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

class StatsDao {
 public:
  using Rows = std::vector<TradeStatsDataData>;
  using RowsListener = std::function<void(const Rows&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  explicit StatsDao(AppDatabase& db) : _db(db) {}
  StatsDao(const StatsDao&) = delete;
  StatsDao& operator=(const StatsDao&) = delete;

  // Every row of the user, soft-deleted trades included; no join.
  Rows getStatsForUser(const std::string& userId);
  Rows getActiveStatsForUser(const std::string& userId);
  // By the trade's sheet, not the row's.
  Rows getActiveStatsForSheet(const std::string& sheetId);
  // The rows watchStatsForSheet delivers, read once.
  Rows getStatsForSheetNewestFirst(const std::string& sheetId);
  // The same rows for a worker: the connection is let go between batches of rows, so
  // others are not kept waiting for the whole read. `sequence` is the committed change
  // sequence the rows belong to (read again in one hold when a commit falls between).
  Rows getStatsForSheetNewestFirst(const std::string& sheetId, uint64_t& sequence);
  // What a sheet's statistics rows lost and gained since the committed change `since`:
  // the trades written since (their trade row or their statistics row), and the rows of
  // those still live in the sheet (and of `context` when given), as watchStatsForSheet
  // reads them. `sequence` becomes the change the rows are current with. Nullopt when the
  // connection's log cannot tell which trades were written (a DELETE, too long ago, an
  // open transaction), or when more than `limit` were: then read the sheet again.
  struct ChangedRows {
    std::vector<std::string> tradeIds;  // sorted, unique
    Rows rows;                          // in no particular order
  };
  std::optional<ChangedRows> getStatsForSheetChangedSince(const std::string& sheetId,
                                                          const std::optional<std::string>& context,
                                                          uint64_t since, size_t limit, uint64_t& sequence);
  // The rows watchStatsForSheet (or, with a context, watchStatsForSheetByContext)
  // delivers, and the change they are current with, in one hold of the connection.
  Rows getStatsForSheetNewestFirstAt(const std::string& sheetId, const std::optional<std::string>& context,
                                     uint64_t& sequence);
  int64_t countStatsForUser(const std::string& userId);
  // No join: the trade may be soft-deleted or missing.
  std::optional<TradeStatsDataData> getStatsByTradeIdRaw(const std::string& tradeId);
  int deleteStatsForTrade(const std::string& tradeId);

  // Watches emit the current list at once, then again after every committed write to
  // trades or trade_stats_data; newest entry date first, rows without one last, equal
  // dates by trade id (byte order). They
  // deliver on the committing thread; stopping (or dropping) the handle ends them.
  std::unique_ptr<WatchQuery> watchStatsForSheet(const std::string& sheetId, RowsListener onRows,
                                                 ErrorListener onError = {});
  std::unique_ptr<WatchQuery> watchStatsForSheetByContext(const std::string& sheetId,
                                                          const std::string& context,
                                                          RowsListener onRows,
                                                          ErrorListener onError = {});
  std::unique_ptr<WatchQuery> watchStatsForSetup(const std::string& userId, const std::string& setup,
                                                 RowsListener onRows, ErrorListener onError = {});

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
