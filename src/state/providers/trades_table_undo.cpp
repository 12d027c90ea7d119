/*
 * Keeps the undo and redo history of table edits (cells, rows, columns and whole sheets) and does
 * the database work behind it. An edit made here is queued through runInOrder, written to the
 * database and recorded as an EditCommand on the undo stack; undo and redo move that command
 * between the stacks and hand it to _revert or _reapply, which go by its resolved kind. Writes
 * that touch many trades run on a worker, and jobs asked for meanwhile wait in _pending until its
 * report is back on the owner's thread. Changed trades queue their outbox entries inside the
 * transaction that changes them.
 */
#include "state/providers/trades_table_undo.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/id_chunks.h"
#include "data/database/helpers/trade_aggregation.h"
#include "domain/compute/auto_compute_deps.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/push_scope_helper.h"
#include "state/providers/database_provider.h"
#include "state/providers/stream_notifier.h"
#include "services/platform/worker_pool.h"
#include "domain/utils/trade_cells.h"

namespace vp::state {

namespace {

// Payload and snapshot keys.
constexpr const char* kColumnId = "columnId";
constexpr const char* kStripped = "stripped";
constexpr const char* kOldOrder = "oldOrder";
constexpr const char* kNewOrder = "newOrder";
constexpr const char* kTrades = "trades";
// These three are found in the payload of a cell command.
constexpr const char* kExcludedFeeSems = "excludedFeeSems";
constexpr const char* kPropRisk = "propRisk";
constexpr const char* kWasAuto = "wasAuto";
// In a row delete's payload these two lie at its top; in a sheet clear they lie inside each
// trade's snapshot.
constexpr const char* kFillIds = "fillIds";
constexpr const char* kImageIds = "imageIds";

// A member that is not a string reads as the empty text, which the callers take as no id.
std::string textOf(const Json& object, const char* key) {
  const Json& v = jsonMember(object, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Keeps the order, which matters for the column orders read with it, and drops entries that are
// not strings.
std::vector<std::string> textList(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json& v : value)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

bool isNone(const std::optional<Json>& v) { return !v || v->is_null(); }

// Texts, numbers and booleans compare by value; a list or map always counts as a change.
bool sameCellValue(const std::optional<Json>& a, const std::optional<Json>& b) {
  // No value and a stored null are the same here, so clearing a cell that has nothing in it is no
  // change.
  if (isNone(a) || isNone(b)) return isNone(a) && isNone(b);
  if (!a->is_primitive() || !b->is_primitive()) return false;
  return *a == *b;
}

// A cell stored as null is reported as missing, so an undo later removes its key and does not
// write a null.
std::optional<Json> cellOf(CellsRef cells, const std::string& columnId) {
  if (!cells.is_object()) return std::nullopt;
  auto it = cells.find(columnId);
  if (it == cells.end() || it->is_null()) return std::nullopt;
  return *it;
}

Json cellsOf(const db::Trade& trade) { return trade.data.toJson(); }

// The fee exclusions and risk a cell commit recomputed with, kept for its undo and redo.
struct AutoArgs {
  std::set<std::string> excludedFeeSems;
  double propRisk = 0;
};

// Both members must be there, or there are no arguments at all: a command recorded without them is
// undone and redone without recomputing anything.
std::optional<AutoArgs> autoArgsOf(const Json& payload) {
  const Json& risk = jsonMember(payload, kPropRisk);
  const Json& excluded = jsonMember(payload, kExcludedFeeSems);
  if (!risk.is_number() || !excluded.is_array()) return std::nullopt;
  AutoArgs args;
  args.propRisk = risk.get<double>();
  for (const auto& t : textList(excluded)) args.excludedFeeSems.insert(t);
  return args;
}

// The trade's auto outputs refreshed after a change of `columnId`, read against the
// columns of its sheet's template; the cells unchanged without a sheet.
Json recomputeForColumn(db::AppDatabase& db, const db::Trade& trade, const std::string& columnId, const Json& cells,
                        const AutoArgs& args) {
  if (!trade.sheetId) return cells;
  auto sheet = db.sheetsDao().getSheet(*trade.sheetId);
  if (!sheet) return cells;
  ColumnRefs columns = db::columnRefsOf(db.templateDao().getColumnsForTemplate(sheet->templateId));
  std::optional<std::string> changedType;
  // A column that is not in the template, or has no semantic type, leaves changedType empty, and
  // the recomputation is then told of no changed type.
  for (const ColumnRef& c : columns) {
    if (c.id != columnId) continue;
    if (!c.semanticType.empty()) changedType = c.semanticType;
    break;
  }
  return recomputeAffectedAutoValues(columns, changedType ? std::optional<std::string_view>(*changedType) : std::nullopt,
                                     args.excludedFeeSems, cells, args.propRisk);
}

// Only id, data and updated_at; the DAO rebuilds the statistics row.
void writeCells(db::AppDatabase& db, const std::string& tradeId, Json cells, int64_t now) {
  db::TradesCompanion c;
  c.id = tradeId;
  c.data = std::move(cells);
  c.updatedAt = now;
  db.tradesDao().updateTrade(c);
}

// The outbox entries of one operation, written together at its end (inside its
// transaction) so that only the last one wakes the pusher.
class OutboxBatch {
 public:
  // Nothing reaches the queue before flush(): entries still held when the batch is destroyed are
  // dropped, so an operation has to flush before its transaction ends.
  explicit OutboxBatch(db::AppDatabase& db) : _db(db) {}
  void trade(const std::string& id, const std::string& userId, const std::string& operation) {
    _entries.push_back({"trades", id, userId, operation});
  }
  void fill(const std::string& id, const std::string& userId) { _entries.push_back({"trade_fills", id, userId, "upsert"}); }
  void flush() {
    for (size_t i = 0; i < _entries.size(); ++i) {
      const Entry& e = _entries[i];
      // With three entries the first two are silent and the third is not. An empty batch wakes
      // nobody.
      const bool silent = i + 1 < _entries.size();
      if (e.table == "trades") {
        PushScopeHelper::enqueueWithNamespace(_db, e.id, e.userId, e.operation, silent);
        continue;
      }
      _db.syncQueueDao().enqueue(db::makeOutboxEntry(e.table, e.id, e.operation, e.userId, nowSeconds(),
                                                     PushScopeHelper(_db).namespaceFor(e.table, e.id)),
                                 silent);
    }
    _entries.clear();
  }

 private:
  struct Entry {
    std::string table, id, userId, operation;
  };
  db::AppDatabase& _db;
  std::vector<Entry> _entries;
};

// ---- children of a trade: fills and screenshots -------------------------------------

struct ChildIds {
  std::vector<std::string> fills;
  std::vector<std::string> images;
};

// The live fills and screenshots of these trades, by trade id.
std::map<std::string, ChildIds> liveChildIds(db::AppDatabase& db, const std::vector<std::string>& tradeIds) {
  // A trade without live children gets no entry here; callers index the map with [], which gives
  // them two empty lists.
  std::map<std::string, ChildIds> out;
  db::Connection& c = db.connection();
  std::lock_guard lock(c.mutex());
  // The pointer to member picks which list of ChildIds a table's rows go to, so one query text
  // serves both tables.
  auto collect = [&](const char* table, std::vector<std::string> ChildIds::*list) {
    db::forEachIdChunk(tradeIds, [&](auto first, auto last) {
      db::Statement st = c.prepare(std::string("SELECT trade_id, id FROM ") + table +
                                   " WHERE deleted_at IS NULL AND trade_id IN (" +
                                   db::placeholders(static_cast<size_t>(last - first)) + ") ORDER BY id");
      db::bindIds(st, 1, first, last);
      while (st.step()) (out[st.columnText(0)].*list).push_back(st.columnText(1));
    });
  };
  collect("trade_fills", &ChildIds::fills);
  collect("trade_images", &ChildIds::images);
  return out;
}

// Writes both arrays even when they are empty. An empty array means that nothing was there to
// bring back, while a missing one makes deletedChildren go by the delete time.
void putChildIds(Json& object, const ChildIds& ids) {
  object[kFillIds] = Json(ids.fills);
  object[kImageIds] = Json(ids.images);
}

// Which of the soft-deleted children of the trade to bring back: the ids captured before
// the delete when the command has them, else those stamped with the trade's own delete
// time.
std::vector<std::string> deletedChildren(db::AppDatabase& db, const char* table, const std::string& tradeId,
                                         const Json& capturedIds, std::optional<int64_t> tradeDeletedAt) {
  db::Connection& c = db.connection();
  std::lock_guard lock(c.mutex());
  std::vector<std::string> ids;
  // Asks for the trade as well as the deletion: an id that now belongs to another trade, or whose
  // row is live again, is left out and is neither stamped nor sent once more.
  const std::string base =
      std::string("SELECT id FROM ") + table + " WHERE trade_id = ? AND deleted_at IS NOT NULL AND ";
  if (capturedIds.is_array()) {
    // Duplicates go first, since an id that fell into two chunks would come back twice and be
    // queued twice.
    db::forEachIdChunk(db::distinctIds(textList(capturedIds)), [&](auto first, auto last) {
      db::Statement st = c.prepare(base + "id IN (" + db::placeholders(static_cast<size_t>(last - first)) + ")");
      st.bind(1, tradeId);
      db::bindIds(st, 2, first, last);
      while (st.step()) ids.push_back(st.columnText(0));
    });
  } else if (tradeDeletedAt) {
    // With a trade deleted at 100, a fill stamped 100 comes back, and one the user had removed at
    // 90 stays deleted.
    db::Statement st = c.prepare(base + "deleted_at = ?");
    st.bindAll(tradeId, *tradeDeletedAt);
    while (st.step()) ids.push_back(st.columnText(0));
  }
  return ids;
}

void undeleteRows(db::AppDatabase& db, const char* table, const std::vector<std::string>& ids,
                  std::optional<int64_t> updatedAt) {
  db::Connection& c = db.connection();
  std::lock_guard lock(c.mutex());
  db::forEachIdChunk(ids, [&](auto first, auto last) {
    const std::string in = " WHERE id IN (" + db::placeholders(static_cast<size_t>(last - first)) + ")";
    // The time takes the first parameter when there is one, which moves the ids from position 1 to
    // 2.
    if (updatedAt) {
      db::Statement st = c.prepare(std::string("UPDATE ") + table + " SET deleted_at = NULL, updated_at = ?" + in);
      st.bind(1, *updatedAt);
      db::bindIds(st, 2, first, last);
      st.run();
    } else {
      db::Statement st = c.prepare(std::string("UPDATE ") + table + " SET deleted_at = NULL" + in);
      db::bindIds(st, 1, first, last);
      st.run();
    }
  });
}

// Brings a deleted trade back as it was: the row itself (source, external id, broker
// link, verification and the rest untouched) with the fills and screenshots its delete
// took. Only a row that is gone altogether is inserted again from the snapshot.
void restoreTrade(db::AppDatabase& db, const std::string& tradeId, const Json& snapshot, const Json& capturedIds,
                  int64_t now, OutboxBatch& outbox) {
  // The lookup also finds soft-deleted rows, which is the usual case here; no row at all means
  // that it has to be built again.
  auto trade = db.tradesDao().getTradeById(tradeId);
  if (!trade) {
    const std::string userId = textOf(snapshot, "userId");
    const Json& sheetId = jsonMember(snapshot, "sheetId");
    // Without an owner the row cannot be inserted, so a snapshot lacking one restores nothing.
    if (userId.empty()) return;
    // A sheet that is gone cannot take the trade back.
    if (sheetId.is_string() && !db.sheetsDao().getSheetRaw(sheetId.get<std::string>())) return;
    db::TradesCompanion c;
    c.id = tradeId;
    c.userId = userId;
    // Left unset for a trade that had no sheet, whose snapshot holds a null here.
    if (sheetId.is_string()) c.sheetId = std::optional<std::string>(sheetId.get<std::string>());
    const Json& data = jsonMember(snapshot, "data");
    c.data = data.is_object() ? data : Json::object();
    c.createdAt = now;
    c.updatedAt = now;
    db.tradesDao().insertTrade(c);
    outbox.trade(tradeId, userId, "create");
    return;
  }
  // The delete time comes from the copy of the row loaded above, so it is still known after the
  // update below clears it. Commands that hold no child ids, such as a row add, depend on it.
  auto fills = deletedChildren(db, "trade_fills", tradeId, jsonMember(capturedIds, kFillIds), trade->rare->deletedAt);
  auto images = deletedChildren(db, "trade_images", tradeId, jsonMember(capturedIds, kImageIds), trade->rare->deletedAt);
  undeleteRows(db, "trade_fills", fills, now);
  undeleteRows(db, "trade_images", images, std::nullopt);  // screenshots have no updated_at
  db::TradesCompanion c;
  c.id = tradeId;
  // An assigned empty value writes null to the column; leaving the field unset would keep the
  // trade deleted.
  c.deletedAt = std::optional<int64_t>();
  c.updatedAt = now;
  db.tradesDao().updateTrade(c);  // rebuilds the statistics row
  outbox.trade(tradeId, trade->userId, "update");
  // The fills were stamped with a new updated_at above, and each gets an outbox entry of its own
  // after the trade's.
  for (const auto& id : fills) outbox.fill(id, trade->userId);
}

// Soft-deletes a live trade with its fills and screenshots; a missing or already
// deleted trade is left alone.
void softDeleteTrade(db::AppDatabase& db, const std::string& tradeId, OutboxBatch& outbox) {
  auto trade = db.tradesDao().getTradeById(tradeId);
  // Without the check for an earlier delete, a second one could give the trade a newer stamp than
  // its children, and restoring by delete time would miss them.
  if (!trade || trade->rare->deletedAt) return;
  db.tradesDao().softDeleteTrade(tradeId);
  outbox.trade(tradeId, trade->userId, "update");
}

// ---- column values ------------------------------------------------------------------

Json captureAndStrip(db::AppDatabase& db, const std::string& sheetId, const std::set<std::string>& columnIds,
                     int64_t now, OutboxBatch& outbox) {
  // Maps a trade id to the cells taken from it. With columns a and b to strip, a trade holding a=1
  // and c=2 is recorded as a=1 and written back with c=2 alone.
  Json stripped = Json::object();
  for (const db::Trade& trade : db.tradesDao().getTradesForSheet(sheetId)) {
    if (!trade.data.is_object()) continue;
    Json taken = Json::object();
    Json cells = trade.data.toJson();
    for (const auto& id : columnIds) {
      auto it = cells.find(id);
      if (it == cells.end()) continue;
      taken[id] = *it;
      cells.erase(it);
    }
    // Trades that held none of the columns are neither written nor queued, so the size of the
    // result is the number of trades changed.
    if (taken.empty()) continue;
    stripped[trade.id] = std::move(taken);
    writeCells(db, trade.id, std::move(cells), now);
    outbox.trade(trade.id, trade.userId, "update");
  }
  return stripped;
}

// Puts the captured values back (`restore`) or takes them out again; trades that are gone
// are skipped.
void applyStripped(db::AppDatabase& db, const Json& stripped, bool restore, int64_t now, OutboxBatch& outbox) {
  // A command without captured values has nothing to apply.
  if (!stripped.is_object()) return;
  for (const auto& [tradeId, values] : stripped.items()) {
    auto trade = db.tradesDao().getTradeById(tradeId);
    if (!trade || !values.is_object()) continue;
    // Starts from the cells as stored now, so edits made to other columns since the capture
    // survive. The captured columns themselves are overwritten or removed whatever they hold now.
    Json cells = cellsOf(*trade);
    for (const auto& [columnId, value] : values.items()) {
      if (restore) {
        cells[columnId] = value;
      } else {
        cells.erase(columnId);
      }
    }
    writeCells(db, tradeId, std::move(cells), now);
    outbox.trade(tradeId, trade->userId, "update");
  }
}

// Whether the cell ends up marked as computed automatically or as entered by hand.
enum class MarkChange { set, clear };

// One cell of one trade as stored now; a trade that is gone is skipped.
void applyCellValue(db::AppDatabase& db, const std::string& tradeId, const std::string& columnId,
                    const std::optional<Json>& value, MarkChange mark, const std::optional<AutoArgs>& args,
                    OutboxBatch& outbox) {
  auto trade = db.tradesDao().getTradeById(tradeId);
  if (!trade) return;
  Json cells = cellsOf(*trade);
  if (isNone(value)) {
    cells.erase(columnId);
  } else {
    cells[columnId] = *value;  // the empty text stays the empty text here
  }
  if (mark == MarkChange::set) {
    // The marks are kept among the cells under a key of their own, as a map from column id to
    // true. The map is made when the trade has none yet.
    Json marks = jsonMember(cells, "_auto");
    if (!marks.is_object()) marks = Json::object();
    marks[columnId] = true;
    cells["_auto"] = std::move(marks);
  } else {
    clearAutoComputedMarker(cells, columnId);
  }
  // Comes after the value and its mark are in place, because the recomputation reads both from
  // these cells.
  if (args) cells = recomputeForColumn(db, *trade, columnId, cells, *args);
  writeCells(db, tradeId, std::move(cells), nowSeconds());
  outbox.trade(tradeId, trade->userId, "update");
}

// Looks for the raw row, so a soft-deleted column still counts as existing. Undoing a column
// delete relies on that.
bool columnExists(db::AppDatabase& db, const std::string& columnId) {
  return db.templateDao().getColumnRaw(columnId).has_value();
}

// A redo deletes again whatever fills and screenshots its trades have by then, so the
// next undo brings those back.
EditCommand withCurrentChildIds(db::AppDatabase& db, const EditCommand& command) {
  EditKind kind = command.resolvedKind();
  // The other kinds delete no trades when they are redone, so their commands go back unchanged.
  if (kind != EditKind::rowDelete && kind != EditKind::sheetClear) return command;
  EditCommand updated = command;
  auto liveTrade = [&](const std::string& id) {
    auto t = db.tradesDao().getTradeById(id);
    return t && !t->rare->deletedAt;
  };
  if (kind == EditKind::rowDelete) {
    // A trade that is already deleted keeps the ids captured before: reading its live children now
    // would find none and lose the list.
    if (liveTrade(command.tradeId)) putChildIds(updated.payload, liveChildIds(db, {command.tradeId})[command.tradeId]);
    return updated;
  }
  Json& snapshots = updated.payload[kTrades];
  if (!snapshots.is_array()) return updated;
  // Collects the ids first, so that the children of a whole sheet are read together and not with a
  // query for each trade.
  std::vector<std::string> ids;
  for (const Json& s : snapshots) {
    std::string id = textOf(s, "id");
    if (!id.empty() && liveTrade(id)) ids.push_back(id);
  }
  auto children = liveChildIds(db, ids);
  std::set<std::string> live(ids.begin(), ids.end());
  for (Json& s : snapshots) {
    std::string id = textOf(s, "id");
    if (live.count(id)) putChildIds(s, children[id]);
  }
  return updated;
}

// How many trades reverting or reapplying the command writes, at most.
int64_t tradesTouched(const EditCommand& command) {
  // Only an estimate for choosing between this thread and a worker. A column clear that took
  // values from 40 trades gives 40, while a cell, a row or a column order gives 1.
  switch (command.resolvedKind()) {
    case EditKind::columnDelete:
    case EditKind::columnClear: {
      const Json& stripped = jsonMember(command.payload, kStripped);
      return stripped.is_object() ? static_cast<int64_t>(stripped.size()) : 0;
    }
    case EditKind::sheetClear: {
      const Json& trades = jsonMember(command.payload, kTrades);
      return trades.is_array() ? static_cast<int64_t>(trades.size()) : 0;
    }
    default:
      return 1;
  }
}

// The done step of undo and redo, which have nothing left to record: a null error means success,
// and any other goes on to the caller or the failure sink.
void rethrowIfFailed(std::exception_ptr error) {
  if (error) std::rethrow_exception(error);
}

}  // namespace

// Lets a worker outlive neither the notifier's database work nor a destroyed notifier:
// the destructor waits for a running worker, and a finished worker's report finds
// `self` null once the notifier has gone.
struct UndoRedoNotifier::Alive {
  std::mutex mutex;
  std::condition_variable idle;
  bool working = false;
  UndoRedoNotifier* self = nullptr;
};

// Never answers auto_: a command without an explicit kind is a row delete when it is flagged as
// one and has a snapshot, else a cell edit. The auto_ labels in the switches share the cell
// branch.
EditKind EditCommand::resolvedKind() const {
  if (kind != EditKind::auto_) return kind;
  return isRowDelete && rowSnapshot ? EditKind::rowDelete : EditKind::cell;
}

UndoRedoNotifier::UndoRedoNotifier(std::shared_ptr<db::AppDatabase> db)
    : _db(std::move(db)), _alive(std::make_shared<Alive>()), _ownerThread(detail::currentThreadToken()) {
  _alive->self = this;
}

UndoRedoNotifier::~UndoRedoNotifier() {
  std::unique_lock lock(_alive->mutex);
  _alive->idle.wait(lock, [this] { return !_alive->working; });
  _alive->self = nullptr;
}

// Builds a fresh state whose redo stack stays empty, so a new edit ends what could be redone. The
// commands are shared pointers, and copying the stack does not copy their payloads.
void UndoRedoNotifier::pushEdit(EditCommand command) {
  UndoRedoState next;
  next.undoStack.reserve(kCapacity + 1);
  const auto& old = state().undoStack;
  // Makes room for the new command by leaving out the oldest. Were kCapacity 3, a full stack of 3
  // would skip 3 + 1 - 3 = 1, keep two and end with three again.
  const size_t skip = old.size() >= kCapacity ? old.size() + 1 - kCapacity : 0;
  next.undoStack.assign(old.begin() + static_cast<std::ptrdiff_t>(skip), old.end());
  next.undoStack.push_back(std::make_shared<const EditCommand>(std::move(command)));
  // Carried over by hand because the state starts out empty; an edit recorded while a worker
  // writes would otherwise show the notifier as idle.
  next.busy = state().busy;
  setState(std::move(next));
}

// The job runs before this returns unless another one is running or a worker is out; then it waits
// its turn. A job that asks for a further job thus has it run after itself, not in its middle.
void UndoRedoNotifier::runInOrder(std::function<void()> job) {
  _pending.push_back(std::move(job));
  if (_running || _awaitingWorker) return;
  _drain();
}

void UndoRedoNotifier::_drain() {
  _running = true;
  std::exception_ptr firstError;
  // A job that hands its write to a worker sets _awaitingWorker, which ends the loop with the rest
  // still queued. The worker's report drains them.
  while (!_pending.empty() && !_awaitingWorker) {
    // Moved out and removed before it runs, since the job may itself add to the queue.
    auto next = std::move(_pending.front());
    _pending.pop_front();
    try {
      next();
    } catch (...) {
      // A failing job does not keep the later ones from running; the first error is thrown once
      // the loop is over.
      if (!firstError) firstError = std::current_exception();
    }
  }
  _running = false;
  if (firstError) std::rethrow_exception(firstError);
}

void UndoRedoNotifier::_setBusy(bool busy) {
  if (state().busy == busy) return;
  UndoRedoState next = state();
  next.busy = busy;
  setState(std::move(next));
}

// A worker is used only above the limit, so exactly _maxTradesInPlace trades are still written
// here. It also takes a running application whose thread is both the current one and the
// notifier's, as the report has to be delivered back to it.
bool UndoRedoNotifier::_offThread(int64_t trades) const {
  if (trades <= _maxTradesInPlace) return false;
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() && _ownerThread == detail::currentThreadToken();
}

// Runs `work` and then `done`, which is called after a failure too and gets null on success. In
// place, what `done` throws reaches the caller through _drain; from a worker it goes to the
// failure sink.
void UndoRedoNotifier::_write(int64_t trades, std::function<void()> work,
                              std::function<void(std::exception_ptr)> done) {
  if (_offThread(trades)) {
    _runOnWorker(std::move(work), std::move(done));
    return;
  }
  std::exception_ptr error;
  try {
    work();
  } catch (...) {
    error = std::current_exception();
  }
  done(error);
}

void UndoRedoNotifier::_runOnWorker(std::function<void()> work, std::function<void(std::exception_ptr)> done) {
  // Set before the worker starts, so that the drain loop this is called from stops after the
  // current job.
  _awaitingWorker = true;
  _setBusy(true);
  {
    std::lock_guard lock(_alive->mutex);
    _alive->working = true;
  }
  // The worker gets its own share of Alive and the owner's token, so that it need not read the
  // notifier's members to report.
  std::shared_ptr<Alive> alive = _alive;
  const void* owner = _ownerThread;
  vp::workerPool().start([alive, owner, work = std::move(work), done = std::move(done)] {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // The report holds Alive only weakly: if the notifier is destroyed before the report is
    // delivered, it finds nothing to lock, or a null self, and does nothing.
    std::weak_ptr<Alive> weak = alive;
    detail::runOnThreadOf(owner, [weak, done, error] {
      auto a = weak.lock();
      UndoRedoNotifier* self = a ? a->self : nullptr;
      if (!self) return;
      // Cleared before `done` runs, so that a command pushed there is stored with busy already
      // false.
      self->_awaitingWorker = false;
      self->_setBusy(false);
      // The caller returned long ago: what fails from here on goes to the sink.
      auto report = [self](std::exception_ptr e) {
        const std::string text = detail::exceptionText(e);
        errorLog("Trades", "writing the table change failed: " + text);
        if (self->_failureSink) self->_failureSink(text);
      };
      try {
        // Comes before the drain below, so the finished edit is recorded ahead of the jobs that
        // drain starts.
        done(error);
      } catch (...) {
        report(std::current_exception());
      }
      // A drain is already active further up this thread's stack, and its loop goes on with the
      // waiting jobs now that the flag is cleared.
      if (self->_running) return;
      try {
        self->_drain();
      } catch (...) {
        report(std::current_exception());
      }
    });
    std::lock_guard lock(alive->mutex);
    alive->working = false;
    alive->idle.notify_all();
  });
}

void UndoRedoNotifier::undo() {
  runInOrder([this] { _undoNow(); });
}

void UndoRedoNotifier::redo() {
  runInOrder([this] { _redoNow(); });
}

void UndoRedoNotifier::_undoNow() {
  if (state().undoStack.empty()) return;
  UndoRedoState next = state();
  EditCommandPtr command = next.undoStack.back();
  next.undoStack.pop_back();
  // The redo stack needs no limit of its own: commands only move here from the undo stack, and a
  // new edit empties it, so both together never exceed kCapacity.
  next.redoStack.push_back(command);
  setState(std::move(next));
  // The stacks have already changed at this point, so listeners see the new history while a worker
  // may still be writing.
  _write(
      tradesTouched(*command), [this, command] { _db->transaction([&] { _revert(*command); }); }, rethrowIfFailed);
}

void UndoRedoNotifier::_redoNow() {
  if (state().redoStack.empty()) return;
  UndoRedoState next = state();
  EditCommandPtr command = next.redoStack.back();
  next.redoStack.pop_back();
  std::exception_ptr readError;
  try {
    // Has to happen before the redo deletes anything, as it lists live children. The refreshed
    // copy replaces the old command, so a fill added after the undo comes back with the next one.
    command = std::make_shared<const EditCommand>(withCurrentChildIds(*_db, *command));
  } catch (...) {
    // Kept until the command has changed stacks, then thrown in place of the write: nothing is
    // reapplied when the children could not be read.
    readError = std::current_exception();
  }
  next.undoStack.push_back(command);
  setState(std::move(next));
  if (readError) std::rethrow_exception(readError);
  _write(
      tradesTouched(*command), [this, command] { _db->transaction([&] { _reapply(*command); }); }, rethrowIfFailed);
}

// Runs inside the caller's transaction, on a worker for large commands, so it works from the
// command and the database and leaves the notifier's state alone.
void UndoRedoNotifier::_revert(const EditCommand& command) {
  db::AppDatabase& db = *_db;
  OutboxBatch outbox(db);
  const int64_t now = nowSeconds();
  const Json& p = command.payload;
  switch (command.resolvedKind()) {
    case EditKind::auto_:
    case EditKind::cell: {
      // The commit cleared the mark, so undoing it has to set the mark again for a value that had
      // been computed.
      const bool wasAuto = jsonMember(p, kWasAuto).is_boolean() && jsonMember(p, kWasAuto).get<bool>();
      applyCellValue(db, command.tradeId, command.columnId, command.oldValue,
                     wasAuto ? MarkChange::set : MarkChange::clear, autoArgsOf(p), outbox);
      break;
    }
    case EditKind::rowDelete:
      // The snapshot matters only when the row is gone altogether; the payload holds the child
      // ids.
      restoreTrade(db, command.tradeId, command.rowSnapshot.value_or(Json::object()), p, now, outbox);
      break;
    case EditKind::rowAdd:
      softDeleteTrade(db, command.tradeId, outbox);
      break;
    case EditKind::columnAdd:
      db.templateDao().deleteColumn(textOf(p, kColumnId));
      break;
    case EditKind::columnDelete:
      // A column whose row is gone for good ends the undo here: its values would return to the
      // trades with no column to show them.
      if (!columnExists(db, textOf(p, kColumnId))) break;
      db.templateDao().restoreColumn(textOf(p, kColumnId));
      applyStripped(db, jsonMember(p, kStripped), true, now, outbox);
      break;
    case EditKind::columnReorder:
      db.templateDao().reorderColumns(textList(jsonMember(p, kOldOrder)));
      break;
    case EditKind::columnClear:
      if (!columnExists(db, textOf(p, kColumnId))) break;
      applyStripped(db, jsonMember(p, kStripped), true, now, outbox);
      break;
    case EditKind::sheetClear: {
      const Json& snapshots = jsonMember(p, kTrades);
      if (!snapshots.is_array()) break;
      for (const Json& s : snapshots) {
        std::string id = textOf(s, "id");
        // The snapshot is passed twice because it holds both the trade's cells and its child ids.
        if (!id.empty()) restoreTrade(db, id, s, s, now, outbox);
      }
      break;
    }
  }
  // Still inside the transaction, so the entries are rolled back together with the changes if
  // something fails.
  outbox.flush();
}

void UndoRedoNotifier::_reapply(const EditCommand& command) {
  db::AppDatabase& db = *_db;
  OutboxBatch outbox(db);
  const int64_t now = nowSeconds();
  const Json& p = command.payload;
  switch (command.resolvedKind()) {
    case EditKind::auto_:
    case EditKind::cell:
      // The mark is always cleared here, as in the first commit: the value redone is one that was
      // entered.
      applyCellValue(db, command.tradeId, command.columnId, command.newValue, MarkChange::clear, autoArgsOf(p),
                     outbox);
      break;
    case EditKind::rowDelete:
      softDeleteTrade(db, command.tradeId, outbox);
      break;
    case EditKind::rowAdd:
      // Usually just lifts the soft delete of the undo. Its payload names no children, so they are
      // found by the trade's delete time.
      restoreTrade(db, command.tradeId, command.rowSnapshot.value_or(Json::object()), p, now, outbox);
      break;
    case EditKind::columnAdd:
      db.templateDao().restoreColumn(textOf(p, kColumnId));
      break;
    case EditKind::columnDelete:
      if (!columnExists(db, textOf(p, kColumnId))) break;
      // The same order as the first delete: values out first, then the column. Undo goes the other
      // way round.
      applyStripped(db, jsonMember(p, kStripped), false, now, outbox);
      db.templateDao().deleteColumn(textOf(p, kColumnId));
      break;
    case EditKind::columnReorder:
      db.templateDao().reorderColumns(textList(jsonMember(p, kNewOrder)));
      break;
    case EditKind::columnClear:
      if (!columnExists(db, textOf(p, kColumnId))) break;
      applyStripped(db, jsonMember(p, kStripped), false, now, outbox);
      break;
    case EditKind::sheetClear: {
      const Json& snapshots = jsonMember(p, kTrades);
      if (!snapshots.is_array()) break;
      for (const Json& s : snapshots) {
        std::string id = textOf(s, "id");
        if (!id.empty()) softDeleteTrade(db, id, outbox);
      }
      break;
    }
  }
  outbox.flush();
}

// Only records: the trade has been inserted by the caller. The snapshot serves a redo that finds
// the row gone altogether.
void UndoRedoNotifier::recordTradeAdd(const std::string& tradeId, const std::string& userId,
                                      const std::string& sheetId, const Json& data) {
  EditCommand command;
  command.kind = EditKind::rowAdd;
  command.tradeId = tradeId;
  command.rowSnapshot = Json{{"userId", userId}, {"sheetId", sheetId}, {"data", data}};
  pushEdit(std::move(command));
}

void UndoRedoNotifier::recordColumnAdd(const std::string& columnId) {
  EditCommand command;
  command.kind = EditKind::columnAdd;
  command.payload = Json{{kColumnId, columnId}};
  pushEdit(std::move(command));
}

void UndoRedoNotifier::reorderColumnsWithUndo(const std::vector<std::string>& newOrder,
                                              const std::vector<std::string>& oldOrder) {
  runInOrder([this, newOrder, oldOrder] {
    // Written before it is recorded, so an order that fails to save leaves no command behind.
    _db->templateDao().reorderColumns(newOrder);
    EditCommand command;
    command.kind = EditKind::columnReorder;
    command.payload = Json{{kOldOrder, Json(oldOrder)}, {kNewOrder, Json(newOrder)}};
    pushEdit(std::move(command));
  });
}

// Takes the values of `stripColumnIds` out of the sheet's trades but deletes only `columnId`, so a
// column whose values should go with it has to be in the set too.
void UndoRedoNotifier::deleteColumnWithUndo(const std::string& columnId, const std::string& sheetId,
                                            const std::set<std::string>& stripColumnIds) {
  runInOrder([this, columnId, sheetId, stripColumnIds] {
    // Shared by the two steps below: the work fills it, perhaps on a worker, and the done step
    // reads it afterwards on the notifier's thread.
    auto stripped = std::make_shared<Json>();
    _write(
        _db->tradesDao().getTradeCountForSheets({sheetId}),
        [this, stripped, columnId, sheetId, stripColumnIds] {
          *stripped = _db->transaction([&] {
            OutboxBatch outbox(*_db);
            Json s = captureAndStrip(*_db, sheetId, stripColumnIds, nowSeconds(), outbox);
            _db->templateDao().deleteColumn(columnId);
            outbox.flush();
            return s;
          });
        },
        [this, stripped, columnId](std::exception_ptr error) {
          // Throws before the command is made, so a delete that was rolled back is not recorded.
          rethrowIfFailed(error);
          EditCommand command;
          command.kind = EditKind::columnDelete;
          command.payload = Json{{kColumnId, columnId}, {kStripped, std::move(*stripped)}};
          pushEdit(std::move(command));
        });
  });
}

// Like the column delete, but the column itself stays, so undo and redo only put its values back
// or take them out.
void UndoRedoNotifier::clearColumnWithUndo(const std::string& columnId, const std::string& sheetId) {
  runInOrder([this, columnId, sheetId] {
    auto stripped = std::make_shared<Json>();
    _write(
        _db->tradesDao().getTradeCountForSheets({sheetId}),
        [this, stripped, columnId, sheetId] {
          *stripped = _db->transaction([&] {
            OutboxBatch outbox(*_db);
            Json s = captureAndStrip(*_db, sheetId, {columnId}, nowSeconds(), outbox);
            outbox.flush();
            return s;
          });
        },
        [this, stripped, columnId](std::exception_ptr error) {
          rethrowIfFailed(error);
          // Pushed even when nothing was taken out.
          EditCommand command;
          command.kind = EditKind::columnClear;
          command.payload = Json{{kColumnId, columnId}, {kStripped, std::move(*stripped)}};
          pushEdit(std::move(command));
        });
  });
}

void UndoRedoNotifier::clearSheetWithUndo(const std::string& sheetId) {
  runInOrder([this, sheetId] {
    auto snapshots = std::make_shared<Json>();
    _write(
        _db->tradesDao().getTradeCountForSheets({sheetId}),
        [this, snapshots, sheetId] {
          *snapshots = _db->transaction([&] {
            db::AppDatabase& db = *_db;
            OutboxBatch outbox(db);
            auto trades = db.tradesDao().getTradesForSheet(sheetId);
            std::vector<std::string> ids;
            ids.reserve(trades.size());
            for (const auto& t : trades) ids.push_back(t.id);
            // Read before the loop deletes anything, since it finds live rows only.
            auto children = liveChildIds(db, ids);
            Json list = Json::array();
            for (const auto& t : trades) {
              // A trade without a sheet gets a null here, which a restore reads as no sheet.
              Json s = {{"id", t.id}, {"userId", t.userId}, {"sheetId", t.sheetId ? Json(*t.sheetId) : Json()},
                        {"data", cellsOf(t)}};
              putChildIds(s, children[t.id]);
              list.push_back(std::move(s));
              db.tradesDao().softDeleteTrade(t.id);
              outbox.trade(t.id, t.userId, "update");
            }
            outbox.flush();
            return list;
          });
        },
        [this, snapshots](std::exception_ptr error) {
          rethrowIfFailed(error);
          EditCommand command;
          command.kind = EditKind::sheetClear;
          command.payload = Json{{kTrades, std::move(*snapshots)}};
          pushEdit(std::move(command));
        });
  });
}

const NotifierProvider<UndoRedoNotifier> undoRedoProvider("undoRedoProvider", [](Ref& ref) {
  return std::make_shared<UndoRedoNotifier>(ref.watch(databaseProvider));
});

// `db` and `notifier` are captured by reference in a job that may wait behind a worker, so both
// must outlive it. The trade is not: its id and the cell it shows are copied first.
void commitCellEdit(const std::string& columnId, db::AppDatabase& db, std::optional<Json> newValue,
                    const db::Trade& trade, UndoRedoNotifier& notifier,
                    std::optional<std::set<std::string>> excludedFeeSems, std::optional<double> propRisk) {
  const std::string tradeId = trade.id;
  // The value the caller's copy shows: an editor left as it was opened changes nothing, even
  // when a pull or another window wrote the cell meanwhile (its stale value would win).
  std::optional<Json> seen = trade.data.is_object() ? cellOf(trade.data, columnId) : std::nullopt;
  notifier.runInOrder([&db, &notifier, columnId, tradeId, newValue = std::move(newValue), seen = std::move(seen),
                       excludedFeeSems = std::move(excludedFeeSems), propRisk] {
    std::optional<EditCommand> command;
    db.transaction([&] {
      // The caller's copy may predate another write; the change applies to the row as stored.
      auto current = db.tradesDao().getTradeById(tradeId);
      if (!current) return;
      Json cells = cellsOf(*current);
      std::optional<Json> oldValue = cellOf(cells, columnId);
      // Say the editor opened on 5 and the cell now holds 7: leaving 5 changes nothing, and so
      // does typing 7. Typing 6 is written, and its undo gives back 7, not 5.
      if (sameCellValue(newValue, oldValue) || sameCellValue(newValue, seen)) return;
      // Read before the mark is cleared below; afterwards undo could not tell that the value had
      // been computed.
      const bool wasAuto = wasAutoComputed(cells, columnId);
      // Null and the empty text both remove the cell's key.
      if (isNone(newValue) || (newValue->is_string() && newValue->get_ref<const std::string&>().empty())) {
        cells.erase(columnId);
      } else {
        cells[columnId] = *newValue;
      }
      clearAutoComputedMarker(cells, columnId);
      Json payload = Json::object();
      // Recomputes only when both are given, and then records both, so undo and redo recompute
      // with the same arguments even if the settings have changed since.
      if (excludedFeeSems && propRisk) {
        AutoArgs args{*excludedFeeSems, *propRisk};
        cells = recomputeForColumn(db, *current, columnId, cells, args);
        payload[kExcludedFeeSems] = Json(std::vector<std::string>(excludedFeeSems->begin(), excludedFeeSems->end()));
        payload[kPropRisk] = *propRisk;
      }
      if (wasAuto) payload[kWasAuto] = true;
      writeCells(db, tradeId, std::move(cells), nowSeconds());
      PushScopeHelper::enqueueWithNamespace(db, tradeId, current->userId, "update");
      EditCommand c;
      c.tradeId = tradeId;
      c.columnId = columnId;
      c.oldValue = std::move(oldValue);
      c.newValue = newValue;
      c.payload = std::move(payload);
      // Set as the last step, so the early returns above leave it empty and no command is recorded
      // for them.
      command = std::move(c);
    });
    // Reached only once the transaction has ended without throwing, so the history gets no edit
    // that was rolled back.
    if (command) notifier.pushEdit(std::move(*command));
  });
}

// Both references are used by a queued job and must outlive it. Only the id is taken from `trade`;
// the snapshot is made from the row as stored when the job runs.
void deleteRowWithUndo(db::AppDatabase& db, UndoRedoNotifier& notifier, const db::Trade& trade) {
  const std::string tradeId = trade.id;
  notifier.runInOrder([&db, &notifier, tradeId] {
    auto current = db.tradesDao().getTradeById(tradeId);
    // A trade that is gone or already deleted adds no command to the history.
    if (!current || current->rare->deletedAt) return;
    EditCommand command;
    command.tradeId = tradeId;
    // Together with the snapshot this makes resolvedKind() answer rowDelete for a command whose
    // kind is auto_.
    command.isRowDelete = true;
    command.rowSnapshot = Json{{"userId", current->userId},
                               {"sheetId", current->sheetId ? Json(*current->sheetId) : Json()},
                               {"data", cellsOf(*current)}};
    // Must come before the delete, after which the children are no longer live. A trade without
    // any records two empty arrays, so its undo brings back no child.
    putChildIds(command.payload, liveChildIds(db, {tradeId})[tradeId]);
    // Recorded first, so the history holds the row before it goes.
    notifier.pushEdit(std::move(command));
    db.transaction([&] {
      db.tradesDao().softDeleteTrade(tradeId);
      PushScopeHelper::enqueueWithNamespace(db, tradeId, current->userId, "delete");
    });
  });
}

}  // namespace vp::state
