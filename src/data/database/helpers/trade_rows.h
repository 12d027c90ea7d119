#pragma once
// List reads of trades that survive one broken row: a row whose stored cells cannot be
// read is left out with a log line naming the trade, and is never rewritten, so the rest
// of the sheet stays readable and the broken row can still be repaired.
#include <string>
#include <vector>

#include "data/database/tables/trades.h"

namespace vp::db {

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

}  // namespace vp::db
