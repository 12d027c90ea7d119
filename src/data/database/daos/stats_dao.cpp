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

// Past this many rows a read gives back the pages it touched.
constexpr size_t kRowsForRelease = 1000;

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
  if (rows.size() >= kRowsForRelease) {
    db.releaseMemory();
    rows.shrink_to_fit();
  }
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

// Equal dates by trade id: an order a reader can keep by itself, so that a row that joins
// or moves is put in place without reading the sheet again.
constexpr const char* kSheetNewestFirst =
    "WHERE t.sheet_id = ? AND t.deleted_at IS NULL ORDER BY s.entry_date DESC, s.trade_id";
constexpr const char* kSheetContextNewestFirst =
    "WHERE t.sheet_id = ? AND t.context = ? AND t.deleted_at IS NULL ORDER BY s.entry_date DESC, s.trade_id";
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
    if (read.complete()) {
      conn.releaseMemory();
      // Grown by doubling, the list would hold room for up to as many rows again.
      rows.shrink_to_fit();
      return rows;
    }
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
  // A row deleted since is no longer there to say whose it was: its delete named it.
  auto deleted = conn.keysDeletedSince("trade_stats_data", since);
  if (!deleted) return std::nullopt;
  ids.insert(deleted->begin(), deleted->end());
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
  // Named, so that a reader of the change log still learns whose row went.
  return _db.connection().deleteNamed(tradeStatsDataTable().name(), "trade_id", tradeId);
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

namespace {

// What a setup's watch keeps between runs: its last rows, their trade ids, and the commit
// they were read at.
struct SetupWatchState {
  std::optional<StatsDao::Rows> last;
  std::set<std::string> tradeIds;
  uint64_t sequence = 0;
};

// Above this many changed rows one commit is cheaper to answer by reading the setup again.
constexpr size_t kSetupChangeCheckLimit = 512;

// Whether the commits since `state.sequence` may have touched the setup's rows: true when
// the change log cannot tell, when a changed row no longer exists, or when a changed row
// is (or was, by its trade id) one of the setup's. Called with the connection locked.
bool setupRowsMayHaveChanged(Connection& conn, const SetupWatchState& state, const std::string& userId,
                             const std::string& setup) {
  if (!state.last || conn.inTransaction()) return true;
  auto tradeRows = conn.rowsChangedSince("trades", state.sequence);
  auto statsRows = conn.rowsChangedSince("trade_stats_data", state.sequence);
  if (!tradeRows || !statsRows || tradeRows->size() + statsRows->size() > kSetupChangeCheckLimit) return true;
  bool touched = false;
  size_t found = 0;
  std::vector<std::string> others;
  const std::vector<int64_t> statsRowids(statsRows->begin(), statsRows->end());
  selectIn(conn, "SELECT trade_id, (user_id = ? AND setup = ?) FROM trade_stats_data WHERE rowid", {userId, setup},
           statsRowids, [&](Statement& st) {
             ++found;
             if (st.columnInt(1) != 0 || state.tradeIds.count(st.columnText(0))) touched = true;
           });
  if (touched || found != statsRowids.size()) return true;
  found = 0;
  const std::vector<int64_t> tradeRowids(tradeRows->begin(), tradeRows->end());
  selectIn(conn, "SELECT id FROM trades WHERE rowid", {}, tradeRowids, [&](Statement& st) {
    ++found;
    std::string id = st.columnText(0);
    if (state.tradeIds.count(id)) touched = true;
    else others.push_back(std::move(id));
  });
  if (touched || found != tradeRowids.size()) return true;
  // A trade of the setup that was not among its rows (deleted, now restored) has an
  // unchanged statistics row: look it up by trade id.
  if (!others.empty())
    selectIn(conn, "SELECT 1 FROM trade_stats_data WHERE user_id = ? AND setup = ? AND trade_id", {userId, setup},
             others, [&](Statement&) { touched = true; });
  return touched;
}

}  // namespace

std::unique_ptr<WatchQuery> StatsDao::watchStatsForSetup(const std::string& userId,
                                                         const std::string& setup,
                                                         RowsListener onRows, ErrorListener onError) {
  Connection& db = _db.connection();
  // A commit re-runs every setup's watch. The change log tells most setups that the
  // commit left their rows alone, so they read nothing; the others read again and hand on
  // their rows only when those differ from the last ones (each listener maps and
  // recomputes what it is given).
  auto state = std::make_shared<SetupWatchState>();
  auto run = [&db, userId, setup, state, onRows = std::move(onRows), onError = std::move(onError)] {
    std::optional<Rows> changed;
    try {
      std::lock_guard lock(db.mutex());
      if (!setupRowsMayHaveChanged(db, *state, userId, setup)) {
        state->sequence = db.changeSequence();
        return;
      }
      const uint64_t sequence = db.changeSequence();
      Rows rows = selectJoined(db, kSetupNewestFirst, userId, setup);
      state->sequence = sequence;
      if (state->last && *state->last == rows) return;
      state->tradeIds.clear();
      for (const auto& r : rows) state->tradeIds.insert(r.tradeId);
      state->last = rows;
      changed = std::move(rows);
    } catch (...) {
      // After a failed read the same rows are news again: they end the error.
      state->last.reset();
      if (onError) onError(std::current_exception());
      return;
    }
    onRows(*changed);
  };
  auto watch = _db.watchTables({"trades", "trade_stats_data"}, run);
  run();
  return watch;
}

}  // namespace vp::db
