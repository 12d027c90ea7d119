#pragma once
// The run's realtime client: one socket to the backend for every channel of the app (the
// sync pull, mentoring, teams). None without a backend.
#include <memory>

#include "state/container/provider_container.h"

namespace vp::backend {
class RealtimeClient;
}

namespace vp::state {

// Made again when the backend client changes; the old one leaves its channels as it goes.
extern const Provider<std::shared_ptr<backend::RealtimeClient>> realtimeClientProvider;

}  // namespace vp::state
