/*
 * Implements LiveTimers with one single-shot QTimer per id, held in a map from start() until the
 * timer fires or is cancelled.
 */
#include "services/live_session/live_timers.h"

#include <QObject>
#include <QTimer>

#include <map>

namespace vp::live {
namespace {

class QtLiveTimers final : public LiveTimers {
 public:
  Id start(int delayMs, std::function<void()> fire) override {
    const Id id = _next++;
    auto* timer = new QTimer(&_owner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &_owner, [this, id, fire = std::move(fire)] {
      // Forgetting the id first lets fire() start new timers or cancel this id harmlessly;
      // deleteLater() keeps the timer alive while its own signal is running.
      cancel(id);
      fire();
    });
    _timers[id] = timer;
    timer->start(delayMs);
    return id;
  }
  void cancel(Id id) override {
    auto it = _timers.find(id);
    if (it == _timers.end()) return;
    it->second->stop();
    it->second->deleteLater();
    _timers.erase(it);
  }

 private:
  QObject _owner;
  std::map<Id, QTimer*> _timers;  // children of _owner
  Id _next = 1;
};

}  // namespace

std::shared_ptr<LiveTimers> makeQtLiveTimers() { return std::make_shared<QtLiveTimers>(); }

}  // namespace vp::live
