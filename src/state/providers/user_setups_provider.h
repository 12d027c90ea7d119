#pragma once
// The current user's playbook setups, as the conditions cells and the setup choices read them.
#include <vector>

#include "data/database/tables/setups.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

using SetupList = std::vector<db::Setup>;

// Live setups of the current user, in their sort order, kept up to date.
extern const NotifierProvider<StreamNotifier<SetupList>> userSetupsProvider;

}  // namespace vp::state
