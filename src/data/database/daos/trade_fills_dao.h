#pragma once
// The executions behind trades. Writes no outbox entries: every caller that changes fills
// queues them itself.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trade_fills.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

struct VerifiedFillCount {
  int64_t total = 0;     // live fills of the trade
  int64_t verified = 0;  // of those, the ones carrying a verification hash
  bool operator==(const VerifiedFillCount&) const = default;
};

class TradeFillsDao {
 public:
  using FillsListener = std::function<void(const std::vector<TradeFill>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  explicit TradeFillsDao(AppDatabase& db) : _db(db) {}
  TradeFillsDao(const TradeFillsDao&) = delete;
  TradeFillsDao& operator=(const TradeFillsDao&) = delete;

  // All or nothing, in list order (a savepoint inside a caller's transaction). Every
  // companion is checked for its required values before any statement runs.
  void insertFills(const std::vector<TradeFillsCompanion>& fills);
  // Applies one pulled fill: drops the user's other copies of the same external id,
  // inserts or updates the row, and keeps it under a local merge or split trade it had
  // been moved to. The drop and the write share one savepoint, so a failed write (its
  // sheet not local yet) keeps the local copies; the error still reaches the caller.
  void upsertFromCloud(const TradeFillsCompanion& fill);

  // Soft-deleted rows included.
  std::optional<TradeFill> getFillRaw(const std::string& id);
  // Live fills, fill_time ascending.
  std::vector<TradeFill> getFillsForTrade(const std::string& tradeId);
  // The same list at once and after every committed change of trade_fills.
  std::unique_ptr<WatchQuery> watchFillsForTrade(const std::string& tradeId, FillsListener onRows,
                                                 ErrorListener onError = {});
  // Ids of every fill of these trades, soft-deleted ones included, in no particular order.
  std::vector<std::string> getFillIdsForTradesRaw(const std::vector<std::string>& tradeIds);

  // Stamps deleted_at and updated_at on the trade's live fills; returns their ids.
  std::vector<std::string> softDeleteFillsForTrade(const std::string& tradeId);
  // Moves the fills (soft-deleted ones too) to another trade, stamping updated_at.
  void reparentFills(const std::vector<std::string>& fillIds, const std::string& newTradeId);

  int64_t countAllUserFills(const std::string& userId);
  // Live fills of the user whose trade is live and belongs to the connection.
  int64_t countFillsForConnection(const std::string& userId, const std::string& brokerConnectionId);
  VerifiedFillCount countVerifiedForTrade(const std::string& tradeId);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
