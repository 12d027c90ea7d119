#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class SetupsDao {
 public:
  explicit SetupsDao(AppDatabase& db) : _db(db) {}
  SetupsDao(const SetupsDao&) = delete;
  SetupsDao& operator=(const SetupsDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
