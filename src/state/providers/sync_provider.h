#pragma once
// The run's sync service, over the database and the backend session.
#include <memory>

#include "services/sync_service.h"
#include "state/container/provider_container.h"

namespace vp::state {

extern const Provider<std::shared_ptr<SyncService>> syncServiceProvider;

}  // namespace vp::state
