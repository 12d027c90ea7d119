#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class CsvImportTemplatesDao {
 public:
  explicit CsvImportTemplatesDao(AppDatabase& db) : _db(db) {}
  CsvImportTemplatesDao(const CsvImportTemplatesDao&) = delete;
  CsvImportTemplatesDao& operator=(const CsvImportTemplatesDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
