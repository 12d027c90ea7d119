#include "mcp/tools/mcp_tool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>

namespace vp::mcp {

namespace {

// Tool calls run on pools of their own, so a flood of them never takes the threads the
// app's own reads run on. In each lane every session (the receiver) has its own queue and
// the pool takes from the queues in turn, so one session's burst does not hold up another's
// call; a session runs at most a few calls of a lane at once, so its long queries leave
// threads for the others.
class ToolScheduler {
 public:
  static ToolScheduler& of(McpLane lane) {
    // The query lane has a thread per read-only connection; the typed tools share the
    // app's one connection, so more threads would only wait on its lock.
    static ToolScheduler* typed = new ToolScheduler(2, 1);
    static ToolScheduler* query = new ToolScheduler(4, 2);
    return lane == McpLane::query ? *query : *typed;
  }

  // False when the session already has too many calls waiting.
  bool submit(const QObject* session, std::function<void()> task) {
    std::lock_guard lock(_mutex);
    auto& queue = _queues[session];
    if (queue.size() >= kMaxQueuedPerSession) return false;
    if (queue.empty()) _turns.push_back(session);
    queue.push_back(std::move(task));
    _startMore();
    return true;
  }

 private:
  static constexpr size_t kMaxQueuedPerSession = 64;

  ToolScheduler(int threads, int maxRunningPerSession)
      : _threads(threads), _maxRunningPerSession(maxRunningPerSession) {
    _pool = new QThreadPool(QCoreApplication::instance());
    _pool->setMaxThreadCount(threads);
  }

  // Under the lock.
  void _startMore() {
    while (_running < _threads) {
      auto turn = std::find_if(_turns.begin(), _turns.end(),
                               [this](const QObject* s) { return _runningOf[s] < _maxRunningPerSession; });
      if (turn == _turns.end()) return;
      const QObject* session = *turn;
      _turns.erase(turn);
      auto found = _queues.find(session);
      std::function<void()> task = std::move(found->second.front());
      found->second.pop_front();
      if (found->second.empty()) {
        _queues.erase(found);
      } else {
        _turns.push_back(session);
      }
      ++_running;
      ++_runningOf[session];
      _pool->start([this, session, task = std::move(task)] {
        task();
        std::lock_guard lock(_mutex);
        --_running;
        if (--_runningOf[session] == 0) _runningOf.erase(session);
        _startMore();
      });
    }
  }

  const int _threads;
  const int _maxRunningPerSession;
  std::mutex _mutex;
  QPointer<QThreadPool> _pool;
  std::map<const QObject*, std::deque<std::function<void()>>> _queues;
  std::list<const QObject*> _turns;  // sessions with calls waiting, in the order they are served
  int _running = 0;
  std::map<const QObject*, int> _runningOf;
};

}  // namespace

void callToolAsync(const McpTool& tool, Json arguments, QObject* receiver,
                   std::function<void(ToolResult)> done) {
  // The session may end on its own thread while the call runs here: a QPointer read on this
  // thread could still hand over an object being destroyed, so the answer is posted under a
  // lock that the session's destruction takes before it goes on.
  struct Target {
    std::mutex mutex;
    QObject* object = nullptr;
    QMetaObject::Connection watch;
  };
  auto target = std::make_shared<Target>();
  target->object = receiver;
  target->watch = QObject::connect(receiver, &QObject::destroyed, [target] {
    std::lock_guard lock(target->mutex);
    target->object = nullptr;
  });
  auto task = [handler = tool.handler, arguments = std::move(arguments), target, done]() mutable {
    {
      // A session that has gone needs no answer.
      std::lock_guard lock(target->mutex);
      if (!target->object) return;
    }
    ToolResult result = handler(arguments);
    std::lock_guard lock(target->mutex);
    if (!target->object) return;
    QMetaObject::invokeMethod(
        target->object,
        [target, done = std::move(done), result = std::move(result)]() mutable {
          QObject::disconnect(target->watch);
          done(std::move(result));
        },
        Qt::QueuedConnection);
  };
  if (!ToolScheduler::of(tool.lane).submit(receiver, std::move(task))) {
    QObject::disconnect(target->watch);
    done({"Too many calls are waiting in this session; try again when some have answered.", true});
  }
}

}  // namespace vp::mcp
