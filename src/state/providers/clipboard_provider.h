#pragma once
// The clipboard the screens write to. Start-up puts the system clipboard here; without
// it (tests that do not care) nothing is copied.
#include <memory>

#include "services/platform/clipboard.h"
#include "state/container/provider_container.h"

namespace vp::state {

inline const Provider<std::shared_ptr<Clipboard>> clipboardProvider(
    "clipboardProvider", [](Ref&) { return std::shared_ptr<Clipboard>(); });

}  // namespace vp::state
