/*
 * Publishes the user's broker connections as a live list and derives two yes-or-no values, one
 * from the current sheet and one from that list. The list depends on the database and the user id,
 * so a change of either starts a new watch.
 */
#include "state/providers/broker_connections_provider.h"

#include "data/database/app_database.h"
#include "data/database/daos/broker_connections_dao.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"

namespace vp::state {

const NotifierProvider<StreamNotifier<BrokerConnectionList>> brokerConnectionsProvider(
    "brokerConnectionsProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<BrokerConnectionList>::start([db, userId](auto onRows, auto) {
        return db->brokerConnectionsDao().watchConnections(userId, onRows);
      });
    });

}  // namespace vp::state

#include "state/providers/sheets_provider.h"

namespace vp::state {

const Provider<bool> currentSheetIsRithmicProvider("currentSheetIsRithmicProvider", [](Ref& ref) {
  const auto& sheet = ref.watch(currentSheetProvider);
  // The first test asks whether the provider has a value, the second whether that value holds a
  // sheet. An unset broker type compares unequal, so it gives false.
  return sheet.value && *sheet.value && (*sheet.value)->brokerType == std::optional<std::string>("rithmic");
});

const Provider<bool> hasConnectedRithmicProvider("hasConnectedRithmicProvider", [](Ref& ref) {
  const auto& connections = ref.watch(brokerConnectionsProvider);
  if (connections.kind != AsyncValue<BrokerConnectionList>::Kind::data || !connections.value) return false;
  // Both conditions must hold for the same row: a matching type that is disconnected beside
  // another type that is connected gives false.
  for (const auto& c : *connections.value)
    if (c.brokerType == "rithmic" && c.status == "connected") return true;
  return false;
});

}  // namespace vp::state
