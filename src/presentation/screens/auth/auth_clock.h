#pragma once
// The one-shot timers of the signed-out pages (resend lock, code cooldown, call time-outs):
// the same stepped-in-tests timers the live session runs on.
#include <memory>

#include "services/live_session/live_timers.h"

namespace vp {

using AuthClock = live::LiveTimers;

inline std::shared_ptr<AuthClock> makeQtAuthClock() { return live::makeQtLiveTimers(); }

}  // namespace vp
