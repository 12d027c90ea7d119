#include "state/providers/stream_notifier.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace vp::state::detail {

const void* currentThreadToken() { return QThread::currentThread(); }

void runOnThreadOf(const void* ownerThread, std::function<void()> task) {
  auto* app = QCoreApplication::instance();
  // Without an event loop (plain tests) there is nowhere to queue to.
  if (ownerThread == currentThreadToken() || app == nullptr) {
    task();
    return;
  }
  auto* thread = static_cast<QThread*>(const_cast<void*>(ownerThread));
  if (thread == app->thread()) {
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
  } else {
    // Only the UI thread owns containers; anything else runs where it is.
    task();
  }
}

std::string exceptionText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace vp::state::detail
