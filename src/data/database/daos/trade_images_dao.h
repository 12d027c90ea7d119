#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class TradeImagesDao {
 public:
  explicit TradeImagesDao(AppDatabase& db) : _db(db) {}
  TradeImagesDao(const TradeImagesDao&) = delete;
  TradeImagesDao& operator=(const TradeImagesDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
