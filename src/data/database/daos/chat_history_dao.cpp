/*
 * Hands placeholder users' chat rows to the signed-in user in one UPDATE.
 */
#include "data/database/daos/chat_history_dao.h"

#include "data/database/app_database.h"

namespace vp::db {

int ChatHistoryDao::reassignLocalRows(const std::string& signedInUserId) {
  Connection& db = _db.connection();
  // Held through changes(), which reports the connection's latest write, whichever thread made it.
  std::lock_guard lock(db.mutex());
  db.run("UPDATE chat_history SET user_id = ? WHERE user_id = 'local' OR "
         "(user_id = 'dev-local-user' AND ? <> 'dev-local-user')",
         signedInUserId, signedInUserId);
  return db.changes();
}

}  // namespace vp::db
