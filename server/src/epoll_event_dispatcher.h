#pragma once

// An event dispatcher on Linux epoll for threads that hold thousands of sockets: a pass costs
// what is ready, where Qt's own dispatchers hand every descriptor to poll() on every wake-up.
// Install it with QThread::setEventDispatcher before the thread starts.

#include <QAbstractEventDispatcher>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace vp::cloud {

class EpollEventDispatcher : public QAbstractEventDispatcher {
  Q_OBJECT

 public:
  explicit EpollEventDispatcher(QObject* parent = nullptr);
  ~EpollEventDispatcher() override;

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;

  using QAbstractEventDispatcher::registerTimer;
  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timerId) override;

  void wakeUp() override;
  void interrupt() override;

 private:
  using Clock = std::chrono::steady_clock;

  // The notifiers enabled on one descriptor: Read, Write, Exception.
  struct Watch {
    QSocketNotifier* notifiers[3] = {nullptr, nullptr, nullptr};
    uint32_t events = 0;       // what epoll was last told
    bool inEpoll = false;
    bool alwaysReady = false;  // epoll refused it (a regular file): ready every pass, as poll() says
  };
  struct Timer {
    QObject* object = nullptr;
    qint64 interval = 0;
    Qt::TimerType type = Qt::CoarseTimer;
    Clock::time_point deadline;
    uint64_t serial = 0;  // tells a timer from a later one given the same id
    bool firing = false;  // its timerEvent runs: a nested loop must not fire it again
  };

  void updateEpoll(int fd, Watch& watch);
  void eraseTimer(std::unordered_map<int, Timer>::iterator it);
  int waitMilliseconds(bool canWait, bool withTimers, bool withSockets) const;
  int activateSocketNotifiers(const std::vector<QSocketNotifier*>& ready);
  int activateTimers();
  void drainWakeUps();

  int _epoll = -1;
  int _wakeFd = -1;
  std::atomic<bool> _wakeUpPending{false};
  std::atomic<bool> _interrupted{false};

  std::unordered_map<int, Watch> _watches;
  int _alwaysReadyCount = 0;
  // The activation lists of the passes under way (one per nested loop): a notifier
  // unregistered while they run is cleared from each, so it is never activated after.
  std::vector<std::vector<QSocketNotifier*>*> _activating;

  std::unordered_map<int, Timer> _timers;
  std::set<std::pair<Clock::time_point, int>> _byDeadline;
  std::unordered_multimap<QObject*, int> _timersOf;
  uint64_t _nextSerial = 1;
};

}  // namespace vp::cloud
