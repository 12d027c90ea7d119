#include "data/database/helpers/parallel_slices.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vp::db {

namespace {
constexpr size_t kMaxThreads = 8;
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
  std::vector<std::exception_ptr> errors(slices);
  auto run = [&](size_t s) {
    try {
      body(n * s / slices, n * (s + 1) / slices);
    } catch (...) {
      errors[s] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(slices - 1);
  size_t started = 1;
  try {
    for (; started < slices; ++started) threads.emplace_back(run, started);
  } catch (const std::system_error&) {
    // No more threads to be had: the rest run here.
  }
  run(0);
  for (size_t s = started; s < slices; ++s) run(s);
  for (auto& t : threads) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace vp::db
