#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class SavedFiltersDao {
 public:
  explicit SavedFiltersDao(AppDatabase& db) : _db(db) {}
  SavedFiltersDao(const SavedFiltersDao&) = delete;
  SavedFiltersDao& operator=(const SavedFiltersDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
