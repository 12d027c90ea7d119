#pragma once
// Reads a sheet's trades and keeps the parsed rows between reads. After the first read it
// asks the connection's change log which trade rows were written since, and reads only
// those again; when the log cannot tell (a DELETE, too many commits since, ...) it reads
// the whole sheet, and a row whose stored columns are byte for byte the same as last time
// (by a digest of them: the bytes themselves are not kept) still comes back as the same
// TradePtr, so its cell JSON is not parsed again. One per
// reader (the raw-trades provider owns one); use it from one thread at a time.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/copied_row.h"
#include "state/providers/trades_table_selection.h"

namespace vp::db {
class AppDatabase;
class Connection;
class Statement;
}  // namespace vp::db

namespace vp::state {

class SheetTradesCache {
 public:
  // The sheet's live trades, newest `created_at` first (equal times the later stored first);
  // with `includeMergeChildren` also the soft-deleted trades merged into another. Rows
  // whose cells are not a JSON object are left out. An empty sheet id has no trades.
  TradeList read(db::AppDatabase& db, const std::string& sheetId, bool includeMergeChildren);
  // read() on a worker ahead of the read that hands the trades over: the list is made here
  // and kept, and that read takes it as it is when nothing was written meanwhile (making a
  // list counts a reference on every trade: 200,000 of them held the UI thread ~7 ms).
  void readAhead(db::AppDatabase& db, const std::string& sheetId, bool includeMergeChildren);
  void clear();
  size_t size() const { return _rows.size(); }
  // The trades of a full read, and the items of a large TradeList, are freed on a thread
  // of their own once the last list holding them lets go; returns once everything let go
  // of so far is freed.
  static void awaitReleases();

 private:
  struct Entry {
    int64_t rowid = 0;
    db::RowDigest digest;  // of every stored column of the row, as read
    TradePtr trade;
    // Copied out of the trade once it is made, so that placing and matching entries never
    // visits the trades themselves (one cache miss each, 50,000 a merge).
    int64_t createdAt = 0;
    uint64_t idHash = 0;
    void takeKeysOfTrade();
  };
  // A row read from the file whose trade is still to be made from its copy.
  struct Pending {
    size_t index;  // into the entries being built
    db::CopiedRow copy;
    // Made by a worker of a full read, for the entry to take once the read ends.
    TradePtr trade;
    db::RowDigest digest;
    std::string skipped;  // the log line when the row cannot be read
  };
  struct PendingBatch {
    std::vector<Pending> rows;
  };
  // Reuses `previous` (moved out when `take`) when the row under `st` is stored as it was,
  // else queues the copy in `pending` and leaves the entry's trade empty.
  static Entry _entryFor(db::Statement& st, int64_t rowid, Entry* previous, bool take, db::CopiedRow& scratch,
                         std::vector<Pending>& pending, size_t index);
  // Makes the queued trades (on every core); entries whose cells cannot be read are
  // dropped from `entries`.
  static void _makeTrades(std::vector<Entry>& entries, std::vector<Pending>& pending);
  // `sequence` is the connection's change sequence when the lock was taken; a read outside
  // a transaction lets other users of the connection in between batches of rows and
  // starts over, without letting go, if anything was committed meanwhile.
  void _readAll(db::Connection& conn, std::unique_lock<db::ConnectionMutex>& lock, uint64_t sequence,
                bool inTransaction);
  // Reads the given rows again and merges them in: a row of the sheet replaces or joins
  // its entry, any other leaves it.
  void _readChanged(db::Connection& conn, const std::set<int64_t>& rowids,
                    std::unique_lock<db::ConnectionMutex>& lock);
  TradeList _list() const;

  // In the order read() returns them.
  std::vector<Entry> _rows;
  // What the rows were read from and the change sequence they are current with; nullopt
  // when the next read must read everything.
  const db::Connection* _source = nullptr;
  std::string _sheetId;
  bool _includeMergeChildren = false;
  std::optional<uint64_t> _sequence;
  // The list readAhead() made, current with `_sequence`.
  std::optional<TradeList> _ahead;
};

}  // namespace vp::state
