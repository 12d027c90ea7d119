#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class FieldRegistryDao {
 public:
  explicit FieldRegistryDao(AppDatabase& db) : _db(db) {}
  FieldRegistryDao(const FieldRegistryDao&) = delete;
  FieldRegistryDao& operator=(const FieldRegistryDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
