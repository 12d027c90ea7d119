#include "data/database/helpers/parallel_slices.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vp::db {

namespace {
constexpr size_t kMaxThreads = 8;
// Chunks per thread when the rows are shared out: enough to even out uneven threads.
constexpr size_t kChunksPerThread = 8;
}

void forEachSlice(size_t n, size_t minPerSlice, const std::function<void(size_t, size_t)>& body) {
  const size_t most = n / std::max<size_t>(1, minPerSlice);
  if (most < 2) {
    if (n) body(0, n);
    return;
  }
  // Asked once: the answer reads a file each time.
  static const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  const size_t slices = std::min({kMaxThreads, cores, most});
  if (slices < 2) {
    if (n) body(0, n);
    return;
  }
  // Each thread takes the next chunk as it finishes one, rather than a fixed share: on a
  // busy machine a thread that gets less of a core then holds up no more than one chunk.
  const size_t chunk = std::max<size_t>(1, std::min(minPerSlice, n / (slices * kChunksPerThread)));
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(slices);
  auto run = [&](size_t s) {
    try {
      while (!failed.load(std::memory_order_relaxed)) {
        const size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
        if (begin >= n) break;
        body(begin, std::min(n, begin + chunk));
      }
    } catch (...) {
      errors[s] = std::current_exception();
      failed.store(true, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(slices - 1);
  try {
    for (size_t started = 1; started < slices; ++started) threads.emplace_back(run, started);
  } catch (const std::system_error&) {
    // No more threads to be had: those started and this one share the chunks.
  }
  run(0);
  for (auto& t : threads) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace vp::db
