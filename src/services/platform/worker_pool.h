#pragma once
// The pool the app's own background work runs on: reads, imports, searches, exports.
// Qt's raster engine splits large fills and image conversions over the global pool and
// waits for them on the painting thread; work of ours that holds the global pool's threads
// for seconds would stall every such paint until it ends.
#include <QThreadPool>

#include <memory>
#include <utility>

namespace vp {

QThreadPool& workerPool();

// Lets go of `held` on a worker when this is its last holder: freeing a large value (a
// sheet's hundreds of thousands of rows) held the thread that let go of it for tens of ms.
template <class T>
void letGoOnWorker(std::shared_ptr<T> held) {
  if (!held || held.use_count() != 1) return;
  workerPool().start([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace vp
