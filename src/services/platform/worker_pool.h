#pragma once
// The pool the app's own background work runs on: reads, imports, searches, exports.
// Qt's raster engine splits large fills and image conversions over the global pool and
// waits for them on the painting thread; work of ours that holds the global pool's threads
// for seconds would stall every such paint until it ends.
#include <QThreadPool>

namespace vp {

QThreadPool& workerPool();

}  // namespace vp
