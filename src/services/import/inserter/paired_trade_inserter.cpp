#include "services/import/inserter/paired_trade_inserter.h"

#include <iterator>
#include <stdexcept>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/json_text_reader.h"
#include "data/database/tables/trade_fills.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/push_scope_helper.h"

namespace vp {

namespace {

constexpr const char* kImportSource = "csv_import";

// The entry takes the push namespace of its row, so a mentor-shared sheet's trades reach
// the mentor under local-plus-mentor storage. Asked once the row is written.
db::SyncQueueCompanion createEntry(PushScopeHelper& scope, const std::string& table,
                                   const std::string& recordId, int64_t now, const std::string& userId) {
  return db::makeOutboxEntry(table, recordId, "create", userId, now, scope.namespaceFor(table, recordId));
}

InsertedTradeWithFills insertTrade(db::AppDatabase& db, const std::optional<std::vector<ImportedFill>>& fills,
                                   const std::optional<std::string>& sheetId, const db::TradesCompanion& trade,
                                   const std::string& userId, db::TradeStatsRebuilder* stats, TradeInsertRun* run,
                                   std::optional<int64_t> nowOverride, db::TradesCompanion* givenUp = nullptr) {
  if (!trade.id) throw std::invalid_argument("insertTradeAndFills: the trade has no id");
  const std::string tradeId = *trade.id;
  const int64_t now = nowOverride.value_or(nowSeconds());

  std::vector<db::TradeFillsCompanion> fillRows;
  if (fills) {
    fillRows.reserve(fills->size());
    for (const ImportedFill& f : *fills) {
      db::TradeFillsCompanion c;
      const std::string fillId = newUlid();
      c.id = fillId;
      c.tradeId = tradeId;
      c.userId = userId;
      c.sheetId = db::Value<std::optional<std::string>>(std::in_place, sheetId);
      // One execution can feed several round trips; the suffix keeps stored ids unique.
      std::optional<std::string> externalId;
      if (f.externalId && !f.externalId->empty()) externalId = *f.externalId + "#" + fillId;
      c.externalId = db::Value<std::optional<std::string>>(std::in_place, externalId);
      c.fillTime = f.time / 1000 - (f.time % 1000 < 0 ? 1 : 0);
      c.side = f.side;
      c.price = f.price;
      c.quantity = f.quantity;
      c.commission = f.commission;
      c.source = std::string(kImportSource);
      c.createdAt = now;
      c.updatedAt = now;
      fillRows.push_back(std::move(c));
    }
  }

  db::SyncQueueDao& outbox = db.syncQueueDao();
  bool held = false;
  auto hold = [&] {
    if (held || !run || !run->holdTrades) return;
    held = true;
    if (givenUp) run->heldTrades.push_back(std::move(*givenUp));
    else run->heldTrades.push_back(trade);
  };
  auto write = [&] {
    db::Connection& conn = db.connection();
    // A held trade goes into the run once the rest of the write has read it.
    if (!run || !run->holdTrades) db::tradesTable().insert(conn, trade);
    if (!run) {
      for (const auto& row : fillRows) db::tradeFillsTable().insert(conn, row);
    }

    // Inside the transaction: an entry written after the commit could fail and leave a
    // stored trade that never syncs.
    PushScopeHelper scope(db);
    if (run) {
      // Held fills are not in the table either: they go where their trade goes.
      const std::string ns = run->tradeNamespace(db, trade);
      run->heldEntries.push_back(db::makeOutboxEntry("trades", tradeId, "create", userId, now, ns));
      for (const auto& row : fillRows)
        run->heldEntries.push_back(db::makeOutboxEntry("trade_fills", *row.id, "create", userId, now, ns));
      std::move(fillRows.begin(), fillRows.end(), std::back_inserter(run->heldFills));
    } else {
      outbox.enqueue(createEntry(scope, "trades", tradeId, now, userId), /*silent=*/true);
      for (const auto& row : fillRows) {
        outbox.enqueue(createEntry(scope, "trade_fills", *row.id, now, userId), /*silent=*/true);
      }
    }

    // A held trade is not in the table yet, so its row comes from the cells as a read
    // would give them back; one the row cannot come from is written first and read.
    const bool fromCells = run && trade.userId && trade.sheetId && trade.data;
    if (run && !fromCells) {
      hold();
      run->flush(db);
    }
    // A failed rebuild leaves the stored trade, which the next rebuild of the trade
    // completes: a savepoint of its own, or the one statement it writes.
    try {
      if (fromCells) {
        if (db::cellsReadBackAsGiven(*trade.data))
          run->stats->holdWritten(tradeId, *trade.userId, *trade.sheetId, *trade.data);
        else
          run->stats->holdWritten(tradeId, *trade.userId, *trade.sheetId,
                                  db::readJsonText(trade.data->dump()).value_or(Json::object()));
      } else if (run) {
        run->stats->rebuild(tradeId);
      } else if (stats) stats->rebuild(tradeId);
      else db::syncTradeStats(db, tradeId);
    } catch (const std::exception& e) {
      debugLog("Import", "Statistics rebuild failed for trade " + tradeId + ": " + e.what());
    }
    hold();
  };
  // A run's caller holds a savepoint around each insert; a savepoint per insert on top of it
  // would copy every page the insert touches once more.
  if (run) {
    // The run's caller wakes the pusher once its transaction commits.
    write();
  } else {
    db.transaction(write);
    // One wake-up for the pusher, once the entries are committed.
    db::SyncQueueDao::onEnqueue().notify();
  }
  return InsertedTradeWithFills{tradeId};
}

}  // namespace

TradeInsertRun::TradeInsertRun(db::AppDatabase& db)
    : stats(std::make_unique<db::TradeStatsRebuilder>(db.connection())) {}
TradeInsertRun::~TradeInsertRun() {
  // Held rows are the caller's to flush inside their savepoint; gone now, say so.
  if (!heldTrades.empty() || !heldEntries.empty() || !heldFills.empty())
    debugLog("Import", "An insert run ended with " + std::to_string(heldTrades.size()) + " trades, " +
                           std::to_string(heldFills.size()) + " fills and " + std::to_string(heldEntries.size()) +
                           " outbox entries unwritten");
}

void TradeInsertRun::flush(db::AppDatabase& db) {
  // The trades, fills and entries first: a failing one throws before any statistics row
  // of the flush is written, and what is held is dropped, its savepoint to roll back.
  auto write = [&](auto& held, auto&& insert) {
    if (held.empty()) return;
    auto rows = std::move(held);
    held.clear();
    try {
      insert(rows);
    } catch (...) {
      discard();
      throw;
    }
  };
  db::Connection& conn = db.connection();
  write(heldTrades, [&](auto& rows) { db::tradesTable().insertBatch(conn, rows.data(), rows.size()); });
  write(heldFills, [&](auto& rows) { db::tradeFillsTable().insertBatch(conn, rows.data(), rows.size()); });
  write(heldEntries, [&](auto& rows) { db.syncQueueDao().enqueueMany(rows, /*silent=*/true); });
  for (const auto& [tradeId, error] : stats->flushWritten())
    debugLog("Import", "Statistics rebuild failed for trade " + tradeId + ": " + error);
}

void TradeInsertRun::discard() {
  heldTrades.clear();
  heldFills.clear();
  heldEntries.clear();
  stats->dropWritten();
}

std::string TradeInsertRun::tradeNamespace(db::AppDatabase& db, const db::TradesCompanion& trade) {
  // Asked of the source and sheet, not of the row: a held trade is not in the table yet.
  const std::string source = trade.source ? *trade.source : std::string();
  const std::optional<std::string> sheetId = trade.sheetId ? *trade.sheetId : std::nullopt;
  const auto key = std::make_pair(source, sheetId);
  auto known = tradeNamespaces.find(key);
  if (known == tradeNamespaces.end())
    known = tradeNamespaces.emplace(key, PushScopeHelper(db).namespaceForNewTrade(source, sheetId)).first;
  return known->second;
}

InsertedTradeWithFills insertTradeAndFills(db::AppDatabase& db,
                                           const std::optional<std::vector<ImportedFill>>& fills,
                                           const std::optional<std::string>& sheetId,
                                           const db::TradesCompanion& trade, const std::string& userId,
                                           db::TradeStatsRebuilder* stats, std::optional<int64_t> now) {
  return insertTrade(db, fills, sheetId, trade, userId, stats, nullptr, now);
}

InsertedTradeWithFills insertTradeAndFills(db::AppDatabase& db,
                                           const std::optional<std::vector<ImportedFill>>& fills,
                                           const std::optional<std::string>& sheetId,
                                           const db::TradesCompanion& trade, const std::string& userId,
                                           TradeInsertRun& run, std::optional<int64_t> now) {
  return insertTrade(db, fills, sheetId, trade, userId, nullptr, &run, now);
}

InsertedTradeWithFills insertTradeAndFills(db::AppDatabase& db,
                                           const std::optional<std::vector<ImportedFill>>& fills,
                                           const std::optional<std::string>& sheetId, db::TradesCompanion&& trade,
                                           const std::string& userId, TradeInsertRun& run,
                                           std::optional<int64_t> now) {
  return insertTrade(db, fills, sheetId, trade, userId, nullptr, &run, now, &trade);
}

std::optional<InsertedTradeWithFills> insertDuplicateCandidate(
    db::AppDatabase& db, const ImportDuplicateCandidate& candidate, const std::string& sheetId,
    const std::string& sourceLabel, const std::string& userId, std::optional<int64_t> nowOverride) {
  if (candidate.mergedAnchorId) return std::nullopt;
  const int64_t now = nowOverride.value_or(nowSeconds());
  db::TradesCompanion t;
  t.id = newUlid();
  t.userId = userId;
  t.sheetId = db::Value<std::optional<std::string>>(std::in_place, sheetId);
  t.data = candidate.data;
  t.createdAt = now;
  t.updatedAt = now;
  t.importedAt = db::Value<std::optional<int64_t>>(std::in_place, now);
  t.externalId = db::Value<std::optional<std::string>>(std::in_place, candidate.externalId);
  t.fingerprint = db::Value<std::optional<std::string>>(std::in_place, candidate.fingerprint);
  t.source = std::string(kImportSource);
  t.sourceLabel = db::Value<std::optional<std::string>>(std::in_place, sourceLabel);
  return insertTradeAndFills(db, candidate.fills, sheetId, t, userId, nullptr, now);
}

}  // namespace vp
