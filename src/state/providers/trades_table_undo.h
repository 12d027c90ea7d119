#pragma once
// The trades table's undo history and the writes that feed it: cell commits, row
// deletions, and the column and sheet operations of the trades screen. One history for
// the whole run, shared by all sheets, at most 100 commands on the undo stack.
//
// Every operation with database work runs through the notifier's queue: a call made
// while another one is running (from a listener, say) runs after it, never in the middle
// of it, and each operation's writes form one transaction. Every trade written is queued
// for the outbox under its own user id.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/trades.h"
#include "domain/utils/json.h"
#include "state/container/provider_container.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

enum class EditKind { auto_, cell, rowDelete, columnAdd, columnDelete, columnReorder, columnClear, sheetClear, rowAdd };

struct EditCommand {
  EditKind kind = EditKind::auto_;
  std::string tradeId;   // empty for column and sheet commands
  std::string columnId;  // empty but for cell commands
  std::optional<Json> oldValue;
  std::optional<Json> newValue;     // as the caller gave it
  std::optional<Json> rowSnapshot;  // {"userId", "sheetId", "data"} of a deleted or added row
  bool isRowDelete = false;
  Json payload = Json::object();
  bool operator==(const EditCommand&) const = default;

  // `auto_` becomes rowDelete for a row deletion with its snapshot, cell otherwise.
  EditKind resolvedKind() const;
};

// Commands are shared between the two stacks and the published states; never changed.
using EditCommandPtr = std::shared_ptr<const EditCommand>;

struct UndoRedoState {
  std::vector<EditCommandPtr> undoStack;  // oldest first
  std::vector<EditCommandPtr> redoStack;  // oldest first
  bool busy = false;  // a large operation is being written on a worker
  bool canUndo() const { return !undoStack.empty(); }
  bool canRedo() const { return !redoStack.empty(); }
  bool operator==(const UndoRedoState&) const = default;
};

class UndoRedoNotifier : public Notifier<UndoRedoState> {
 public:
  static constexpr size_t kCapacity = 100;
  // Column clears and deletes, sheet clears and their undo and redo touching more trades
  // than this are written on a worker (with an event loop to come back to); smaller ones
  // in place.
  static constexpr int64_t kMaxTradesInPlace = 2000;

  // Failures of work written on a worker, reported once the caller has long returned.
  using FailureSink = std::function<void(const std::string& error)>;

  explicit UndoRedoNotifier(std::shared_ptr<db::AppDatabase> db);
  ~UndoRedoNotifier() override;

  void setFailureSink(FailureSink sink) { _failureSink = std::move(sink); }
  void setMaxTradesInPlaceForTesting(int64_t limit) { _maxTradesInPlace = limit; }

  // Appends (dropping the oldest beyond 100) and empties the redo stack.
  void pushEdit(EditCommand command);
  // Each moves its command to the other stack and publishes that before any database
  // work, so a failed revert leaves the command there; the error reaches the caller.
  // Nothing happens when the stack concerned is empty.
  void undo();
  void redo();

  // The column was created by the caller; only the command is recorded.
  void recordColumnAdd(const std::string& columnId);
  // The trade was inserted by the caller; undo soft-deletes it, redo brings it back.
  void recordTradeAdd(const std::string& tradeId, const std::string& userId, const std::string& sheetId,
                      const Json& data);
  void reorderColumnsWithUndo(const std::vector<std::string>& newOrder, const std::vector<std::string>& oldOrder);
  // Takes the values of `stripColumnIds` out of the sheet's live trades, then deletes the
  // column.
  void deleteColumnWithUndo(const std::string& columnId, const std::string& sheetId,
                            const std::set<std::string>& stripColumnIds);
  void clearColumnWithUndo(const std::string& columnId, const std::string& sheetId);
  // Soft-deletes every live trade of the sheet with its fills and screenshots.
  void clearSheetWithUndo(const std::string& sheetId);

  // Runs `job` now, or after the running one when called from inside it (or while a
  // worker holds the queue). When queued jobs fail, the first error is rethrown by the
  // call that started the queue; once a worker has held it, errors go to the sink.
  void runInOrder(std::function<void()> job);

  db::AppDatabase& database() const { return *_db; }

 private:
  struct Alive;

  void _undoNow();
  void _redoNow();
  void _revert(const EditCommand& command);
  void _reapply(const EditCommand& command);
  void _drain();
  void _setBusy(bool busy);
  // Whether an operation over `trades` trades goes to a worker.
  bool _offThread(int64_t trades) const;
  // Runs `work` (one transaction) on a worker, holding the queue until `done` has run on
  // this notifier's thread with the outcome (null on success).
  void _runOnWorker(std::function<void()> work, std::function<void(std::exception_ptr)> done);
  // `work` now, then `done` with its outcome; off the thread when `trades` is large.
  void _write(int64_t trades, std::function<void()> work, std::function<void(std::exception_ptr)> done);

  std::shared_ptr<db::AppDatabase> _db;
  std::deque<std::function<void()>> _pending;
  bool _running = false;
  bool _awaitingWorker = false;
  int64_t _maxTradesInPlace = kMaxTradesInPlace;
  FailureSink _failureSink;
  std::shared_ptr<Alive> _alive;
  const void* _ownerThread = nullptr;
};

extern const NotifierProvider<UndoRedoNotifier> undoRedoProvider;

// Writes one cell from the trade as stored now (`trade` names it; the caller's copy may
// be stale). A value equal to the stored one, or to the one `trade` holds (an editor left
// unchanged), writes and records nothing; none or the empty text removes the cell. With both `excludedFeeSems` and `propRisk` the trade's affected auto outputs
// are recomputed in the same write, and again on its undo and redo.
void commitCellEdit(const std::string& columnId, db::AppDatabase& db, std::optional<Json> newValue,
                    const db::Trade& trade, UndoRedoNotifier& notifier,
                    std::optional<std::set<std::string>> excludedFeeSems = {},
                    std::optional<double> propRisk = {});

// The grid's row deletion: records the command, soft-deletes the trade with its fills and
// screenshots, and queues the trade with operation "delete". A trade that is gone
// already changes nothing.
void deleteRowWithUndo(db::AppDatabase& db, UndoRedoNotifier& notifier, const db::Trade& trade);

}  // namespace vp::state
