#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class TemplateDao {
 public:
  explicit TemplateDao(AppDatabase& db) : _db(db) {}
  TemplateDao(const TemplateDao&) = delete;
  TemplateDao& operator=(const TemplateDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
