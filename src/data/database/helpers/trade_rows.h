#pragma once
// List reads of trades that survive one broken row: a row whose stored cells cannot be
// read is left out with a log line naming the trade, and is never rewritten, so the rest
// of the sheet stays readable and the broken row can still be repaired.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/database/copied_row.h"
#include "data/database/helpers/batch_workers.h"
#include "data/database/tables/trades.h"

namespace vp::db {

// Copies the rows of a statement that selects the trade columns in table order (starting
// at column `first`) in batches, and reads each batch into trades on the other cores
// while the next is copied, so a long read takes about as long as its copying alone.
class TradeRowReader {
 public:
  TradeRowReader();
  ~TradeRowReader();
  TradeRowReader(const TradeRowReader&) = delete;
  TradeRowReader& operator=(const TradeRowReader&) = delete;

  // Makes room for `rows` trades on another thread while the rows are copied and read (a
  // large list takes a while to set up, and finish() would wait for it). With the count
  // exact, each row is read straight into its place in a list newest first, taking the
  // stored order turned round; finish() puts equal times back in stored order, and sorts
  // when that guess was wrong. Called before copyAll, if at all.
  void expect(size_t rows);
  // Copies every remaining row; the caller holds the connection's lock.
  void copyAll(Statement& st, int first = 0);
  // The readable trades in stored order or, with `newestFirst`, newest created_at first
  // with equal times the later stored first. Waits for the reads.
  std::vector<Trade> finish(bool newestFirst);

 private:
  struct Batch;
  std::deque<Batch> _batches;
  // Copy buffers already read, handed back for the next batches: after the first few,
  // copying a row allocates nothing.
  std::mutex _spareMutex;
  std::vector<std::vector<CopiedRow>> _spare;
  std::thread _making;
  std::vector<Trade> _made;
  // Set once _made holds its trades; the rows read into it wait for that.
  std::mutex _madeMutex;
  std::condition_variable _madeReady;
  bool _madeDone = false;
  size_t _expected = 0;  // _made's size; 0: rows are read into their batches
  size_t _copied = 0;    // rows copied so far, in stored order
  std::unique_ptr<BatchPipeline<Batch>> _pipeline;
};

// Reads every remaining row of a statement that selects the trade columns in table order
// (starting at column `first`).
std::vector<Trade> readTradeRowsSkippingUnreadable(Statement& st, int first = 0);

// SELECT <trade columns> FROM trades <whereAndOrderSql>, skipping unreadable rows.
template <class... A>
std::vector<Trade> selectTradesSkippingUnreadable(Connection& db, const std::string& whereAndOrderSql,
                                                  const A&... binds) {
  std::lock_guard lock(db.mutex());
  Statement st = db.prepare(tradesTable().selectSql() + " " + whereAndOrderSql);
  st.bindAll(binds...);
  return readTradeRowsSkippingUnreadable(st);
}

// SELECT <trade columns> FROM trades WHERE <whereSql>, newest created_at first, skipping
// unreadable rows: the same rows in the same order as "ORDER BY created_at DESC, rowid
// DESC", but the sort moves parsed rows here instead of whole records in SQLite, and the
// cells are parsed while the rows are copied and after the lock is released.
template <class... A>
std::vector<Trade> selectTradesNewestFirstSkippingUnreadable(Connection& db, const std::string& whereSql,
                                                             const A&... binds) {
  TradeRowReader reader;
  {
    std::lock_guard lock(db.mutex());
    // Counted under the same hold as the read, so no write falls between.
    if (auto count = db.queryInt("SELECT count(*) FROM trades WHERE " + whereSql, binds...))
      reader.expect(static_cast<size_t>(*count));
    Statement st = db.prepare(tradesTable().selectSql() + " WHERE " + whereSql);
    st.bindAll(binds...);
    reader.copyAll(st);
  }
  return reader.finish(/*newestFirst=*/true);
}

}  // namespace vp::db
