#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class UserCustomColumnsDao {
 public:
  explicit UserCustomColumnsDao(AppDatabase& db) : _db(db) {}
  UserCustomColumnsDao(const UserCustomColumnsDao&) = delete;
  UserCustomColumnsDao& operator=(const UserCustomColumnsDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
