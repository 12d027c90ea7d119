#pragma once
// Milliseconds since the process started, for the start-up time in the log.
#include <cstdint>

namespace vp::app {

// Call first thing in main; later calls change nothing.
void markProcessStart();
int64_t msSinceProcessStart();

}  // namespace vp::app
