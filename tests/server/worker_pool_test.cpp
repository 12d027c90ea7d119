#include "worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using vp::cloud::PgConnection;
using vp::cloud::WorkerPool;
using namespace std::chrono_literals;

// Jobs that hold their worker until told to go, and say which of them have started. They
// never touch the database, so the pool's connections are never opened.
class Gates {
 public:
  WorkerPool::Job hold(const std::string& name) {
    return [this, name](PgConnection&) {
      std::unique_lock lock(_mutex);
      _started.insert(name);
      _changed.notify_all();
      _changed.wait(lock, [&] { return _released.count(name) > 0; });
    };
  }
  void release(const std::string& name) {
    std::lock_guard lock(_mutex);
    _released.insert(name);
    _changed.notify_all();
  }
  void releaseAll(std::initializer_list<const char*> names) {
    for (const char* name : names) release(name);
  }
  bool started(const std::string& name) {
    std::lock_guard lock(_mutex);
    return _started.count(name) > 0;
  }
  // False when `count` of `names` have not all started within the time.
  bool waitStarted(std::initializer_list<const char*> names, std::chrono::milliseconds within = 5s) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, within, [&] {
      for (const char* name : names) {
        if (!_started.count(name)) return false;
      }
      return true;
    });
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::set<std::string> _started;
  std::set<std::string> _released;
};

// Four workers and one more for short requests. A client reading back to back has a request
// waiting when the short-lane worker frees, and so has a person's app asking after a pause:
// the app's goes first, however long the client's has waited.
TEST(WorkerPool, AShortLaneWorkerTakesARequestAfterAPauseBeforeOneSentBackToBack) {
  Gates gates;
  WorkerPool::Limits limits;
  limits.callerConcurrency = 1;  // a caller's next request waits for its last
  WorkerPool pool(4, "", limits);
  ASSERT_TRUE(pool.post("user:h1", gates.hold("h1")));
  ASSERT_TRUE(pool.post("user:h2", gates.hold("h2")));
  ASSERT_TRUE(pool.post("user:h3", gates.hold("h3")));
  ASSERT_TRUE(pool.post("user:busy", gates.hold("busy1")));
  // Sent while its first still runs: back to back.
  ASSERT_TRUE(pool.post("user:busy", gates.hold("busy2")));
  ASSERT_TRUE(gates.waitStarted({"h1", "h2", "h3", "busy1"}));
  ASSERT_TRUE(pool.post("user:s1", gates.hold("s1")));  // the short-lane worker
  ASSERT_TRUE(gates.waitStarted({"s1"}));
  ASSERT_TRUE(pool.post("user:h4", gates.hold("h4")));
  // busy1's worker takes h4, the older turn; busy2 waits, and keeps waiting well past any
  // pause a request would be told by.
  gates.release("busy1");
  ASSERT_TRUE(gates.waitStarted({"h4"}));
  std::this_thread::sleep_for(30ms);
  ASSERT_TRUE(pool.post("user:app", gates.hold("app")));
  gates.release("s1");

  EXPECT_TRUE(gates.waitStarted({"app"}, 3s)) << "the app's request waited behind the client reading back to back";
  EXPECT_FALSE(gates.started("busy2"));
  gates.releaseAll({"h1", "h2", "h3", "h4", "app"});
  // The client is served once the workers free.
  EXPECT_TRUE(gates.waitStarted({"busy2"}));
  gates.release("busy2");
  pool.stop();
}

}  // namespace
