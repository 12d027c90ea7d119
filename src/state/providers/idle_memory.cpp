#include "state/providers/idle_memory.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "data/database/app_database.h"
#include "services/platform/worker_pool.h"
#include "state/providers/sheet_trades_cache.h"

namespace vp::state {

void trimFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void keepHeapsTrimmable() {
#if defined(__GLIBC__)
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables && std::string_view(tunables).find("trim_threshold") != std::string_view::npos) return;
  // Blocks of 4 MB and more are mapped on their own and unmapped when freed; a heap's top
  // goes back once over 1 MB.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
  // Small blocks freed into the fast lists join a worker heap's top only when a trim
  // gathers them, and nothing gives that top back then: they are merged at once instead.
  mallopt(M_MXFAST, 0);
#endif
}

void returnIdleMemory(const std::shared_ptr<db::AppDatabase>& database) {
  // One at a time: quick screen changes need no second pass behind the first.
  static std::atomic<bool> running{false};
  if (running.exchange(true)) return;
  std::weak_ptr<db::AppDatabase> weak = database;
  vp::workerPool().start([weak] {
    try {
      if (auto db = weak.lock(); db && db->isOpen()) db->connection().releaseMemory();
    } catch (...) {
      // A closed or failing file has nothing to give back.
    }
    // Trades let go of are freed on a thread of their own: after them, or their pages stay.
    SheetTradesCache::awaitReleases();
    trimFreedMemory();
    running = false;
  });
}

}  // namespace vp::state
