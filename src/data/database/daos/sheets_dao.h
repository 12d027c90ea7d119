#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class SheetsDao {
 public:
  explicit SheetsDao(AppDatabase& db) : _db(db) {}
  SheetsDao(const SheetsDao&) = delete;
  SheetsDao& operator=(const SheetsDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
