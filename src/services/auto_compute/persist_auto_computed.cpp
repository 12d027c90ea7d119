/*
 * Fills derived trade columns from each trade's own cells, either over trades already stored or on
 * rows an import has yet to write. Stored trades go through persist(), which reads, recomputes and
 * updates them in one transaction and then adds the outbox entries. ImportBackfill splits the same
 * work: its constructor reads the sheet's columns, apply() or applyTo() fills a row, rewritten()
 * notes it, and enqueueOutbox() or completeSheet() queues the notes. It has to be made before the
 * run inserts trades, because it records the highest rowid at that moment.
 */
#include "services/auto_compute/persist_auto_computed.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <exception>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/id_chunks.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/helpers/trade_aggregation.h"
#include "data/database/helpers/trade_rows.h"
#include "data/database/json_text_reader.h"
#include "domain/compute/auto_compute_deps.h"
#include "domain/compute/cell_readers.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/push_scope_helper.h"

namespace vp {

namespace {

// What the outbox entry needs of a rewritten trade; the transaction hands these out and the cells
// stay behind.
struct Rewritten {
  std::string tradeId;
  std::string userId;
};

// The live trades of the sheet among `ids`, newest created first and equal times in the
// order of `ids`, as the sheet's own list gives them.
std::vector<db::Trade> liveTradesAmong(db::AppDatabase& db, const std::string& sheetId,
                                       const std::vector<std::string>& ids) {
  const std::vector<std::string> distinct = db::distinctIds(ids);
  std::vector<db::Trade> trades;
  db::Connection& conn = db.connection();
  // Held until the return, so all the chunks are read under one lock.
  std::lock_guard lock(conn.mutex());
  db::forEachIdChunk(distinct, [&](auto first, auto last) {
    db::Statement st = conn.prepare(db::tradesTable().selectSql() + " WHERE sheet_id = ? AND deleted_at IS NULL AND id IN (" +
                                    db::placeholders(static_cast<size_t>(last - first)) + ")");
    // Parameter 1 is the sheet, so the ids of the chunk start at 2, as the placeholders in the
    // query do.
    st.bind(1, sheetId);
    db::bindIds(st, 2, first, last);
    for (db::Trade& t : db::readTradeRowsSkippingUnreadable(st)) trades.push_back(std::move(t));
  });
  // The query has no ORDER BY and the ids come in chunks, so the order is made here. With ids b,
  // a, c and creation times a=5, b=5, c=9 the result is c, b, a: c is the newest, and b stands
  // before a in `distinct`. The keys are views into `distinct`, which must stay unchanged while
  // the map is in use.
  std::unordered_map<std::string_view, size_t> position;
  for (size_t i = 0; i < distinct.size(); ++i) position.emplace(distinct[i], i);
  std::sort(trades.begin(), trades.end(), [&](const db::Trade& a, const db::Trade& b) {
    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    return position.at(a.id) < position.at(b.id);
  });
  return trades;
}

// What TradesDao::updateTrade does, with the pass's statistics run: the trade's new cells
// and its statistics row from them, inside the caller's transaction.
void rewriteTrade(db::Connection& conn, db::TradeStatsRebuilder& stats, const std::string& tradeId,
                  const std::string& userId, const std::optional<std::string>& sheetId, Json cells, int64_t now) {
  db::TradesCompanion update;
  update.data = std::move(cells);
  update.updatedAt = now;
  db::tradesTable().update(conn, update, "id = ?", tradeId);
  // The statistics are built from the cells held in `update`, so they match what was just written;
  // `cells` itself has been moved from by now.
  stats.rebuildRewritten(tradeId, userId, sheetId, *update.data);
}

// Both forms: every live trade of the sheet, or those among `tradeIds`.
int persist(const std::vector<std::string>& outputs, db::AppDatabase& db, const std::set<std::string>& excludedFeeTypes,
            const std::string& sheetId, double activeRisk, const std::vector<std::string>* tradeIds) {
  // Repeats are dropped and the first-seen order is kept: A, B, A becomes A, B when both are auto
  // outputs.
  std::vector<std::string> wanted;
  for (const auto& o : outputs)
    if (isAutoOutput(o) && std::find(wanted.begin(), wanted.end(), o) == wanted.end()) wanted.push_back(o);
  if (wanted.empty()) return 0;
  // A null pointer means the whole sheet, an empty list means no trade. Mixing them up would make
  // an import that wrote nothing recompute the entire sheet.
  if (tradeIds && tradeIds->empty()) return 0;

  // Trades are read inside the transaction that writes them, so an edit committed
  // between the read and the write cannot be overwritten by a stale cell map.
  std::vector<Rewritten> rewritten = db.transaction([&] {
    std::vector<Rewritten> done;
    auto sheet = db.sheetsDao().getSheet(sheetId);
    if (!sheet) return done;
    const ColumnRefs columns = db::columnRefsOf(db.templateDao().getColumnsForTemplate(sheet->templateId));
    const auto typeToColumn = outputColumnsByType(columns);
    const bool anyColumn = std::any_of(wanted.begin(), wanted.end(),
                                       [&](const std::string& o) { return typeToColumn.count(o) > 0; });
    // One wanted output with a column is enough to go on. With none, the empty list makes the
    // result 0 and nothing is queued.
    if (!anyColumn) return done;

    // One time for the whole pass, so trades rewritten together carry the same updatedAt.
    const int64_t now = nowSeconds();
    db::Connection& conn = db.connection();
    // One statistics run for the pass: the sheet and its columns are read once.
    db::TradeStatsRebuilder stats(conn);
    const std::vector<db::Trade> trades =
        tradeIds ? liveTradesAmong(db, sheetId, *tradeIds) : db.tradesDao().getTradesForSheet(sheetId);
    for (const auto& trade : trades) {
      auto cells = backfillForTrade(columns, excludedFeeTypes, wanted, typeToColumn, trade.data, activeRisk);
      // No cells back means there is nothing to change: the trade is not written, keeps its
      // updatedAt, and is neither counted nor queued.
      if (!cells) continue;
      rewriteTrade(conn, stats, trade.id, trade.userId, std::optional<std::string>(trade.sheetId), std::move(*cells), now);
      done.push_back({trade.id, trade.userId});
    }
    return done;
  });

  // One wake-up for the whole pass: only the last entry signals the pusher.
  for (size_t i = 0; i < rewritten.size(); ++i) {
    // The last argument is true for every entry but the final one: three trades give true, true,
    // false. An exception in the transaction leaves this loop unreached.
    PushScopeHelper::enqueueWithNamespace(db, rewritten[i].tradeId, rewritten[i].userId, "upsert",
                                          i + 1 < rewritten.size());
  }
  return static_cast<int>(rewritten.size());
}

// Shared by the sheet pass and ImportBackfill, so both fill the same outputs.
const std::vector<std::string>& importOutputs() {
  static const std::vector<std::string> kOutputs{"NET_RISK_RESULT", "PNL_NET", "PNL_GROSS", "TOTAL_FEE",
                                                 "HOLDING_TIME"};
  return kOutputs;
}

void backfill(db::AppDatabase& db, const std::string& sheetId, const std::vector<std::string>* tradeIds) {
  auto fail = [&](const std::string& error) {
    debugLog("backfillAfterImport", "sheet=" + sheetId + " failed: " + error);
  };
  try {
    // No excluded fee types and an active risk of 0, the same arguments ImportBackfill passes, so
    // both routes compute from equal inputs.
    persist(importOutputs(), db, {}, sheetId, 0, tradeIds);
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("unknown error");
  }
}

}  // namespace

int persistAutoComputedColumns(const std::vector<std::string>& outputs, db::AppDatabase& db,
                               const std::set<std::string>& excludedFeeTypes, const std::string& sheetId,
                               double activeRisk) {
  return persist(outputs, db, excludedFeeTypes, sheetId, activeRisk, nullptr);
}

int persistAutoComputedColumns(const std::vector<std::string>& outputs, db::AppDatabase& db,
                               const std::set<std::string>& excludedFeeTypes, const std::string& sheetId,
                               double activeRisk, const std::vector<std::string>& tradeIds) {
  return persist(outputs, db, excludedFeeTypes, sheetId, activeRisk, &tradeIds);
}

void backfillAfterImport(db::AppDatabase& db, const std::string& sheetId) { backfill(db, sheetId, nullptr); }

void backfillAfterImport(db::AppDatabase& db, const std::string& sheetId, const std::vector<std::string>& tradeIds) {
  backfill(db, sheetId, &tradeIds);
}

// Filled once by the constructor and not changed afterwards, so the const methods can use it row
// after row without reading the sheet or its columns again.
struct ImportBackfill::Setup {
  ColumnRefs columns;
  std::map<std::string, std::string> typeToColumn;
  std::vector<std::string> wanted;
  std::vector<std::string> ordered;  // `wanted` in computation order
};

// `_setup` stays null when the sheet is missing, when it has no column for the outputs, or when
// reading fails. The object can still be used then: apply() and applyTo() change nothing, while
// trades noted through rewritten() are still queued.
ImportBackfill::ImportBackfill(db::AppDatabase& db, const std::string& sheetId) : _db(db), _sheetId(sheetId) {
  try {
    auto sheet = db.sheetsDao().getSheet(sheetId);
    if (!sheet) return;
    auto setup = std::make_unique<Setup>();
    setup->columns = db::columnRefsOf(db.templateDao().getColumnsForTemplate(sheet->templateId));
    setup->typeToColumn = outputColumnsByType(setup->columns);
    for (const auto& o : importOutputs())
      if (isAutoOutput(o)) setup->wanted.push_back(o);
    const bool anyColumn = std::any_of(setup->wanted.begin(), setup->wanted.end(),
                                       [&](const std::string& o) { return setup->typeToColumn.count(o) > 0; });
    setup->ordered = inComputationOrder(setup->wanted);
    if (!anyColumn) return;
    // Read before `_setup` is stored, so an active object has its limit in place. If the highest
    // rowid is 120, completeSheet() takes rows up to 120 and leaves out a trade inserted later as
    // 121. An empty table gives null, hence 0.
    _lastRowidBefore = db.connection().queryInt("SELECT max(rowid) FROM trades").value_or(0);
    _setup = std::move(setup);
  } catch (const std::exception& e) {
    debugLog("backfillAfterImport", "sheet=" + sheetId + " failed: " + e.what());
  }
}

// Defined here because the unique_ptr can destroy Setup only where that type is complete.
ImportBackfill::~ImportBackfill() = default;

// Leaves the given cells alone and returns a new set. An inactive object, cells that are not an
// object, a failure and a row with nothing to change all give nullopt, so the caller can simply
// write its own cells.
std::optional<Json> ImportBackfill::apply(CellsRef cells) const {
  if (!_setup || !cells.is_object()) return std::nullopt;
  try {
    return backfillForTrade(_setup->columns, {}, _setup->wanted, _setup->typeToColumn, cells, 0);
  } catch (const std::exception& e) {
    debugLog("backfillAfterImport", std::string("failed: ") + e.what());
    return std::nullopt;
  }
}

// Works through the outputs in computation order and keeps the old value of each cell it replaces,
// so a failure can be undone without having copied the whole row.
bool ImportBackfill::applyTo(Json& cells) const {
  if (!_setup || !cells.is_object()) return false;
  // backfillForTrade's pass, writing into the cells: each output reads the cells as
  // refreshed so far, and the marks join the row at the end, so the marks read on the way
  // are the row's own, as there.
  struct Undo {
    std::string columnId;
    std::optional<Json> before;  // none: the cell was not there
  };
  std::vector<Undo> undo;
  try {
    bool changed = false;
    Json marks;
    for (const std::string& output : _setup->ordered) {
      auto col = _setup->typeToColumn.find(output);
      if (col == _setup->typeToColumn.end()) continue;
      const std::string& columnId = col->second;
      const Json& existing = jsonMember(cells, columnId);
      // A value that is present but carries no auto mark did not come from this computation and is
      // kept. An empty cell or a marked one is recomputed.
      if (isPresentValue(existing) && !wasAutoComputed(cells, columnId)) continue;
      auto text = formatComputedValue(_setup->columns, {}, output, cells, 0);
      if (!text) continue;
      // Equal text counts as no change, so a row that is already up to date returns false and gets
      // no new marks.
      if (cellValueText(existing) == text) continue;
      if (!changed) {
        // Done at the first change only. The old marks are copied so that those of columns not
        // touched here survive; a missing or non-object "_auto" starts as an empty object.
        const Json& oldMarks = jsonMember(cells, "_auto");
        marks = oldMarks.is_object() ? oldMarks : Json::object();
        changed = true;
      }
      auto it = cells.find(columnId);
      // The old value is taken out before the cell is overwritten. A cell that did not exist is
      // noted as none, so undoing erases the key instead of leaving a null behind.
      undo.push_back({columnId, it == cells.end() ? std::nullopt : std::optional<Json>(std::move(*it))});
      cells[columnId] = std::move(*text);
      marks[columnId] = true;
    }
    if (!changed) return false;
    cells["_auto"] = std::move(marks);
    return true;
  } catch (const std::exception& e) {
    // Newest change first, so a column written twice would end with its earliest value.
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
      if (u->before) cells[u->columnId] = std::move(*u->before);
      else cells.erase(u->columnId);
    }
    debugLog("backfillAfterImport", std::string("failed: ") + e.what());
    return false;
  }
}

// Only notes the trade; the entry is queued by enqueueOutbox() or completeSheet(). Appending at
// the end lets forgetRewrittenAfter() drop the writes of a rolled-back part by count.
void ImportBackfill::rewritten(const std::string& tradeId, const std::string& userId, int64_t createdAt,
                               std::optional<std::string> pushNamespace) {
  _written.push_back({tradeId, userId, createdAt, std::move(pushNamespace)});
}

// Collects the changes of the older trades first, then writes them, then queues them together with
// the run's own. Without a setup only the trades already noted are queued.
void ImportBackfill::completeSheet() {
  if (_setup) {
    struct Changed {
      std::string id;
      std::string userId;
      int64_t createdAt;
      Json cells;
    };
    std::vector<Changed> changed;
    db::Connection& conn = _db.connection();
    std::lock_guard lock(conn.mutex());
    {
      // Only what the pass needs, of the trades older than the run: a new trade's rowid is
      // above every one there was.
      db::Statement st = conn.prepare(
          "SELECT id, user_id, created_at, data FROM trades WHERE sheet_id = ? AND deleted_at IS NULL AND rowid <= ?");
      st.bindAll(_sheetId, _lastRowidBefore);
      while (st.step()) {
        const std::string_view id = st.columnTextView(0);
        std::optional<Json> cells = db::readJsonText(st.columnTextView(3));
        if (!cells) {
          debugLog("Trades", "Skipped trade " + std::string(id) + ": its cells are not JSON");
          // One unreadable row is left as it is and does not stop the others.
          continue;
        }
        auto rewritten = backfillForTrade(_setup->columns, {}, _setup->wanted, _setup->typeToColumn, *cells, 0);
        if (rewritten) changed.push_back({std::string(id), st.columnText(1), st.columnInt(2), std::move(*rewritten)});
      }
    }
    // The query's scope has closed by now, so no row is updated while the SELECT is still stepping
    // through the table.
    const int64_t now = nowSeconds();
    db::TradeStatsRebuilder stats(conn);
    const std::optional<std::string> sheetId = _sheetId;
    std::vector<Written> written;
    written.reserve(changed.size() + _written.size());
    for (Changed& c : changed) {
      rewriteTrade(conn, stats, c.id, c.userId, sheetId, std::move(c.cells), now);
      // No namespace is known for these trades, so enqueueOutbox() looks it up.
      written.push_back({std::move(c.id), std::move(c.userId), c.createdAt, std::nullopt});
    }
    // The sheet's order: newest created first, equal times as stored, the run's own last.
    std::move(_written.begin(), _written.end(), std::back_inserter(written));
    _written = std::move(written);
  }
  enqueueOutbox();
}

void ImportBackfill::enqueueOutbox() {
  // The sort must be stable to keep equal times in list order. With A (time 10) from the sheet and
  // B (10) and C (12) from the run, the list A, B, C becomes C, A, B.
  std::stable_sort(_written.begin(), _written.end(),
                   [](const Written& a, const Written& b) { return a.createdAt > b.createdAt; });
  // In a few multi-row statements, with one wake-up once all are in.
  std::vector<db::SyncQueueCompanion> entries;
  entries.reserve(_written.size());
  for (const Written& w : _written) {
    const std::string ns = w.pushNamespace ? *w.pushNamespace : PushScopeHelper(_db).namespaceFor("trades", w.tradeId);
    entries.push_back(db::makeOutboxEntry("trades", w.tradeId, "upsert", w.userId, nowSeconds(), ns));
  }
  _db.syncQueueDao().enqueueMany(entries);
  // Cleared only after the entries are in: a throw keeps the notes, and a later call does not
  // queue the same trades twice.
  _written.clear();
}

}  // namespace vp
