#pragma once
// Split of a trade by fills into a new trade, and its undo. Each is one transaction (a
// savepoint inside a caller's) that rolls back trades, fills, statistics rows and
// outbox entries together; failures are BadStateError. Formats: trade_merge.h.
#include <string>
#include <vector>

namespace vp::db {

class AppDatabase;

struct SplitTradeResult {
  double extractedQuantity = 0;  // the new trade's quantity
  double remainingQuantity = 0;  // the original trade's new quantity
  bool operator==(const SplitTradeResult&) const = default;
};

struct UnsplitTradeResult {
  bool operator==(const UnsplitTradeResult&) const = default;
};

namespace structural {

SplitTradeResult splitTrade(AppDatabase& db, const std::string& tradeId,
                            const std::vector<std::string>& extractedFillIds);
UnsplitTradeResult unsplitTrade(AppDatabase& db, const std::string& childId);

}  // namespace structural

}  // namespace vp::db
