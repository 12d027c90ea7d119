#pragma once
// Data access for its tables; the queries arrive with the feature that needs them.
namespace vp::db {

class AppDatabase;

class BrokerConnectionsDao {
 public:
  explicit BrokerConnectionsDao(AppDatabase& db) : _db(db) {}
  BrokerConnectionsDao(const BrokerConnectionsDao&) = delete;
  BrokerConnectionsDao& operator=(const BrokerConnectionsDao&) = delete;

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
