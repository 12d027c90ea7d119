#include "data/database/daos/setups_dao.h"

#include "data/database/app_database.h"

namespace vp::db {

std::vector<Setup> SetupsDao::getSetupsForUser(const std::string& userId) {
  return setupsTable().select(_db.connection(),
                              "WHERE user_id = ? AND deleted_at IS NULL ORDER BY sort_order, created_at, id", userId);
}

std::unique_ptr<WatchQuery> SetupsDao::watchSetupsForUser(const std::string& userId, SetupsListener onRows,
                                                          ErrorListener onError) {
  return _db.watchRows<std::vector<Setup>>(
      {"setups"}, [this, userId] { return getSetupsForUser(userId); }, std::move(onRows), std::move(onError));
}

}  // namespace vp::db
