#pragma once
// Data access for trades. Only what the sheet and template operations need lives here yet.
#include <string>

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

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
