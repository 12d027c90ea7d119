#pragma once
// Applies a saved filter to the trades table: its column filters, contexts and sources
// replace the current ones, and it becomes the active saved filter.
#include "data/database/tables/saved_filters.h"
#include "state/container/provider_container.h"

namespace vp::state {

// Rows of older versions keep one "context" and one "source" text; stored texts that
// name no context or source are dropped. Asset-class and currency selections stay.
void loadSavedFilter(ProviderContainer& container, const db::SavedFilter& filter);

}  // namespace vp::state
