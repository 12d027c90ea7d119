#pragma once
// Runs work on batches that a producer hands over one at a time, on up to the machine's
// cores, while the producer goes on making the next: a long read copies rows under the
// connection's lock while the rows copied before are parsed. Batches are taken in the
// order posted, by kept threads (helpers/parked_threads.h). None is asked for before
// `startAfter` batches are posted, so a small read runs on the calling thread alone
// (helpers cost more than they save there). After an exception no further batch starts,
// and finish() rethrows the first once the running ones have ended.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vp::db {

class BatchWorkers {
 public:
  explicit BatchWorkers(std::function<void(void* batch)> body, size_t startAfter = 2);
  // Stops the workers without running what is still queued.
  ~BatchWorkers();
  BatchWorkers(const BatchWorkers&) = delete;
  BatchWorkers& operator=(const BatchWorkers&) = delete;

  // The batch must stay where it is until finish() returns.
  void post(void* batch);
  // The calling thread takes what is left too; returns once every posted batch is done.
  void finish();

 private:
  // What the helpers share with the caller; a helper that starts after the work is over
  // holds it without touching the caller's batches or body.
  struct Shared;
  void _start();
  void _stop();

  std::shared_ptr<Shared> _shared;
  size_t _startAfter;
  size_t _posted = 0;
};

// The same with the batch's type.
template <class Batch>
class BatchPipeline {
 public:
  template <class F>
  explicit BatchPipeline(F body, size_t startAfter = 2)
      : _workers([body](void* b) mutable { body(*static_cast<Batch*>(b)); }, startAfter) {}
  void post(Batch& batch) { _workers.post(&batch); }
  void finish() { _workers.finish(); }

 private:
  BatchWorkers _workers;
};

}  // namespace vp::db
