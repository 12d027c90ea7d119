#pragma once
// "Change Column Type": retypes a column to dropdown or multi-select and converts the
// stored values of every live trade of every live sheet on its template, all in one
// transaction, so a failure leaves the column and every trade as they were.
#include <cstdint>
#include <string>
#include <vector>

namespace vp::db {
class AppDatabase;
}

namespace vp {

struct ColumnTypeChangeResult {
  bool found = false;                // the column exists and is live
  std::vector<std::string> options;  // the options the column holds afterwards
  int64_t convertedTrades = 0;
};

// Safe to run on a worker: only the database is touched. Each converted trade is queued
// with operation "update" in its own namespace; `userId` owns the entries.
ColumnTypeChangeResult changeColumnType(db::AppDatabase& db, const std::string& columnId,
                                        const std::string& newType, const std::string& userId);

}  // namespace vp
