#pragma once
// Data access for the playbook setups; further queries arrive with the feature that needs them.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database/tables/setups.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

class SetupsDao {
 public:
  using SetupsListener = std::function<void(const std::vector<Setup>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  explicit SetupsDao(AppDatabase& db) : _db(db) {}
  SetupsDao(const SetupsDao&) = delete;
  SetupsDao& operator=(const SetupsDao&) = delete;

  // The user's live setups in their sort order.
  std::vector<Setup> getSetupsForUser(const std::string& userId);
  // The same list at once and after every committed change of setups.
  std::unique_ptr<WatchQuery> watchSetupsForUser(const std::string& userId, SetupsListener onRows,
                                                 ErrorListener onError = {});

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
