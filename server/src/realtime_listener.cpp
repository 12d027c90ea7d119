#include "realtime_listener.h"

#include "pg_connection.h"

#include <QLoggingCategory>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>

namespace vp::cloud::realtime {

namespace {

Q_LOGGING_CATEGORY(lcListen, "vp.cloud.realtime")

constexpr int kFirstRetryMs = 100;
constexpr int kLongestRetryMs = 5000;
constexpr int kPollMs = 100;  // how soon a stop is noticed

}  // namespace

ChangeListener::ChangeListener(std::string conninfo, Callbacks callbacks)
    : _conninfo(std::move(conninfo)), _callbacks(std::move(callbacks)) {}

ChangeListener::~ChangeListener() { stop(); }

void ChangeListener::start() {
  if (_thread.joinable()) return;
  _stopping = false;
  _thread = std::thread([this] { run(); });
}

void ChangeListener::stop() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

bool ChangeListener::pause(int ms) {
  std::unique_lock lock(_mutex);
  _wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _stopping.load(); });
  return !_stopping;
}

void ChangeListener::run() {
  int retryMs = kFirstRetryMs;
  while (!_stopping) {
    PgConnection db(_conninfo);
    try {
      // Appended in place: GCC 12 misreads the move out of a short string's "+" (-Warray-bounds).
      std::string listen = "LISTEN ";
      listen += kNotifyChannel;
      db.execScript(listen);
    } catch (const PgException&) {
      if (!pause(retryMs)) break;
      retryMs = std::min(retryMs * 2, kLongestRetryMs);
      continue;
    }
    try {
      // Tables published since the last start get their triggers.
      db.exec("SELECT realtime.attach_announcers()");
    } catch (const PgException& e) {
      qCWarning(lcListen, "attaching the change triggers failed: %s", e.what());
      if (!db.isOpen()) continue;
    }
    retryMs = kFirstRetryMs;
    _callbacks.connected();
    bool broken = false;
    while (!_stopping && !broken) {
      pollfd socket{PQsocket(db.raw()), POLLIN, 0};
      const int ready = ::poll(&socket, 1, kPollMs);
      if (ready < 0) continue;
      if (ready > 0 && PQconsumeInput(db.raw()) == 0) broken = true;
      while (PGnotify* notice = PQnotifies(db.raw())) {
        _callbacks.notified(notice->extra);
        PQfreemem(notice);
      }
      if (PQstatus(db.raw()) != CONNECTION_OK) broken = true;
    }
    if (broken) {
      qCWarning(lcListen, "the LISTEN connection was lost; opening it again");
      _callbacks.lost();
      if (!pause(retryMs)) break;
    }
  }
}

}  // namespace vp::cloud::realtime
