#include "services/platform/worker_pool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <mutex>

namespace vp {

QThreadPool& workerPool() {
  static std::mutex mutex;
  static QPointer<QThreadPool> pool;
  std::lock_guard lock(mutex);
  if (!pool) {
    // Owned by the application, so its end waits for the tasks still running, as it waits
    // for the global pool's.
    pool = new QThreadPool(QCoreApplication::instance());
    // At least two, so one long task (a search, an import) never holds up a sheet read.
    pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  }
  return *pool;
}

}  // namespace vp
