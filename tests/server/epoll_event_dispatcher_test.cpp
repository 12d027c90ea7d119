/*
 * Drives an epoll-based dispatcher through ordinary Qt timers, socket notifiers and posted events.
 * A test body usually runs inside onEpollThread, on a QThread whose loop uses the dispatcher under
 * test, while the test's own thread waits in a blocking call. The body then calls processEvents by
 * hand, so one call is one pass and its effects can be counted exactly. Descriptors come from
 * small owners that close them on destruction. The last test leaves the loop running on its own
 * instead, since ending it from outside is what it checks.
 */
#include "epoll_event_dispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace epoll_event_dispatcher_test {

using vp::cloud::EpollEventDispatcher;
using namespace std::chrono_literals;

// QCoreApplication keeps references to argc and argv, so both are static and outlive the call. The
// instance is left alive for the rest of the process, and later calls find it and do nothing.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "vp_server_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Runs body on a thread of its own whose loop is an EpollEventDispatcher.
void onEpollThread(const std::function<void(EpollEventDispatcher&)>& body) {
  // The application must exist first: the second call below moves the context to the application's
  // thread.
  ensureApplication();
  QThread thread;
  // The thread takes the dispatcher over and deletes it as it finishes, so nothing here does. It
  // has to be installed before start(), because a thread started without one makes its own.
  auto* dispatcher = new EpollEventDispatcher;
  thread.setEventDispatcher(dispatcher);
  QObject context;
  // Calls invoked on the context run in the thread it belongs to, which is how body gets there.
  context.moveToThread(&thread);
  thread.start();
  // The call is queued even if the loop has not begun, and blocks until body returns, so the
  // captured references stay valid. Body runs as an event of the thread's loop, and the
  // processEvents calls it makes are nested in that loop. A failed ASSERT returns from body alone;
  // the steps below still wind the thread down.
  QMetaObject::invokeMethod(&context, [&] { body(*dispatcher); }, Qt::BlockingQueuedConnection);
  // The context must leave the thread before it ends: its owner here deletes it.
  QMetaObject::invokeMethod(&context, [&] { context.moveToThread(QCoreApplication::instance()->thread()); },
                            Qt::BlockingQueuedConnection);
  // A QThread must not be destroyed while it runs, hence the wait after quit().
  thread.quit();
  thread.wait();
}

// Passes until done() or five seconds have gone by; false on the latter.
bool passUntil(EpollEventDispatcher& dispatcher, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  // The condition is tested before the first pass, so one that already holds costs none. AllEvents
  // does not wait for events, and the 1 ms sleep keeps the loop from spinning.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    dispatcher.processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Both ends of a socketpair, closed on the way out (either may be closed early: -1).
struct Pair {
  // -1 marks an end that is not open, which the destructor skips.
  int ends[2] = {-1, -1};
  Pair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends); }
  ~Pair() {
    for (int fd : ends)
      if (fd >= 0) close(fd);
  }
  // The number is forgotten at once: the kernel may hand it to a new descriptor, which the
  // destructor would otherwise close.
  void closeEnd(int i) {
    close(ends[i]);
    ends[i] = -1;
  }
};

// One-way, unlike Pair: closing end 1 is the writer leaving and closing end 0 is the reader
// leaving, which yields a hang-up or an error with no readiness beside it.
struct Pipe {
  int ends[2] = {-1, -1};  // read, write
  Pipe() { pipe2(ends, O_NONBLOCK | O_CLOEXEC); }
  ~Pipe() {
    for (int fd : ends)
      if (fd >= 0) close(fd);
  }
  void closeEnd(int i) {
    close(ends[i]);
    ends[i] = -1;
  }
};

class TimerCounter : public QObject {
 public:
  std::function<void(int)> onTimer;
  std::vector<int> fired;

 protected:
  void timerEvent(QTimerEvent* event) override {
    // Recorded before the callback runs, so the callback finds its own firing already counted: in
    // the first one fired.size() is 1.
    fired.push_back(event->timerId());
    if (onTimer) onTimer(event->timerId());
  }
};

// ---- timers ----

TEST(EpollEventDispatcher, SingleShotFiresOnceAndRepeatingKeepsFiring) {
  onEpollThread([](EpollEventDispatcher& dispatcher) {
    int once = 0, repeated = 0;
    QTimer::singleShot(5, [&] { ++once; });
    QTimer repeating;
    repeating.setInterval(5);
    QObject::connect(&repeating, &QTimer::timeout, [&] { ++repeated; });
    repeating.start();
    // Six repeats at 5 ms take about 30 ms, long enough for the one-shot timer of 5 ms to fire a
    // second time if it were still registered.
    EXPECT_TRUE(passUntil(dispatcher, [&] { return repeated >= 6; })) << repeated;
    EXPECT_EQ(once, 1);
  });
}

TEST(EpollEventDispatcher, ZeroIntervalTimerFiresEveryPass) {
  onEpollThread([](EpollEventDispatcher& dispatcher) {
    TimerCounter counter;
    const int id = counter.startTimer(0);
    // The flag allows blocking, yet a zero timer is due at once, so each pass must return by
    // itself with exactly one firing.
    for (int pass = 0; pass < 5; ++pass) dispatcher.processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(counter.fired, std::vector<int>(5, id));
    counter.killTimer(id);
  });
}

// Two timers due in one pass, each killing (or restarting) the other when it fires: the first
// to fire leaves the other quiet in that pass.
TEST(EpollEventDispatcher, TimerKilledOrRestartedByAnotherInTheSamePassStaysQuiet) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "restarted" : "killed");
    onEpollThread([restart](EpollEventDispatcher& dispatcher) {
      TimerCounter counter;
      int ids[2] = {counter.startTimer(1), counter.startTimer(1)};
      // Works whichever timer goes first. If ids[0] fires, other is 1 and the second timer is
      // killed; a later firing finds two entries in fired and changes nothing.
      counter.onTimer = [&](int id) {
        const int other = id == ids[0] ? 1 : 0;
        if (counter.fired.size() > 1) return;
        counter.killTimer(ids[other]);
        // An interval of 0 is due immediately, so the replacement must be held back until the next
        // pass. A 0 in ids means there is no timer left to kill.
        ids[other] = restart ? counter.startTimer(0) : 0;
      };
      // Both 1 ms timers are overdue after this, so a single pass finds the two of them due
      // together.
      std::this_thread::sleep_for(10ms);
      dispatcher.processEvents(QEventLoop::AllEvents);
      // This also shows that a timer several periods late fires once in a pass, not once per
      // missed period.
      EXPECT_EQ(counter.fired.size(), 1u);
      for (int id : ids)
        if (id) counter.killTimer(id);
    });
  }
}

TEST(EpollEventDispatcher, RemainingTimeAndRegisteredTimers) {
  onEpollThread([](EpollEventDispatcher& dispatcher) {
    TimerCounter counter;
    const int slow = counter.startTimer(60000, Qt::VeryCoarseTimer);
    const int fast = counter.startTimer(1000, Qt::PreciseTimer);
    const int left = dispatcher.remainingTime(fast);
    // The lower bounds here and for the slow timer are loose, to allow for a slow machine and for
    // the rounding of a very coarse timer.
    EXPECT_GT(left, 500);
    EXPECT_LE(left, 1000);
    EXPECT_GT(dispatcher.remainingTime(slow), 50000);
    auto timers = dispatcher.registeredTimers(&counter);
    ASSERT_EQ(timers.size(), 2);
    // The order of the returned list is not relied on; sorting by interval puts the 1000 ms timer
    // first.
    std::sort(timers.begin(), timers.end(), [](const auto& a, const auto& b) { return a.interval < b.interval; });
    EXPECT_EQ(timers[0].timerId, fast);
    EXPECT_EQ(timers[0].interval, 1000);
    EXPECT_EQ(timers[0].timerType, Qt::PreciseTimer);
    EXPECT_EQ(timers[1].timerId, slow);
    EXPECT_EQ(timers[1].interval, 60000);
    counter.killTimer(fast);
    // -1 is the answer for a timer that is no longer registered.
    EXPECT_EQ(dispatcher.remainingTime(fast), -1);
    EXPECT_EQ(dispatcher.registeredTimers(&counter).size(), 1);
    EXPECT_TRUE(dispatcher.unregisterTimers(&counter));
    EXPECT_EQ(dispatcher.remainingTime(slow), -1);
    EXPECT_TRUE(dispatcher.registeredTimers(&counter).isEmpty());
  });
}

// ---- socket notifiers ----

struct ReadinessCase {
  const char* name;
  QSocketNotifier::Type type;
  // Sets the descriptors up and returns the one to watch; then makes it ready.
  std::function<int(Pair&, Pipe&)> watched;
  std::function<void(Pair&, Pipe&)> makeReady;  // null: ready from the start
};

TEST(EpollEventDispatcher, SocketNotifierActivatedWhenItsSideIsReady) {
  const std::vector<ReadinessCase> cases = {
      {"read after the peer writes", QSocketNotifier::Read, [](Pair& p, Pipe&) { return p.ends[0]; },
       [](Pair& p, Pipe&) { ASSERT_EQ(write(p.ends[1], "x", 1), 1); }},
      {"write on an empty buffer", QSocketNotifier::Write, [](Pair& p, Pipe&) { return p.ends[0]; }, nullptr},
      {"read on the peer's hang-up", QSocketNotifier::Read, [](Pair& p, Pipe&) { return p.ends[0]; },
       [](Pair& p, Pipe&) { p.closeEnd(1); }},
      // An empty pipe whose writer left reports a hang-up and nothing readable.
      {"read on a pipe's hang-up alone", QSocketNotifier::Read, [](Pair&, Pipe& q) { return q.ends[0]; },
       [](Pair&, Pipe& q) { q.closeEnd(1); }},
      // A full pipe whose reader left reports an error and nothing writable.
      {"write on a full pipe's error alone", QSocketNotifier::Write,
       [](Pair&, Pipe& q) {
         // The pipe is non-blocking, so writing goes on until the kernel refuses more. Without
         // this the pipe would be writable from the start and the quiet pass would fail.
         const std::vector<char> block(65536, 'x');
         while (write(q.ends[1], block.data(), block.size()) > 0) {
         }
         return q.ends[1];
       },
       [](Pair&, Pipe& q) { q.closeEnd(0); }},
  };
  for (const ReadinessCase& c : cases) {
    SCOPED_TRACE(c.name);
    onEpollThread([&c](EpollEventDispatcher& dispatcher) {
      // Declared before the notifier, so the notifier is destroyed first and its descriptor is
      // still open at that time.
      Pair pair;
      Pipe pipe;
      QSocketNotifier notifier(c.watched(pair, pipe), c.type);
      int activated = 0;
      QObject::connect(&notifier, &QSocketNotifier::activated, [&] { ++activated; });
      if (c.makeReady) {
        dispatcher.processEvents(QEventLoop::AllEvents);
        EXPECT_EQ(activated, 0) << "before it was ready";
        c.makeReady(pair, pipe);
      }
      dispatcher.processEvents(QEventLoop::AllEvents);
      EXPECT_EQ(activated, 1);
      // Nothing has read or written since, so the descriptor is still ready; the silence that
      // follows comes from disabling the notifier.
      notifier.setEnabled(false);
      dispatcher.processEvents(QEventLoop::AllEvents);
      EXPECT_EQ(activated, 1) << "after it was disabled";
    });
  }
}

// A hang-up is the reader's news: a write notifier on the same descriptor stays quiet (waking
// it stalled server connections).
TEST(EpollEventDispatcher, HangUpWakesTheReaderOnly) {
  onEpollThread([](EpollEventDispatcher& dispatcher) {
    Pipe pipe;
    // Both notifiers watch the same number, the pipe's read end, which cannot become writable. An
    // activation of the writer could come only from the hang-up.
    QSocketNotifier reader(pipe.ends[0], QSocketNotifier::Read);
    QSocketNotifier writer(pipe.ends[0], QSocketNotifier::Write);
    int read = 0, written = 0;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] { ++read; });
    QObject::connect(&writer, &QSocketNotifier::activated, [&] { ++written; });
    pipe.closeEnd(1);
    dispatcher.processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(written, 0);
  });
}

// Two sockets ready in one pass; the first activated disables (or deletes) the other, which
// must not be activated after.
TEST(EpollEventDispatcher, NotifierRemovedByAnotherInTheSamePassIsNotActivated) {
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "deleted" : "disabled");
    onEpollThread([remove](EpollEventDispatcher& dispatcher) {
      Pair a, b;
      ASSERT_EQ(write(a.ends[1], "x", 1), 1);
      ASSERT_EQ(write(b.ends[1], "x", 1), 1);
      QSocketNotifier* notifiers[2] = {new QSocketNotifier(a.ends[0], QSocketNotifier::Read),
                                       new QSocketNotifier(b.ends[0], QSocketNotifier::Read)};
      int activations = 0;
      for (int i = 0; i < 2; ++i) {
        // i is copied because the loop variable is gone when the signal comes; the array is
        // captured by reference so that a deleted notifier is seen as null. 1 - i picks the other
        // one, so the order in which epoll reports the sockets does not matter.
        QObject::connect(notifiers[i], &QSocketNotifier::activated, [&, i] {
          ++activations;
          QSocketNotifier*& other = notifiers[1 - i];
          if (!other) return;
          if (remove) {
            delete other;
            other = nullptr;
          } else {
            other->setEnabled(false);
          }
        });
      }
      dispatcher.processEvents(QEventLoop::AllEvents);
      EXPECT_EQ(activations, 1);
      // In the deleting case one entry is already null, and deleting null does nothing.
      for (QSocketNotifier* n : notifiers) delete n;
    });
  }
}

// A number closed while its notifier was still enabled, then given to a new socket: the new
// socket's notifiers are heard.
TEST(EpollEventDispatcher, DescriptorNumberReusedAfterCloseIsWatchedAgain) {
  onEpollThread([](EpollEventDispatcher& dispatcher) {
    auto first = std::make_unique<Pair>();
    const int number = first->ends[0];
    QSocketNotifier stale(number, QSocketNotifier::Read);
    // This pass lets the dispatcher start watching the number before it is closed.
    dispatcher.processEvents(QEventLoop::AllEvents);
    // Closing the descriptor makes the kernel drop it from the epoll set by itself, while the
    // stale notifier is still enabled.
    first.reset();
    Pair second;
    // The kernel gives out the lowest free number, so the new pair is expected to get the old one,
    // at either end.
    ASSERT_TRUE(second.ends[0] == number || second.ends[1] == number);
    const int peer = second.ends[0] == number ? second.ends[1] : second.ends[0];
    QSocketNotifier writable(number, QSocketNotifier::Write);
    int wrote = 0;
    QObject::connect(&writable, &QSocketNotifier::activated, [&] { ++wrote; });
    dispatcher.processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(wrote, 1);
    // With both notifiers off, the number has no enabled notifier left, and the next one has to
    // start the watching anew.
    writable.setEnabled(false);
    stale.setEnabled(false);
    QSocketNotifier readable(number, QSocketNotifier::Read);
    int read = 0;
    QObject::connect(&readable, &QSocketNotifier::activated, [&] { ++read; });
    ASSERT_EQ(write(peer, "x", 1), 1);
    dispatcher.processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(read, 1);
  });
}

// epoll refuses regular files; poll() calls them ready, and so does the dispatcher.
TEST(EpollEventDispatcher, RegularFileIsAlwaysReady) {
  onEpollThread([](EpollEventDispatcher& dispatcher) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QSocketNotifier notifier(file.handle(), QSocketNotifier::Read);
    int activated = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] { ++activated; });
    dispatcher.processEvents(QEventLoop::WaitForMoreEvents);  // must not block
    dispatcher.processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(activated, 2);
    notifier.setEnabled(false);
    dispatcher.processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(activated, 2);
  });
}

TEST(EpollEventDispatcher, ExcludedSocketNotifiersNeitherActivateNorEndTheWait) {
  onEpollThread([](EpollEventDispatcher& dispatcher) {
    Pair pair;
    QSocketNotifier notifier(pair.ends[0], QSocketNotifier::Write);
    int activated = 0, fired = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] { ++activated; });
    QTimer::singleShot(20, [&] { ++fired; });
    // Woken only by the timer: the ever-writable socket must not end the wait.
    while (!fired) dispatcher.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeSocketNotifiers);
    EXPECT_EQ(activated, 0);
    // The exclusion lasts for the call it is given to: the same notifier is heard in the next
    // ordinary pass.
    dispatcher.processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(activated, 1);
  });
}

// ---- waking and posted events ----

TEST(EpollEventDispatcher, WakeUpFromAnotherThreadEndsTheWait) {
  onEpollThread([](EpollEventDispatcher& dispatcher) {
    int blocked = 0, awoke = 0;
    QObject::connect(&dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++blocked; });
    QObject::connect(&dispatcher, &QAbstractEventDispatcher::awake, [&] { ++awoke; });
    bool safetyFired = false;
    QTimer safety;  // so a broken wake-up fails the test instead of hanging it
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] { safetyFired = true; });
    safety.start(10000);
    // The 50 ms give the pass below time to block before the wake-up arrives.
    std::thread waker([&] {
      std::this_thread::sleep_for(50ms);
      dispatcher.wakeUp();
    });
    dispatcher.processEvents(QEventLoop::WaitForMoreEvents);
    // Joined before the locals go, as the lambda refers to the dispatcher.
    waker.join();
    EXPECT_FALSE(safetyFired);
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(awoke, 1);
  });
}

TEST(EpollEventDispatcher, PostedEventsAndDeferredDeletesAreDelivered) {
  onEpollThread([](EpollEventDispatcher&) {
    QEventLoop loop;
    QObject receiver;
    bool delivered = false, safetyFired = false;
    QPointer<QObject> doomed = new QObject;
    QTimer::singleShot(10000, [&] {
      safetyFired = true;
      loop.quit();
    });
    std::thread poster([&] {
      // The receiver lives in the dispatcher's thread and the caller does not, so the call is
      // posted and must wake the loop.
      QMetaObject::invokeMethod(&receiver, [&] {
        delivered = true;
        doomed->deleteLater();
        // Connecting after deleteLater() is in time, because the deletion waits until control is
        // back in the loop. The loop therefore quits once the object is really gone, which the
        // null QPointer confirms.
        QObject::connect(doomed.data(), &QObject::destroyed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
      });
    });
    loop.exec();
    poster.join();
    EXPECT_FALSE(safetyFired);
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(doomed.isNull());
  });
}

TEST(EpollEventDispatcher, QuitFromAnotherThreadEndsTheLoop) {
  ensureApplication();
  QThread thread;
  thread.setEventDispatcher(new EpollEventDispatcher);
  thread.start();
  // Gives the loop time to go idle, so that quit() has to wake a waiting dispatcher.
  std::this_thread::sleep_for(20ms);
  thread.quit();
  // The deadline turns a missed wake-up into a failed check instead of an endless wait.
  EXPECT_TRUE(thread.wait(QDeadlineTimer(10000)));
}

}  // namespace epoll_event_dispatcher_test
