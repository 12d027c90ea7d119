#pragma once
// The lock of one database connection: recursive, and it knows whether another thread waits
// for it. A long read lets go of it between rows only when someone waits, and then until
// that one has had it: a plain pause of a fixed length let a waiting thread (the UI's) miss
// its turn again and again on a busy machine, where it is woken later than the pause lasts.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vp::db {

class ConnectionMutex {
 public:
  void lock() {
    // Free, or held by this very thread: nobody waits.
    if (try_lock()) return;
    _waiting.fetch_add(1, std::memory_order_relaxed);
    _m.lock();
    ++_depth;
    _waiting.fetch_sub(1, std::memory_order_relaxed);
    _turns.fetch_add(1, std::memory_order_release);
  }
  bool try_lock() {
    if (!_m.try_lock()) return false;
    ++_depth;
    return true;
  }
  void unlock() {
    --_depth;
    _m.unlock();
  }

  // Another thread is waiting for the lock now.
  bool wanted() const { return _waiting.load(std::memory_order_relaxed) > 0; }
  // Moves on each time a thread that had to wait takes the lock.
  uint64_t turns() const { return _turns.load(std::memory_order_acquire); }
  // How many times the holder holds it; to be asked by the holder only.
  int depth() const { return _depth; }

 private:
  std::recursive_mutex _m;
  std::atomic<int> _waiting{0};
  std::atomic<uint64_t> _turns{0};
  int _depth = 0;  // changed by the holder only
};

}  // namespace vp::db
