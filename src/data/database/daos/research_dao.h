#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class ResearchDao {
 public:
  explicit ResearchDao(AppDatabase& db) : _db(db) {}
  ResearchDao(const ResearchDao&) = delete;
  ResearchDao& operator=(const ResearchDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
