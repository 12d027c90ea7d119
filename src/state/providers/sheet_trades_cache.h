#pragma once
// Reads a sheet's trades and keeps the parsed rows between reads: a row whose stored
// columns are byte for byte the same as last time comes back as the same TradePtr, so its
// cell JSON is not parsed again. One per reader (the raw-trades provider owns one);
// use it from one thread at a time.
#include <string>
#include <vector>

#include "state/providers/trades_table_selection.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

class SheetTradesCache {
 public:
  // The sheet's live trades, newest `created_at` first; with `includeMergeChildren` also
  // the soft-deleted trades merged into another. Rows whose cells are not a JSON object
  // are left out. An empty sheet id has no trades.
  TradeList read(db::AppDatabase& db, const std::string& sheetId, bool includeMergeChildren);
  void clear();
  size_t size() const { return _rows.size(); }

 private:
  struct Entry {
    std::string id;
    std::string signature;  // every stored column of the row, as read
    TradePtr trade;
  };
  // The last read's rows in the order the query met them. A re-read mostly meets the rows
  // in the same places, so a row is first looked for at its position and only then by id.
  std::vector<Entry> _rows;
};

}  // namespace vp::state
