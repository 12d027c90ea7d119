#include "state/providers/preferences_provider.h"

#include "services/app_paths.h"

namespace vp::state {

const Provider<std::shared_ptr<PreferencesStore>> preferencesStoreProvider(
    "preferencesStoreProvider",
    [](Ref&) { return std::make_shared<PreferencesStore>(AppPaths::dataDir() / "preferences.json"); });

}  // namespace vp::state
