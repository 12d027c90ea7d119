#pragma once
// The process's preferences store: "preferences.json" in the data folder. Tests override it
// with a store in a temp folder.
#include <memory>

#include "data/preferences/preferences_store.h"
#include "state/container/provider_container.h"

namespace vp::state {

extern const Provider<std::shared_ptr<PreferencesStore>> preferencesStoreProvider;

}  // namespace vp::state
