#pragma once
// Hands back to the system what a screen left behind once it is left: the journal file's
// pages that reads mapped in, SQLite's unused cache, and the free memory inside the
// allocator's heaps. Runs on a worker; nothing is read or written.
#include <memory>

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

void returnIdleMemory(const std::shared_ptr<db::AppDatabase>& database);
// Only the allocator's part, on the calling thread: after a large read whose scratch is gone.
void trimFreedMemory();
// Worker threads' heaps give their free top back only past the trim threshold, which the
// allocator raises (up to 64 MB a heap) as large blocks come and go, and a trim never
// touches it: a left screen's trades stayed resident in them. Fixed thresholds let them go.
// A threshold set through GLIBC_TUNABLES is left as it is.
void keepHeapsTrimmable();

}  // namespace vp::state
