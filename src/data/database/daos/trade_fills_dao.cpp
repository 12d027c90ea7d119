/*
 * Stores, moves and counts the fills of trades. Locally made fills enter through insertFills and
 * pulled ones through upsertFromCloud, which respects an earlier move by reparentFills to a
 * user-organized trade. Deleting only stamps deleted_at, so the plain reads and counts filter on
 * it, while the methods ending in Raw see every row. Methods that take or collect many ids work
 * through them in chunks under one hold of the connection's lock.
 */
#include "data/database/daos/trade_fills_dao.h"

#include "data/database/app_database.h"
#include "data/database/helpers/id_chunks.h"
#include "data/database/tables/trades.h"
#include "domain/utils/time_utils.h"

namespace vp::db {

void TradeFillsDao::insertFills(const std::vector<TradeFillsCompanion>& fills) {
  if (fills.empty()) return;
  // Runs over the whole list first, so a missing value in the last fill is reported before the
  // first one is written.
  for (const TradeFillsCompanion& fill : fills) {
    for (const auto& column : tradeFillsTable().columns()) {
      if (column.spec().required() && !column.access().present(fill)) {
        // The table's insert names every missing value and throws before preparing SQL.
        tradeFillsTable().insert(_db.connection(), fill);
      }
    }
  }
  _db.transaction([&] {
    Connection& db = _db.connection();
    for (const TradeFillsCompanion& fill : fills) tradeFillsTable().insert(db, fill);
  });
}

void TradeFillsDao::upsertFromCloud(const TradeFillsCompanion& fill) {
  // The id finds the local row and spares it from the delete below, so nothing can be done without
  // one.
  if (!fill.id) throw InvalidDataError("Invalid data: a pulled fill carries no id");
  const std::string& id = *fill.id;
  Connection& db = _db.connection();

  std::optional<std::string> keepTradeId;
  // Decides before the write whether the local parent wins. Say the fill sits under trade B while
  // the cloud names A: if B's source is userOrganized, B is remembered, otherwise A is taken. If
  // B's row is missing, the source is empty and A is taken too. The raw read makes this hold for
  // soft-deleted fills as well.
  if (auto local = getFillRaw(id); local && fill.tradeId && *fill.tradeId != local->tradeId) {
    auto source = db.queryText("SELECT source FROM trades WHERE id = ?", local->tradeId);
    if (source && *source == tradeSourceValue(TradeSource::userOrganized)) {
      keepTradeId = local->tradeId;
    }
  }

  db.transaction([&] {
    // The outer optional tells whether the column was sent, the inner whether it is null. Without
    // a real external id and a user there is nothing to match copies by. The delete removes rows
    // for good, soft-deleted ones included.
    if (fill.externalId && *fill.externalId && fill.userId) {
      db.run("DELETE FROM trade_fills WHERE user_id = ? AND external_id = ? AND id <> ?",
             *fill.userId, **fill.externalId, id);
    }
    tradeFillsTable().upsert(db, fill);
    // Has to follow the upsert, which has just written the cloud's trade_id over the local one.
    if (keepTradeId) {
      db.run("UPDATE trade_fills SET trade_id = ?, updated_at = ? WHERE id = ?", *keepTradeId,
             nowSeconds(), id);
    }
  });
}

std::optional<TradeFill> TradeFillsDao::getFillRaw(const std::string& id) {
  return tradeFillsTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

// The rowid gives fills with the same fill_time a fixed order.
std::vector<TradeFill> TradeFillsDao::getFillsForTrade(const std::string& tradeId) {
  return tradeFillsTable().select(_db.connection(),
                                  "WHERE trade_id = ? AND deleted_at IS NULL ORDER BY fill_time, rowid",
                                  tradeId);
}

// The query captures this DAO, which must therefore outlive the watch, and its own copy of the
// trade id, since the caller's reference may be gone at the next commit.
std::unique_ptr<WatchQuery> TradeFillsDao::watchFillsForTrade(const std::string& tradeId,
                                                              FillsListener onRows,
                                                              ErrorListener onError) {
  return _db.watchRows<std::vector<TradeFill>>(
      {"trade_fills"},
      [this, tradeId] {
        return getFillsForTrade(tradeId);
      },
      std::move(onRows), std::move(onError));
}

std::vector<std::string> TradeFillsDao::getFillIdsForTradesRaw(const std::vector<std::string>& tradeIds) {
  std::vector<std::string> ids;
  if (tradeIds.empty()) return ids;
  Connection& db = _db.connection();
  std::lock_guard lock(db.mutex());
  // SQLite limits the bound parameters of a statement, so the ids go in chunks. Removing
  // duplicates first matters here: a trade named in two chunks would return its fills twice.
  forEachIdChunk(distinctIds(tradeIds), [&](auto first, auto last) {
    Statement st = db.prepare("SELECT id FROM trade_fills WHERE trade_id IN (" +
                              placeholders(static_cast<size_t>(last - first)) + ")");
    bindIds(st, 1, first, last);
    while (st.step()) ids.push_back(st.columnText(0));
  });
  return ids;
}

std::vector<std::string> TradeFillsDao::softDeleteFillsForTrade(const std::string& tradeId) {
  Connection& db = _db.connection();
  std::vector<std::string> ids;
  // Held from the SELECT through the last UPDATE, so no other thread using the lock can add or
  // delete a fill in between and the returned ids match the stamped rows.
  std::lock_guard lock(db.mutex());
  {
    Statement st = db.prepare("SELECT id FROM trade_fills WHERE trade_id = ? AND deleted_at IS NULL");
    st.bind(1, tradeId);
    while (st.step()) ids.push_back(st.columnText(0));
  }
  if (ids.empty()) return ids;
  const int64_t now = nowSeconds();
  forEachIdChunk(ids, [&](auto first, auto last) {
    Statement st = db.prepare("UPDATE trade_fills SET deleted_at = ?, updated_at = ? WHERE id IN (" +
                              placeholders(static_cast<size_t>(last - first)) + ")");
    st.bind(1, now);
    st.bind(2, now);
    // Ids start at parameter 3 because the two timestamps take 1 and 2.
    bindIds(st, 3, first, last);
    st.run();
  });
  return ids;
}

// A repeated id does no harm, as the row just gets the same trade again. Fills moved under a
// user-organized trade are the ones upsertFromCloud later keeps there.
void TradeFillsDao::reparentFills(const std::vector<std::string>& fillIds,
                                  const std::string& newTradeId) {
  if (fillIds.empty()) return;
  Connection& db = _db.connection();
  const int64_t now = nowSeconds();
  std::lock_guard lock(db.mutex());
  forEachIdChunk(fillIds, [&](auto first, auto last) {
    Statement st = db.prepare("UPDATE trade_fills SET trade_id = ?, updated_at = ? WHERE id IN (" +
                              placeholders(static_cast<size_t>(last - first)) + ")");
    st.bind(1, newTradeId);
    st.bind(2, now);
    bindIds(st, 3, first, last);
    st.run();
  });
}

// Does not look at the trade, so live fills of a soft-deleted trade count here, unlike in
// countFillsForConnection.
int64_t TradeFillsDao::countAllUserFills(const std::string& userId) {
  return _db.connection()
      .queryInt("SELECT COUNT(id) FROM trade_fills WHERE user_id = ? AND deleted_at IS NULL", userId)
      .value_or(0);
}

// The broker connection is stored on the trade, hence the join; a fill whose trade row is missing
// drops out.
int64_t TradeFillsDao::countFillsForConnection(const std::string& userId,
                                               const std::string& brokerConnectionId) {
  return _db.connection()
      .queryInt("SELECT COUNT(f.id) FROM trade_fills f INNER JOIN trades t ON t.id = f.trade_id "
                "WHERE f.user_id = ? AND f.deleted_at IS NULL AND t.deleted_at IS NULL "
                "AND t.broker_connection_id = ?",
                userId, brokerConnectionId)
      .value_or(0);
}

VerifiedFillCount TradeFillsDao::countVerifiedForTrade(const std::string& tradeId) {
  Connection& db = _db.connection();
  VerifiedFillCount count;
  count.total =
      db.queryInt("SELECT COUNT(id) FROM trade_fills WHERE trade_id = ? AND deleted_at IS NULL", tradeId)
          .value_or(0);
  // Repeats the filter of the total and adds the hash test, which asks only that the hash is not
  // null.
  count.verified = db.queryInt("SELECT COUNT(id) FROM trade_fills WHERE trade_id = ? AND "
                               "deleted_at IS NULL AND verified_hash IS NOT NULL",
                               tradeId)
                       .value_or(0);
  return count;
}

}  // namespace vp::db
