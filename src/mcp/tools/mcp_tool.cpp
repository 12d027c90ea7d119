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
#include <mutex>

namespace vp::mcp {

namespace {

// Tool calls run on a pool of their own, so a flood of them never takes the threads the
// app's own reads run on. Each session (the receiver) has its own queue and the pool takes
// from the queues in turn, so one session's burst does not hold up another's call.
class ToolScheduler {
 public:
  static ToolScheduler& instance() {
    static ToolScheduler* scheduler = new ToolScheduler();
    return *scheduler;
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
  static constexpr size_t kMaxQueuedPerSession = 256;
  static constexpr int kThreads = 4;
  static constexpr int kMaxRunningPerSession = 2;

  ToolScheduler() {
    _pool = new QThreadPool(QCoreApplication::instance());
    _pool->setMaxThreadCount(kThreads);
  }

  // Under the lock. A session runs at most kMaxRunningPerSession calls at once, so its
  // long queries leave threads for the others.
  void _startMore() {
    while (_running < kThreads) {
      auto turn = std::find_if(_turns.begin(), _turns.end(),
                               [this](const QObject* s) { return _runningOf[s] < kMaxRunningPerSession; });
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
  QPointer<QObject> target(receiver);
  auto task = [handler = tool.handler, arguments = std::move(arguments), target, done]() mutable {
    // A session that has gone needs no answer.
    if (!target) return;
    ToolResult result = handler(arguments);
    QObject* to = target.data();
    if (!to) return;
    QMetaObject::invokeMethod(
        to, [target, done = std::move(done), result = std::move(result)]() mutable {
          if (target) done(std::move(result));
        },
        Qt::QueuedConnection);
  };
  if (!ToolScheduler::instance().submit(receiver, std::move(task)))
    done({"Too many calls are waiting in this session; try again when some have answered.", true});
}

}  // namespace vp::mcp
