#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class TradeFillsDao {
 public:
  explicit TradeFillsDao(AppDatabase& db) : _db(db) {}
  TradeFillsDao(const TradeFillsDao&) = delete;
  TradeFillsDao& operator=(const TradeFillsDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
