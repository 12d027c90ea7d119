#pragma once
// The current user's live broker connections, newest first, following the table.
#include <vector>

#include "data/database/tables/broker_connections.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

using BrokerConnectionList = std::vector<db::BrokerConnection>;

extern const NotifierProvider<StreamNotifier<BrokerConnectionList>> brokerConnectionsProvider;

}  // namespace vp::state

namespace vp::state {

// Whether the current sheet belongs to a Rithmic account (its broker type "rithmic").
extern const Provider<bool> currentSheetIsRithmicProvider;
// Whether any of the user's connections is a connected Rithmic account; false while the
// list loads or failed.
extern const Provider<bool> hasConnectedRithmicProvider;

}  // namespace vp::state
