#pragma once
// A user's saved trades-table filters; local only, never synchronised. Rows are only
// read: nothing in the program creates or changes them.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/saved_filters.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

class SavedFiltersDao {
 public:
  using FiltersListener = std::function<void(const std::vector<SavedFilter>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  explicit SavedFiltersDao(AppDatabase& db) : _db(db) {}
  SavedFiltersDao(const SavedFiltersDao&) = delete;
  SavedFiltersDao& operator=(const SavedFiltersDao&) = delete;

  // Live rows of the user, oldest created_at first; at once and after every change.
  std::unique_ptr<WatchQuery> watchSavedFilters(const std::string& userId, FiltersListener onRows,
                                                ErrorListener onError = {});

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

// What loading a saved filter selects; a missing part is empty.
struct SavedFilterSelection {
  std::map<std::string, std::string> columns;  // filter key -> filter text
  std::set<std::string> contexts;              // stored context codes
  std::set<std::string> sources;               // stored source codes
  bool operator==(const SavedFilterSelection&) const = default;
};

SavedFilterSelection decodeSavedFilter(const Json& filterData);

}  // namespace vp::db
