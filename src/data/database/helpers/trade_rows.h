#pragma once
// List reads of trades that survive one broken row: a row whose stored cells cannot be
// read is left out with a log line naming the trade, and is never rewritten, so the rest
// of the sheet stays readable and the broken row can still be repaired.
#include <string>
#include <vector>

#include "data/database/copied_row.h"
#include "data/database/tables/trades.h"

namespace vp::db {

// Reads every remaining row of a statement that selects the trade columns in table order
// (starting at column `first`).
std::vector<Trade> readTradeRowsSkippingUnreadable(Statement& st, int first = 0);
// The same for rows copied with tradesTable().cellKinds(), in their order or, when given,
// in `order` (indexes into the copies). The copies are emptied as they are read.
std::vector<Trade> readTradeCopiesSkippingUnreadable(std::vector<CopiedRow>& copies,
                                                     const std::vector<size_t>* order = nullptr);

// SELECT <trade columns> FROM trades <whereAndOrderSql>, skipping unreadable rows.
template <class... A>
std::vector<Trade> selectTradesSkippingUnreadable(Connection& db, const std::string& whereAndOrderSql,
                                                  const A&... binds) {
  std::lock_guard lock(db.mutex());
  Statement st = db.prepare(tradesTable().selectSql() + " " + whereAndOrderSql);
  st.bindAll(binds...);
  return readTradeRowsSkippingUnreadable(st);
}

// Copies every remaining row of a statement that selects the trade columns in table order.
std::vector<CopiedRow> copyTradeRows(Statement& st);
// Indexes of the copies, newest created_at first; equal times keep their order (as
// SQLite's sort keeps them).
std::vector<size_t> newestFirstOrder(const std::vector<CopiedRow>& copies);

// SELECT <trade columns> FROM trades WHERE <whereSql>, newest created_at first, skipping
// unreadable rows: the same rows in the same order as "ORDER BY created_at DESC", but the
// sort moves copied rows here instead of whole records in SQLite, and the cells are parsed
// after the lock is released.
template <class... A>
std::vector<Trade> selectTradesNewestFirstSkippingUnreadable(Connection& db, const std::string& whereSql,
                                                             const A&... binds) {
  std::vector<CopiedRow> copies;
  {
    std::lock_guard lock(db.mutex());
    Statement st = db.prepare(tradesTable().selectSql() + " WHERE " + whereSql);
    st.bindAll(binds...);
    copies = copyTradeRows(st);
  }
  const std::vector<size_t> order = newestFirstOrder(copies);
  return readTradeCopiesSkippingUnreadable(copies, &order);
}

}  // namespace vp::db
