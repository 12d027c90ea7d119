/*
 * Gives access to the user's column definitions and writes changes to them. Saving and deleting go
 * through the DAO first and then, if sync is enabled, queue the record's id. The list follows the
 * database and the current user through its own stream.
 */
#include "state/providers/user_custom_columns_provider.h"

#include "data/database/app_database.h"
#include "data/database/daos/user_custom_columns_dao.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::state {

namespace {

constexpr const char* kTable = "user_custom_columns";

// Call after the write. There may be no sync service at all, hence the null check before
// isEnabled().
void recordChange(ProviderContainer& container, const std::string& id) {
  const auto& sync = container.read(syncServiceProvider);
  if (sync && sync->isEnabled()) sync->enqueueRecord(kTable, id);
}

}  // namespace

const Provider<std::shared_ptr<db::UserCustomColumnsDao>> userCustomColumnsDaoProvider(
    "userCustomColumnsDaoProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      // Shares ownership of the database while pointing at the DAO inside it, so no separate DAO
      // is owned or freed.
      return std::shared_ptr<db::UserCustomColumnsDao>(db, &db->userCustomColumnsDao());
    });

const NotifierProvider<StreamNotifier<UserCustomColumnList>> userCustomColumnsProvider(
    "userCustomColumnsProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      std::string userId = ref.watch(currentUserIdProvider);
      // The captured copy of `db` keeps the database alive for as long as the stream's start
      // function is kept. A change of user or database starts a new stream.
      return StreamNotifier<UserCustomColumnList>::start([db, userId](auto onRows, auto onError) {
        return db->userCustomColumnsDao().watchColumnsForUser(userId, onRows, onError);
      });
    });

std::string saveUserCustomColumn(ProviderContainer& container, const std::string& dataType,
                                 const std::optional<std::string>& defaultValue,
                                 const std::string& displayName,
                                 const std::optional<std::string>& dropdownOptionColors,
                                 const std::optional<std::string>& dropdownOptions,
                                 const std::optional<std::string>& semanticType) {
  auto dao = container.read(userCustomColumnsDaoProvider);
  // The DAO takes these in another order than this function, options before their colours. Several
  // share one type, so a swap would still compile.
  std::string id = dao->saveColumn(container.read(currentUserIdProvider), displayName, dataType, semanticType,
                                   dropdownOptions, dropdownOptionColors, defaultValue);
  recordChange(container, id);
  return id;
}

void deleteUserCustomColumn(ProviderContainer& container, const std::string& columnId) {
  // If this throws, nothing is queued.
  container.read(userCustomColumnsDaoProvider)->softDeleteColumn(columnId);
  recordChange(container, columnId);
}

}  // namespace vp::state
