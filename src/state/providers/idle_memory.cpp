#include "state/providers/idle_memory.h"

#include <atomic>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "data/database/app_database.h"
#include "services/platform/worker_pool.h"

namespace vp::state {

void trimFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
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
    trimFreedMemory();
    running = false;
  });
}

}  // namespace vp::state
