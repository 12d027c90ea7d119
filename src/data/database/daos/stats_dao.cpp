#include "data/database/daos/stats_dao.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

#include "data/database/app_database.h"
#include "data/database/pausing_read.h"

namespace vp::db {

namespace {

const std::string& joinedSelect() {
  static const std::string sql = "SELECT " + tradeStatsDataTable().selectColumnsSql("s") +
                                 " FROM trade_stats_data s INNER JOIN trades t ON t.id = s.trade_id";
  return sql;
}

template <class... A>
StatsDao::Rows selectJoined(Connection& db, const char* tail, const A&... binds) {
  std::string sql = joinedSelect();
  sql += ' ';
  sql += tail;
  std::lock_guard lock(db.mutex());
  Statement st = db.prepare(sql);
  st.bindAll(binds...);
  StatsDao::Rows rows;
  while (st.step()) rows.push_back(tradeStatsDataTable().readRow(st));
  return rows;
}

std::unique_ptr<WatchQuery> watchRows(AppDatabase& db, std::function<StatsDao::Rows()> query,
                                      StatsDao::RowsListener onRows,
                                      StatsDao::ErrorListener onError) {
  auto run = [query = std::move(query), onRows = std::move(onRows),
              onError = std::move(onError)] {
    StatsDao::Rows rows;
    try {
      rows = query();
    } catch (...) {
      if (onError) onError(std::current_exception());
      return;
    }
    onRows(rows);
  };
  auto watch = db.watchTables({"trades", "trade_stats_data"}, run);
  run();
  return watch;
}

constexpr const char* kSheetNewestFirst =
    "WHERE t.sheet_id = ? AND t.deleted_at IS NULL ORDER BY s.entry_date DESC";
constexpr const char* kSheetContextNewestFirst =
    "WHERE t.sheet_id = ? AND t.context = ? AND t.deleted_at IS NULL ORDER BY s.entry_date DESC";
// "+" keeps the (user, date) index from being chosen for the order: it would walk every
// trade of the user for each setup instead of the setup's own rows through (user, setup).
constexpr const char* kSetupNewestFirst =
    "WHERE s.user_id = ? AND s.setup = ? AND t.deleted_at IS NULL ORDER BY +s.entry_date DESC";

// Values per IN list: a shorter list is padded with its last value to the next size, so
// that only these few statement texts are ever prepared.
constexpr size_t kInSizes[] = {1, 16, 128};

// Runs `sqlHead` + " IN (?, ...)" over `values` in padded chunks, after `leading` binds,
// and hands each result row to `onRow`.
template <class V, class OnRow>
void selectIn(Connection& db, const std::string& sqlHead, const std::vector<std::string>& leading,
              const std::vector<V>& values, OnRow onRow) {
  for (size_t begin = 0; begin < values.size();) {
    const size_t left = values.size() - begin;
    size_t size = kInSizes[std::size(kInSizes) - 1];
    for (size_t s : kInSizes)
      if (s >= left) {
        size = s;
        break;
      }
    const size_t used = std::min(size, left);
    std::string sql = sqlHead + " IN (";
    for (size_t i = 0; i < size; ++i) sql += i ? ", ?" : "?";
    sql += ')';
    Statement st = db.prepare(sql);
    int at = 1;
    for (const auto& b : leading) st.bind(at++, b);
    for (size_t i = 0; i < size; ++i) st.bind(at++, values[begin + std::min(i, used - 1)]);
    while (st.step()) onRow(st);
    begin += used;
  }
}

}  // namespace

StatsDao::Rows StatsDao::getStatsForUser(const std::string& userId) {
  return tradeStatsDataTable().select(_db.connection(), "WHERE user_id = ?", userId);
}

StatsDao::Rows StatsDao::getActiveStatsForUser(const std::string& userId) {
  return selectJoined(_db.connection(), "WHERE s.user_id = ? AND t.deleted_at IS NULL", userId);
}

StatsDao::Rows StatsDao::getActiveStatsForSheet(const std::string& sheetId) {
  return selectJoined(_db.connection(), "WHERE t.sheet_id = ? AND t.deleted_at IS NULL", sheetId);
}

StatsDao::Rows StatsDao::getStatsForSheetNewestFirst(const std::string& sheetId) {
  return selectJoined(_db.connection(), kSheetNewestFirst, sheetId);
}

StatsDao::Rows StatsDao::getStatsForSheetNewestFirst(const std::string& sheetId, uint64_t& sequence) {
  Connection& conn = _db.connection();
  std::unique_lock lock(conn.mutex());
  bool mayPause = !conn.inTransaction();
  for (;;) {
    sequence = conn.changeSequence();
    // The same text as the in-place read, so the same order, ties included.
    Statement st = conn.prepare(joinedSelect() + " " + kSheetNewestFirst);
    st.bind(1, sheetId);
    Rows rows;
    PausingRead read(conn, lock, mayPause, sequence);
    while (read.next(st)) rows.push_back(tradeStatsDataTable().readRow(st));
    if (read.complete()) return rows;
    mayPause = false;
  }
}

std::optional<StatsDao::ChangedRows> StatsDao::getStatsForSheetChangedSince(const std::string& sheetId,
                                                                            const std::optional<std::string>& context,
                                                                            uint64_t since, size_t limit,
                                                                            uint64_t& sequence) {
  Connection& conn = _db.connection();
  std::lock_guard lock(conn.mutex());
  // The log holds committed writes only.
  if (conn.inTransaction()) return std::nullopt;
  sequence = conn.changeSequence();
  auto tradeRows = conn.rowsChangedSince("trades", since);
  if (!tradeRows) return std::nullopt;
  auto statsRows = conn.rowsChangedSince("trade_stats_data", since);
  if (!statsRows || tradeRows->size() + statsRows->size() > 2 * limit) return std::nullopt;
  std::set<std::string> ids;
  const std::vector<int64_t> tradeRowids(tradeRows->begin(), tradeRows->end());
  const std::vector<int64_t> statsRowids(statsRows->begin(), statsRows->end());
  selectIn(conn, "SELECT id FROM trades WHERE rowid", {}, tradeRowids,
           [&](Statement& st) { ids.insert(st.columnText(0)); });
  selectIn(conn, "SELECT trade_id FROM trade_stats_data WHERE rowid", {}, statsRowids,
           [&](Statement& st) { ids.insert(st.columnText(0)); });
  if (ids.size() > limit) return std::nullopt;
  ChangedRows out;
  out.tradeIds.assign(ids.begin(), ids.end());
  std::string head = joinedSelect() + " WHERE t.sheet_id = ? AND t.deleted_at IS NULL";
  std::vector<std::string> leading{sheetId};
  if (context) {
    head += " AND t.context = ?";
    leading.push_back(*context);
  }
  selectIn(conn, head + " AND s.trade_id", leading, out.tradeIds,
           [&](Statement& st) { out.rows.push_back(tradeStatsDataTable().readRow(st)); });
  return out;
}

StatsDao::Rows StatsDao::getStatsForSheetNewestFirstAt(const std::string& sheetId,
                                                       const std::optional<std::string>& context,
                                                       uint64_t& sequence) {
  Connection& conn = _db.connection();
  std::lock_guard lock(conn.mutex());
  sequence = conn.changeSequence();
  if (context) return selectJoined(conn, kSheetContextNewestFirst, sheetId, *context);
  return selectJoined(conn, kSheetNewestFirst, sheetId);
}

int64_t StatsDao::countStatsForUser(const std::string& userId) {
  return _db.connection()
      .queryInt("SELECT COUNT(*) FROM trade_stats_data s INNER JOIN trades t ON t.id = s.trade_id "
                "WHERE s.user_id = ? AND t.deleted_at IS NULL",
                userId)
      .value_or(0);
}

std::optional<TradeStatsDataData> StatsDao::getStatsByTradeIdRaw(const std::string& tradeId) {
  return tradeStatsDataTable().selectOne(_db.connection(), "WHERE trade_id = ?", tradeId);
}

int StatsDao::deleteStatsForTrade(const std::string& tradeId) {
  return tradeStatsDataTable().deleteWhere(_db.connection(), "trade_id = ?", tradeId);
}

std::unique_ptr<WatchQuery> StatsDao::watchStatsForSheet(const std::string& sheetId,
                                                         RowsListener onRows, ErrorListener onError) {
  Connection& db = _db.connection();
  return watchRows(
      _db,
      [&db, sheetId] {
        return selectJoined(db, kSheetNewestFirst, sheetId);
      },
      std::move(onRows), std::move(onError));
}

std::unique_ptr<WatchQuery> StatsDao::watchStatsForSheetByContext(const std::string& sheetId,
                                                                  const std::string& context,
                                                                  RowsListener onRows,
                                                                  ErrorListener onError) {
  Connection& db = _db.connection();
  return watchRows(
      _db,
      [&db, sheetId, context] {
        return selectJoined(db, kSheetContextNewestFirst, sheetId, context);
      },
      std::move(onRows), std::move(onError));
}

std::unique_ptr<WatchQuery> StatsDao::watchStatsForSetup(const std::string& userId,
                                                         const std::string& setup,
                                                         RowsListener onRows, ErrorListener onError) {
  Connection& db = _db.connection();
  // A commit re-runs every setup's watch; the setups whose rows it left as they were are
  // not handed the same list again (each one maps and recomputes what it is given).
  auto last = std::make_shared<std::optional<Rows>>();
  return watchRows(
      _db,
      [&db, userId, setup] {
        return selectJoined(db, kSetupNewestFirst, userId, setup);
      },
      [last, onRows = std::move(onRows)](const Rows& rows) {
        if (*last && **last == rows) return;
        *last = rows;
        onRows(rows);
      },
      // After a failed read the same rows are news again: they end the error.
      [last, onError = std::move(onError)](std::exception_ptr error) {
        last->reset();
        if (onError) onError(error);
      });
}

}  // namespace vp::db
