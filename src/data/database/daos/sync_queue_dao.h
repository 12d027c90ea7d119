#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class SyncQueueDao {
 public:
  explicit SyncQueueDao(AppDatabase& db) : _db(db) {}
  SyncQueueDao(const SyncQueueDao&) = delete;
  SyncQueueDao& operator=(const SyncQueueDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
