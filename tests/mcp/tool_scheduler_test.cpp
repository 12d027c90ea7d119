// Tool calls run on a pool of their own, sessions served in turn: a burst of long calls
// from one client neither holds up the app's own background work nor another client.
#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "event_loop.h"
#include "mcp/tools/mcp_tool.h"
#include "services/platform/worker_pool.h"

namespace vp::mcp::testing {
namespace {

// A call that runs until it is let go.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> running{0};
  void wait() {
    ++running;
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};

TEST(ToolScheduler, ABurstOfLongCallsHoldsUpNeitherTheAppNorAnotherSession) {
  ensureApp();
  Gate gate;
  McpTool slow{"slow", "", Json::object(), [&gate](const Json&) -> ToolResult {
                 gate.wait();
                 return {"slow", false};
               }};
  McpTool quick{"quick", "", Json::object(), [](const Json&) -> ToolResult { return {"quick", false}; }};
  QObject busySession, otherSession;
  int slowDone = 0;
  bool quickDone = false;
  // More than the app's own pool has threads.
  const int burst = vp::workerPool().maxThreadCount() * 4;
  for (int i = 0; i < burst; ++i) callToolAsync(slow, Json::object(), &busySession, [&](ToolResult) { ++slowDone; });
  ASSERT_TRUE(waitUntil([&] { return gate.running.load() > 0; }));
  callToolAsync(quick, Json::object(), &otherSession, [&](ToolResult r) { quickDone = r.text == "quick"; });
  std::atomic<bool> appWorkRan{false};
  vp::workerPool().start([&] { appWorkRan = true; });
  EXPECT_TRUE(waitUntil([&] { return appWorkRan.load() && quickDone; }, 5000));
  EXPECT_EQ(slowDone, 0);  // all still running or waiting
  gate.release();
  EXPECT_TRUE(waitUntil([&] { return slowDone == burst; }, 10000));
}

// Queries may run to their deadline; the typed tools have threads of their own, so however
// many sessions hold every query thread, another session's typed call is answered.
TEST(ToolScheduler, QueriesOfManySessionsLeaveTheTypedToolsTheirLane) {
  ensureApp();
  Gate gate;
  McpTool query{"query", "", Json::object(), [&gate](const Json&) -> ToolResult {
                  gate.wait();
                  return {"query", false};
                }};
  query.lane = McpLane::query;
  McpTool typed{"list_sheets", "", Json::object(), [](const Json&) -> ToolResult { return {"sheets", false}; }};
  std::vector<std::unique_ptr<QObject>> sessions;
  int queriesDone = 0;
  for (int i = 0; i < 24; ++i) {
    sessions.push_back(std::make_unique<QObject>());
    callToolAsync(query, Json::object(), sessions.back().get(), [&](ToolResult) { ++queriesDone; });
  }
  ASSERT_TRUE(waitUntil([&] { return gate.running.load() > 0; }));
  QObject other;
  bool typedDone = false;
  callToolAsync(typed, Json::object(), &other, [&](ToolResult r) { typedDone = r.text == "sheets"; });
  EXPECT_TRUE(waitUntil([&] { return typedDone; }, 5000));
  EXPECT_EQ(queriesDone, 0);
  gate.release();
  EXPECT_TRUE(waitUntil([&] { return queriesDone == 24; }, 10000));
}

TEST(ToolScheduler, ASessionWithTooManyCallsWaitingIsAnsweredAtOnce) {
  ensureApp();
  Gate gate;
  McpTool slow{"slow", "", Json::object(), [&gate](const Json&) -> ToolResult {
                 gate.wait();
                 return {"slow", false};
               }};
  QObject session;
  int answered = 0, refused = 0;
  for (int i = 0; i < 1000; ++i)
    callToolAsync(slow, Json::object(), &session, [&](ToolResult r) { ++(r.isError ? refused : answered); });
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 1000);
  gate.release();
  EXPECT_TRUE(waitUntil([&] { return answered + refused == 1000; }, 10000));
}

}  // namespace
}  // namespace vp::mcp::testing
