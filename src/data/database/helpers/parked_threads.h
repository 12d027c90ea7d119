#pragma once
// A few threads kept for the helpers of reads, waiting between jobs. A read's helpers used
// to start and end with it, so each began with empty allocator caches and reader scratch,
// and its first large block made the allocator sweep the whole heap it took over (what the
// last read's trades left there when they were freed). A job waits its turn when every
// thread is busy: it must never wait for a job queued after it.
#include <functional>

namespace vp::db {

// Runs `job` on a kept thread, starting one if none is free (up to a few). False when no
// thread could be had: the job is dropped and the caller does the work itself. The job
// reports its own failures; one that escapes it is dropped.
bool runOnParkedThread(std::function<void()> job);

}  // namespace vp::db
