#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class TradesDao {
 public:
  explicit TradesDao(AppDatabase& db) : _db(db) {}
  TradesDao(const TradesDao&) = delete;
  TradesDao& operator=(const TradesDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
