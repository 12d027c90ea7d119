#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class StatsDao {
 public:
  explicit StatsDao(AppDatabase& db) : _db(db) {}
  StatsDao(const StatsDao&) = delete;
  StatsDao& operator=(const StatsDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
