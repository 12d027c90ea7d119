#include "data/database/helpers/parallel_slices.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vp::db {

namespace {
constexpr size_t kMaxThreads = 8;
// Chunks per thread when the rows are shared out: enough to even out uneven threads.
constexpr size_t kChunksPerThread = 8;

// What the threads of one call share. A helper thread that starts late (the machine
// busy) finds every chunk taken and ends without touching the caller's work, so the
// caller waits for the chunks only, not for the threads: waiting for each to be scheduled
// once cost more than the work on a loaded machine. The threads hold this state, not the
// caller's frame.
struct Slices {
  Slices(size_t n, size_t chunk, const std::function<void(size_t, size_t)>& body)
      : n(n), chunk(chunk), chunks((n + chunk - 1) / chunk), body(&body) {}
  const size_t n, chunk, chunks;
  // Valid until every chunk is done; no chunk is taken after that.
  const std::function<void(size_t, size_t)>* body;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable allDone;
  size_t done = 0;
  std::exception_ptr error;

  void run() {
    for (;;) {
      const size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
      if (begin >= n) return;
      std::exception_ptr caught;
      // After a failure the rest of the chunks are only counted.
      if (!failed.load(std::memory_order_relaxed)) {
        try {
          (*body)(begin, std::min(n, begin + chunk));
        } catch (...) {
          caught = std::current_exception();
          failed.store(true, std::memory_order_relaxed);
        }
      }
      std::lock_guard lock(mutex);
      if (caught && !error) error = caught;
      if (++done == chunks) allDone.notify_all();
    }
  }
};
}  // namespace

void forEachSlice(size_t n, size_t minPerSlice, const std::function<void(size_t, size_t)>& body) {
  const size_t most = n / std::max<size_t>(1, minPerSlice);
  if (most < 2) {
    if (n) body(0, n);
    return;
  }
  // Asked once: the answer reads a file each time.
  static const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  const size_t threads = std::min({kMaxThreads, cores, most});
  if (threads < 2) {
    if (n) body(0, n);
    return;
  }
  // Each thread takes the next chunk as it finishes one, rather than a fixed share: on a
  // busy machine a thread that gets less of a core then holds up no more than one chunk.
  const size_t chunk = std::max<size_t>(1, std::min(minPerSlice, n / (threads * kChunksPerThread)));
  auto slices = std::make_shared<Slices>(n, chunk, body);
  try {
    for (size_t started = 1; started < threads; ++started) std::thread([slices] { slices->run(); }).detach();
  } catch (const std::system_error&) {
    // No more threads to be had: those started and this one share the chunks.
  }
  slices->run();
  std::unique_lock lock(slices->mutex);
  slices->allDone.wait(lock, [&] { return slices->done == slices->chunks; });
  if (slices->error) std::rethrow_exception(slices->error);
}

void touchPages(void* begin, size_t bytes) {
  constexpr size_t kPage = 4096, kPagesPerSlice = 256;
  if (!begin || bytes == 0) return;
  auto* first = static_cast<volatile char*>(begin);
  const size_t pages = (bytes + kPage - 1) / kPage;
  forEachSlice(pages, kPagesPerSlice, [first, bytes](size_t from, size_t to) {
    for (size_t page = from; page < to; ++page) first[std::min(bytes - 1, page * kPage)] = 0;
  });
}

void moveBytes(void* to, const void* from, size_t bytes) {
  constexpr size_t kMinBytesPerSlice = size_t{4} << 20;
  auto* dst = static_cast<char*>(to);
  const auto* src = static_cast<const char*>(from);
  const size_t shift = dst > src ? static_cast<size_t>(dst - src) : static_cast<size_t>(src - dst);
  // Each slice moves its own bytes; where a slice's target covers its neighbour's source
  // (`shift` bytes at their border), those bytes are set aside first and written after.
  const size_t slices = std::min<size_t>(kMaxThreads, bytes / kMinBytesPerSlice);
  if (slices < 2 || shift == 0 || shift * 4 > bytes / slices) {
    std::memmove(to, from, bytes);
    return;
  }
  std::vector<size_t> border(slices + 1);
  for (size_t k = 0; k <= slices; ++k) border[k] = bytes / slices * k;
  border[slices] = bytes;
  std::vector<char> aside(shift * (slices - 1));
  const bool down = dst < src;
  // Moving down, a slice's target starts over the last `shift` bytes of the slice before it;
  // moving up, it ends over the first `shift` bytes of the slice after it.
  for (size_t k = 1; k < slices; ++k)
    std::memcpy(aside.data() + shift * (k - 1), src + (down ? border[k] - shift : border[k]), shift);
  forEachSlice(slices, 1, [&](size_t first, size_t last) {
    for (size_t k = first; k < last; ++k) {
      size_t begin = border[k], end = border[k + 1];
      if (down && k + 1 < slices) end -= shift;
      if (!down && k > 0) begin += shift;
      std::memmove(dst + begin, src + begin, end - begin);
      if (down && k + 1 < slices) std::memcpy(dst + end, aside.data() + shift * k, shift);
      if (!down && k > 0) std::memcpy(dst + border[k], aside.data() + shift * (k - 1), shift);
    }
  });
}

}  // namespace vp::db
