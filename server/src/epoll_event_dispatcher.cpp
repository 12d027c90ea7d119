#include "epoll_event_dispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vp::cloud {

namespace {

constexpr int kReadyBatch = 256;  // more ready descriptors wait for the next pass

int typeIndex(QSocketNotifier::Type type) {
  switch (type) {
    case QSocketNotifier::Read: return 0;
    case QSocketNotifier::Write: return 1;
    case QSocketNotifier::Exception: return 2;
  }
  return 0;
}

constexpr uint32_t kTypeEvents[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent) : QAbstractEventDispatcher(parent) {
  _epoll = epoll_create1(EPOLL_CLOEXEC);
  if (_epoll < 0) throw std::runtime_error(errnoText("epoll_create1"));
  _wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (_wakeFd < 0) {
    const std::string why = errnoText("eventfd");
    close(_epoll);
    throw std::runtime_error(why);
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = _wakeFd;
  if (epoll_ctl(_epoll, EPOLL_CTL_ADD, _wakeFd, &event) != 0) {
    const std::string why = errnoText("epoll_ctl");
    close(_wakeFd);
    close(_epoll);
    throw std::runtime_error(why);
  }
}

EpollEventDispatcher::~EpollEventDispatcher() {
  close(_wakeFd);
  close(_epoll);
}

// ---- socket notifiers ----

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
  const int fd = static_cast<int>(notifier->socket());
  if (fd < 0) return;
  Watch& watch = _watches[fd];
  QSocketNotifier*& slot = watch.notifiers[typeIndex(notifier->type())];
  if (slot && slot != notifier) {
    qWarning("EpollEventDispatcher: a second notifier of one type for socket %d is ignored", fd);
    return;
  }
  slot = notifier;
  updateEpoll(fd, watch);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
  for (std::vector<QSocketNotifier*>* list : _activating) std::replace(list->begin(), list->end(), notifier, static_cast<QSocketNotifier*>(nullptr));
  const int fd = static_cast<int>(notifier->socket());
  const auto it = _watches.find(fd);
  if (it == _watches.end()) return;
  QSocketNotifier*& slot = it->second.notifiers[typeIndex(notifier->type())];
  if (slot != notifier) return;
  slot = nullptr;
  updateEpoll(fd, it->second);
  const Watch& watch = it->second;
  if (!watch.notifiers[0] && !watch.notifiers[1] && !watch.notifiers[2]) _watches.erase(it);
}

// Tells epoll the union of the descriptor's enabled notifiers. A number closed and given to a
// new descriptor meanwhile leaves epoll's view and ours apart: ENOENT and EEXIST say which way.
void EpollEventDispatcher::updateEpoll(int fd, Watch& watch) {
  uint32_t wanted = 0;
  for (int i = 0; i < 3; ++i)
    if (watch.notifiers[i]) wanted |= kTypeEvents[i];
  if (watch.alwaysReady) {
    if (wanted == 0) {
      watch.alwaysReady = false;
      --_alwaysReadyCount;
    }
    return;
  }
  if (wanted == 0) {
    if (watch.inEpoll) epoll_ctl(_epoll, EPOLL_CTL_DEL, fd, nullptr);  // ENOENT: closed already
    watch.inEpoll = false;
    watch.events = 0;
    return;
  }
  if (watch.inEpoll && watch.events == wanted) return;
  epoll_event event{};
  event.events = wanted;
  event.data.fd = fd;
  int op = watch.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  int rc = epoll_ctl(_epoll, op, fd, &event);
  if (rc != 0 && op == EPOLL_CTL_MOD && errno == ENOENT) rc = epoll_ctl(_epoll, op = EPOLL_CTL_ADD, fd, &event);
  if (rc != 0 && op == EPOLL_CTL_ADD && errno == EEXIST) rc = epoll_ctl(_epoll, EPOLL_CTL_MOD, fd, &event);
  if (rc == 0) {
    watch.inEpoll = true;
    watch.events = wanted;
    return;
  }
  watch.inEpoll = false;
  watch.events = 0;
  if (errno == EPERM) {
    watch.alwaysReady = true;
    ++_alwaysReadyCount;
    return;
  }
  qWarning("EpollEventDispatcher: cannot watch socket %d: %s", fd, std::strerror(errno));
}

int EpollEventDispatcher::activateSocketNotifiers(const std::vector<QSocketNotifier*>& ready) {
  int activated = 0;
  for (QSocketNotifier* notifier : ready) {
    if (!notifier) continue;  // unregistered by an earlier activation of this pass
    QEvent event(QEvent::SockAct);
    QCoreApplication::sendEvent(notifier, &event);
    ++activated;
  }
  return activated;
}

// ---- timers ----

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) {
  if (timerId <= 0 || !object || interval < 0) return;
  unregisterTimer(timerId);
  Timer timer;
  timer.object = object;
  timer.interval = interval;
  timer.type = timerType;
  timer.deadline = Clock::now() + std::chrono::milliseconds(interval);
  timer.serial = _nextSerial++;
  _byDeadline.emplace(timer.deadline, timerId);
  _timersOf.emplace(object, timerId);
  _timers.emplace(timerId, timer);
}

void EpollEventDispatcher::eraseTimer(std::unordered_map<int, Timer>::iterator it) {
  const int id = it->first;
  _byDeadline.erase({it->second.deadline, id});
  auto [first, last] = _timersOf.equal_range(it->second.object);
  for (auto of = first; of != last; ++of) {
    if (of->second == id) {
      _timersOf.erase(of);
      break;
    }
  }
  _timers.erase(it);
}

bool EpollEventDispatcher::unregisterTimer(int timerId) {
  const auto it = _timers.find(timerId);
  if (it == _timers.end()) return false;
  eraseTimer(it);
  return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object) {
  std::vector<int> ids;
  auto [first, last] = _timersOf.equal_range(object);
  for (auto of = first; of != last; ++of) ids.push_back(of->second);
  for (int id : ids) unregisterTimer(id);
  return !ids.empty();
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const {
  QList<TimerInfo> list;
  auto [first, last] = _timersOf.equal_range(object);
  for (auto of = first; of != last; ++of) {
    const Timer& timer = _timers.at(of->second);
    list.append(TimerInfo(of->second, static_cast<int>(timer.interval), timer.type));
  }
  return list;
}

int EpollEventDispatcher::remainingTime(int timerId) {
  const auto it = _timers.find(timerId);
  if (it == _timers.end()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->second.deadline - Clock::now()).count();
  return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// Fires the timers due when it starts, earliest first: one started or restarted by a timer
// event waits for a later pass, and one killed by an earlier event of this pass stays quiet.
int EpollEventDispatcher::activateTimers() {
  const Clock::time_point now = Clock::now();
  std::vector<std::pair<int, uint64_t>> due;
  for (const auto& [deadline, id] : _byDeadline) {
    if (deadline > now) break;
    due.emplace_back(id, _timers.at(id).serial);
  }
  int fired = 0;
  for (const auto& [id, serial] : due) {
    auto it = _timers.find(id);
    if (it == _timers.end() || it->second.serial != serial || it->second.firing) continue;
    Timer& timer = it->second;
    _byDeadline.erase({timer.deadline, id});
    timer.deadline += std::chrono::milliseconds(timer.interval);
    if (timer.deadline < now) timer.deadline = now + std::chrono::milliseconds(timer.interval);
    _byDeadline.emplace(timer.deadline, id);
    timer.firing = true;
    QObject* object = timer.object;
    QTimerEvent event(id);
    QCoreApplication::sendEvent(object, &event);
    ++fired;
    it = _timers.find(id);
    if (it != _timers.end() && it->second.serial == serial) it->second.firing = false;
  }
  return fired;
}

// ---- the loop ----

void EpollEventDispatcher::wakeUp() {
  if (_wakeUpPending.exchange(true)) return;  // one write until the loop has seen it
  const uint64_t one = 1;
  while (write(_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void EpollEventDispatcher::interrupt() {
  _interrupted.store(true);
  wakeUp();
}

void EpollEventDispatcher::drainWakeUps() {
  // Cleared after the read: a wake-up that writes before it would be swallowed by the read
  // with the flag left set, and every later one skipped. One that finds the flag still set
  // has posted its event already, which the next pass delivers.
  uint64_t count = 0;
  while (read(_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
  }
  _wakeUpPending.store(false);
}

int EpollEventDispatcher::waitMilliseconds(bool canWait, bool withTimers, bool withSockets) const {
  if (!canWait) return 0;
  if (withSockets && _alwaysReadyCount > 0) return 0;
  if (!withTimers || _byDeadline.empty()) return -1;
  const auto left = _byDeadline.begin()->first - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up, so the wait never ends before the deadline and spins.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, 24 * 3600 * 1000));
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  _interrupted.store(false);
  QCoreApplication::sendPostedEvents();

  const bool withSockets = !(flags & QEventLoop::ExcludeSocketNotifiers);
  const bool withTimers = !(flags & QEventLoop::X11ExcludeTimers);
  const bool canWait = (flags & QEventLoop::WaitForMoreEvents) && !_interrupted.load();
  const int timeout = waitMilliseconds(canWait, withTimers, withSockets);

  if (timeout != 0) emit aboutToBlock();
  epoll_event events[kReadyBatch];
  int count = 0;
  bool woken = false;
  if (withSockets) {
    count = epoll_wait(_epoll, events, kReadyBatch, timeout);
    if (count < 0) count = 0;  // EINTR: a signal, as good as a wake-up
  } else {
    // The sockets' readiness must not end the wait: only the wake-up descriptor counts.
    pollfd wake{_wakeFd, POLLIN, 0};
    if (poll(&wake, 1, timeout) > 0) woken = true;
  }
  if (timeout != 0) emit awake();

  std::vector<QSocketNotifier*> ready;
  for (int i = 0; i < count; ++i) {
    const int fd = events[i].data.fd;
    if (fd == _wakeFd) {
      woken = true;
      continue;
    }
    const auto it = _watches.find(fd);
    if (it == _watches.end()) continue;
    uint32_t got = events[i].events;
    // An error is news to every side that listens; a hang-up, to the reader (a writer is
    // told by the error its next write meets).
    if (got & EPOLLERR) got |= EPOLLIN | EPOLLOUT | EPOLLPRI;
    if (got & EPOLLHUP) got |= EPOLLIN;
    for (int t = 0; t < 3; ++t) {
      if ((got & kTypeEvents[t]) && it->second.notifiers[t]) ready.push_back(it->second.notifiers[t]);
    }
  }
  if (withSockets && _alwaysReadyCount > 0) {
    for (const auto& [fd, watch] : _watches) {
      if (!watch.alwaysReady) continue;
      for (int t = 0; t < 2; ++t)
        if (watch.notifiers[t]) ready.push_back(watch.notifiers[t]);
    }
  }
  int handled = 0;
  _activating.push_back(&ready);
  try {
    if (woken) {
      drainWakeUps();
      // What was posted before the sockets got ready comes first, as it would on Qt's own
      // dispatchers: a connection's reply that resumes reading, then its socket's end.
      QCoreApplication::sendPostedEvents();
    }
    handled += activateSocketNotifiers(ready);
  } catch (...) {
    _activating.erase(std::find(_activating.begin(), _activating.end(), &ready));
    throw;
  }
  _activating.erase(std::find(_activating.begin(), _activating.end(), &ready));
  if (withTimers) handled += activateTimers();
  return handled > 0 || woken;
}

}  // namespace vp::cloud
