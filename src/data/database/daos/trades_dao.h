#pragma once
// Data access for trades: reads, writes, duplicate look-ups and the structural operations.
#include <string>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/database/helpers/trade_merge.h"
#include "data/database/helpers/trade_split.h"
#include "data/database/tables/trades.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

class TradesDao {
 public:
  explicit TradesDao(AppDatabase& db) : _db(db) {}
  TradesDao(const TradesDao&) = delete;
  TradesDao& operator=(const TradesDao&) = delete;

  // One transaction (a savepoint inside a caller's): the trade gets deleted_at and
  // updated_at = now, its statistics row goes, its screenshots get deleted_at and its
  // fills deleted_at and updated_at. No outbox entry. An unknown id changes nothing.
  void softDeleteTrade(const std::string& tradeId);

  // ---- the trade store (bodies in trades_dao_store.cpp) ----
  // Writes no outbox entries, except the structural operations at the end, which queue
  // what they change. List reads skip a row whose cells are not a JSON object.
  using TradesListener = std::function<void(const std::vector<Trade>&)>;
  using CountListener = std::function<void(int64_t)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  // Plain insert (an existing id is a constraint error), then the statistics rebuild;
  // a failing rebuild leaves the trade written and reaches the caller.
  void insertTrade(const TradesCompanion& trade);
  // Writes exactly the present columns to the row with that id (deleted or not), then
  // rebuilds its statistics. Both throw InvalidDataError for a companion without an id.
  void updateTrade(const TradesCompanion& trade);
  // Puts the cells back to original_data and clears the edit marks; nothing happens
  // without original_data, and a value that is not a JSON object is an error.
  void resetToOriginal(const std::string& tradeId);
  // Hard-deletes the user's trades (deleted or not) whose sheet is missing or
  // soft-deleted, with their comments, screenshots, statistics, privacy rows and fills,
  // dependants first. Returns the number of trades deleted. No transaction of its own.
  int64_t purgeOrphanTradesForUser(const std::string& userId);

  // Soft-deleted rows included (both).
  std::optional<Trade> getTradeById(const std::string& id);
  std::optional<Trade> getTradeByIdRaw(const std::string& id);
  // Live trades, newest created_at first.
  std::vector<Trade> getTradesForSheet(const std::string& sheetId);
  // Emit at once and after every committed change of trades.
  std::unique_ptr<WatchQuery> watchTradesForSheet(const std::string& sheetId, TradesListener onRows,
                                                  ErrorListener onError = {});
  // Live trades plus the soft-deleted ones merged into another trade.
  std::unique_ptr<WatchQuery> watchTradesForSheetIncludingMergeChildren(const std::string& sheetId,
                                                                        TradesListener onRows,
                                                                        ErrorListener onError = {});
  // The user's live trades in the live sheets using the template, newest first.
  std::vector<Trade> getTradesForTemplate(const std::string& templateId, const std::string& userId);
  std::vector<Trade> getAllTradesForUser(const std::string& userId);
  // Duplicate look-ups: live trades and merged children (deleted or not).
  std::vector<Trade> findByFingerprintInSheet(const std::string& userId, const std::string& sheetId,
                                              const std::string& fingerprint);
  std::vector<Trade> findByExternalIdInSheet(const std::string& userId, const std::string& sheetId,
                                             const std::string& externalId);
  // The anchor named by the first merged child in the list that names one.
  static std::optional<std::string> extractMergedAnchor(const std::vector<Trade>& trades);
  // A soft-deleted trade links to this anchor as merged into it.
  bool hasMergedChildrenFor(const std::string& anchorId);

  int64_t countAllUserTrades(const std::string& userId);
  // Only trades whose sheet exists and is live.
  int64_t countTradesForUser(const std::string& userId);
  int64_t countBrokerTradesForUser(const std::string& userId);
  int64_t countApiSyncTradesForUser(const std::string& userId);
  int64_t countApiSyncTradesForConnection(const std::string& userId, const std::string& brokerConnectionId);
  // 0 without a query for no sheets.
  int64_t countUserOrganizedForSheets(const std::vector<std::string>& sheetIds);
  int64_t getTradeCountForSheets(const std::vector<std::string>& sheetIds);
  // Whether the sheet has more than `limit` live trades; reads at most limit + 1 of them.
  bool sheetHasMoreTradesThan(const std::string& sheetId, int64_t limit);
  // For no sheets: 0 once, and never again.
  std::unique_ptr<WatchQuery> watchTradeCountForSheets(const std::vector<std::string>& sheetIds,
                                                       CountListener onCount, ErrorListener onError = {});

  // Structural operations (helpers/trade_merge.h, trade_split.h): one transaction each,
  // BadStateError on refusal, nothing left behind on any failure.
  MergeTradesResult mergeTrades(const std::string& anchorId, const std::vector<std::string>& childIds);
  UnmergeTradesResult unmergeTrade(const std::string& anchorId);
  SplitTradeResult splitTrade(const std::string& tradeId, const std::vector<std::string>& extractedFillIds);
  UnsplitTradeResult unsplitTrade(const std::string& childId);

  // Of `fingerprints`, those some trade of the sheet carries, live or deleted, each once:
  // a batch of incoming rows needs the duplicate look-ups only for these. One indexed
  // query per 500.
  std::vector<std::string> fingerprintsInSheet(const std::string& userId, const std::string& sheetId,
                                               const std::vector<std::string>& fingerprints);
  // Every fingerprint the sheet's trades carry, live or deleted (once per trade), when they
  // are at most `limit`; nullopt when there are more. Reads at most limit + 1 index entries.
  std::optional<std::vector<std::string>> fingerprintsOfSheetUpTo(const std::string& userId,
                                                                  const std::string& sheetId, size_t limit);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
