#pragma once
// The URL launcher of the run; none (the default, as in tests) opens nothing.
#include <memory>

#include "services/platform/url_launcher.h"
#include "state/container/provider_container.h"

namespace vp::state {

inline const Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider(
    "urlLauncherProvider", [](Ref&) { return std::shared_ptr<UrlLauncher>(); });

}  // namespace vp::state
