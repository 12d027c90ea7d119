/*
 * Streams the current user's setups from the database. Both the database and the user id are
 * watched, so a change of either starts a new stream for the new pair.
 */
#include "state/providers/user_setups_provider.h"

#include "data/database/app_database.h"
#include "data/database/daos/setups_dao.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"

namespace vp::state {

const NotifierProvider<StreamNotifier<SetupList>> userSetupsProvider("userSetupsProvider", [](Ref& ref) {
  auto db = ref.watch(databaseProvider);
  const std::string userId = ref.watch(currentUserIdProvider);
  return StreamNotifier<SetupList>::start([db, userId](auto onRows, auto onError) {
    return db->setupsDao().watchSetupsForUser(userId, onRows, onError);
  });
});

}  // namespace vp::state
