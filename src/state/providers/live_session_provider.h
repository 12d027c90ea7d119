#pragma once
// The one live-session controller of the process. This build has no relay yet: a session is
// never active and leaving completes at once. The shut-down path only needs this surface.
#include <functional>
#include <memory>

#include "state/container/provider_container.h"

namespace vp::state {

class LiveSessionController {
 public:
  virtual ~LiveSessionController() = default;
  // Active while the controller holds its relay connection.
  virtual bool isActive() const { return false; }
  // Leaves the session; `done` runs when the relay connection is closed (at once when no
  // session is active). It may never run when the relay does not answer.
  virtual void leave(std::function<void()> done) {
    if (done) done();
  }
};

inline const Provider<std::shared_ptr<LiveSessionController>> liveSessionControllerProvider(
    "liveSessionControllerProvider", [](Ref&) { return std::make_shared<LiveSessionController>(); });

}  // namespace vp::state
