#pragma once
// Numbered batches made on a thread of their own a few ahead of the one the caller works
// on: an import's work that needs no database (parsing, derived columns, fingerprints)
// runs beside the look-ups and writes of the batch before. Batches are taken in order.
// The first is made on the calling thread while the thread makes the next: the caller
// would only wait for it. With `inOrder` the thread makes every batch, the first too, one
// after another, so `make` may carry what one batch leaves to the next. Without `threaded`
// no thread starts and take() makes each batch on the calling thread (for a small file a
// thread costs more than it saves).
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vp {

template <class Batch>
class AheadBatches {
 public:
  using Make = std::function<void(size_t index, Batch& batch)>;

  AheadBatches(size_t count, Make make, bool threaded, size_t ahead = 4, bool inOrder = false)
      : _count(count),
        _make(std::move(make)),
        _ahead(threaded ? std::max<size_t>(2, ahead) : 1),
        _first(inOrder ? 0 : 1),
        _slots(_ahead),
        _made(_first) {
    if (threaded && count > 1) _thread = std::thread([this] { run(); });
  }
  // Stops the thread after the batch it is making, without making the rest.
  ~AheadBatches() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _room.notify_all();
    if (_thread.joinable()) _thread.join();
  }
  AheadBatches(const AheadBatches&) = delete;
  AheadBatches& operator=(const AheadBatches&) = delete;

  // Batch `index` (0, 1, 2, ... in turn), valid until the next take(). What making it
  // threw is thrown here.
  Batch& take(size_t index) {
    Slot& slot = _slots[index % _ahead];
    if (!_thread.joinable() || index < _first) {
      slot.batch = Batch{};
      _make(index, slot.batch);
      return slot.batch;
    }
    {
      std::unique_lock lock(_mutex);
      _held = index;
      _room.notify_all();
      _ready.wait(lock, [&] { return _made > index; });
    }
    if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
    return slot.batch;
  }

 private:
  struct Slot {
    Batch batch;
    std::exception_ptr error;
  };

  void run() {
    for (size_t j = _first; j < _count; ++j) {
      {
        std::unique_lock lock(_mutex);
        // Slot j % ahead is free once the caller holds a batch past j - ahead.
        _room.wait(lock, [&] { return _stop || j < _held + _ahead; });
        if (_stop) return;
      }
      Slot& slot = _slots[j % _ahead];
      try {
        slot.batch = Batch{};
        _make(j, slot.batch);
      } catch (...) {
        slot.error = std::current_exception();
      }
      {
        std::lock_guard lock(_mutex);
        _made = j + 1;
      }
      _ready.notify_all();
    }
  }

  const size_t _count;
  const Make _make;
  const size_t _ahead;
  const size_t _first;  // the first batch the thread makes; those before, the caller
  std::vector<Slot> _slots;
  std::mutex _mutex;
  std::condition_variable _room;
  std::condition_variable _ready;
  size_t _held = 0;  // the batch the caller works on
  size_t _made;  // batches made so far, the caller's included
  bool _stop = false;
  std::thread _thread;
};

}  // namespace vp
