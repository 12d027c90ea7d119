#pragma once
// Column definitions a user keeps for reuse. Saved again rather than edited; removed by
// soft delete. Writes no outbox entries.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/user_custom_columns.h"
#include "data/database/watch_query.h"

namespace vp::db {

class AppDatabase;

class UserCustomColumnsDao {
 public:
  using ColumnsListener = std::function<void(const std::vector<UserCustomColumn>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  explicit UserCustomColumnsDao(AppDatabase& db) : _db(db) {}
  UserCustomColumnsDao(const UserCustomColumnsDao&) = delete;
  UserCustomColumnsDao& operator=(const UserCustomColumnsDao&) = delete;

  // Live rows of the user, newest updated_at first; at once and after every change.
  std::unique_ptr<WatchQuery> watchColumnsForUser(const std::string& userId,
                                                  ColumnsListener onRows,
                                                  ErrorListener onError = {});
  // Soft-deleted rows included, whoever owns them.
  std::optional<UserCustomColumn> getColumnRaw(const std::string& id);
  // Always inserts; returns the new id.
  std::string saveColumn(const std::string& userId, const std::string& displayName,
                         const std::string& dataType,
                         const std::optional<std::string>& semanticType = std::nullopt,
                         const std::optional<std::string>& dropdownOptions = std::nullopt,
                         const std::optional<std::string>& dropdownOptionColors = std::nullopt,
                         const std::optional<std::string>& defaultValue = std::nullopt);
  void softDeleteColumn(const std::string& id);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

// Readers of the two JSON text columns: text that does not decode to the expected shape
// counts as none (an empty list or map).
std::vector<std::string> customColumnOptions(const UserCustomColumn& row);
std::map<std::string, std::string> customColumnColors(const UserCustomColumn& row);

}  // namespace vp::db
