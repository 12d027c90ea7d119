#include "data/database/helpers/trade_rows.h"

#include "domain/utils/log.h"

namespace vp::db {

std::vector<Trade> readTradeRowsSkippingUnreadable(Statement& st, int first) {
  std::vector<Trade> rows;
  while (st.step()) {
    try {
      rows.push_back(tradesTable().readRow(st, first));
    } catch (const InvalidDataError& e) {
      debugLog("Trades", "Skipped trade " + st.columnText(first) + ": " + e.what());
    }
  }
  return rows;
}

}  // namespace vp::db
