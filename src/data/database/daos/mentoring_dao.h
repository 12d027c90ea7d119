#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class MentoringDao {
 public:
  explicit MentoringDao(AppDatabase& db) : _db(db) {}
  MentoringDao(const MentoringDao&) = delete;
  MentoringDao& operator=(const MentoringDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
