/*
 * Checks how the relay service derives its socket address, how it retries when a connection cannot
 * open, and how its single subscription ends. The connection tests use bases whose opening fails,
 * and the retry delays sit in stepped timers until the test advances them. The subscribe callback
 * stays silent during retries, so its call count tells a service that is still trying from one
 * that has been disposed.
 */
#include "services/live_session/live_session_relay_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "domain/models/bad_state_error.h"
#include "support/live_session_fakes.h"
#include "support/qt_message_capture.h"

namespace vp::live {
namespace {

// Not a socket Qt could open at once: every attempt fails before it starts.
constexpr const char* kUnopenableBase = "ws://relay.example.com/relay/v1";

// Success and no answer yet both leave error empty; calls is what tells them apart, and it also
// exposes a callback that runs twice.
struct Subscribed {
  int calls = 0;
  std::optional<std::string> error;
  LiveSessionTransport::SubscribeDone done() {
    return [this](std::optional<std::string> e) {
      ++calls;
      error = std::move(e);
    };
  }
};

// Returns the time left until the single pending timer is due, relative to the stepped clock.
// EXPECT does not stop the function, so an empty list needs its own result, -1, before back() is
// used.
int64_t nextDelay(const test::SteppedTimers& timers) {
  EXPECT_EQ(timers.pending.size(), 1u);
  return timers.pending.empty() ? -1 : timers.pending.back().due - timers.now;
}

// Scheme and host come out in lower case, outer spaces, a trailing slash, the query and the
// fragment are dropped, and a base path is kept in front of /relay/v1. An empty result means that
// no relay can be derived. "localhost.example.com" is refused because the whole host has to match,
// not its beginning.
TEST(LiveSessionRelayServiceTest, RelayBaseIsTheBackendsSocketFormUnderRelayV1) {
  struct Case {
    const char* backend;
    const char* base;
  };
  // ws:// only for this machine, as the cloud client allows http only for it.
  const Case cases[] = {{"https://api.example.com", "wss://api.example.com/relay/v1"},
                        {"https://api.example.com:8443/base/", "wss://api.example.com:8443/base/relay/v1"},
                        {"HTTPS://Api.Example.com", "wss://api.example.com/relay/v1"},
                        {"  https://api.example.com  ", "wss://api.example.com/relay/v1"},
                        {"https://api.example.com/?x=1#frag", "wss://api.example.com/relay/v1"},
                        {"http://127.0.0.1:54321/", "ws://127.0.0.1:54321/relay/v1"},
                        {"http://localhost:54321", "ws://localhost:54321/relay/v1"},
                        {"http://127.0.0.2:54321", "ws://127.0.0.2:54321/relay/v1"},
                        {"http://[::1]:54321", "ws://[::1]:54321/relay/v1"},
                        {"http://api.example.com", ""},
                        {"http://192.168.1.20:54321", ""},
                        {"http://localhost.example.com", ""},
                        {"ws://127.0.0.1:54321", ""},
                        {"ftp://x", ""},
                        {"https://", ""},
                        {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(relayBaseFromBackend(c.backend), c.base) << c.backend;
    // Without a relay of the build's own, the run's backend decides.
    EXPECT_EQ(relayBaseForRun(c.backend), c.base) << c.backend;
  }
  LiveSessionRelayService relay("P", "abcdefghij", "wss://r.example/relay/v1");
  EXPECT_EQ(relay.roomAddress(), "wss://r.example/relay/v1/rooms/abcdefghij");
}

TEST(LiveSessionRelayServiceTest, OpeningThatFailsAtOnceBacksOffToEightSeconds) {
  // Bases with an http scheme or no URL form at all must follow the same retry path as the ws one.
  for (const char* base : {kUnopenableBase, "http://127.0.0.1:1/relay/v1", "not a url"}) {
    SCOPED_TRACE(base);
    auto timers = std::make_shared<test::SteppedTimers>();
    LiveSessionRelayService relay("P", "abcdefghij", base, timers);
    test::QtMessageCapture log;
    Subscribed sub;
    relay.subscribe(1, std::nullopt, sub.done());
    std::vector<int64_t> delays;
    for (int i = 0; i < 6; ++i) {
      delays.push_back(nextDelay(*timers));
      // Advancing by exactly the delay fires the retry, which fails again and leaves the next
      // timer to measure.
      timers->advance(delays.back());
    }
    // The delay doubles from 500 ms: 500, 1000, 2000, 4000, 8000. The sixth would be 16000 and is
    // held at 8000.
    EXPECT_EQ(delays, (std::vector<int64_t>{500, 1000, 2000, 4000, 8000, 8000}));
    EXPECT_EQ(sub.calls, 0);  // still waiting for a socket
    EXPECT_TRUE(log.contains("LiveSessionRelayService: connect threw "));
  }
}

TEST(LiveSessionRelayServiceTest, SubscribeIsOnceAndDisposeFailsItOnce) {
  auto timers = std::make_shared<test::SteppedTimers>();
  LiveSessionRelayService relay("P", "abcdefghij", kUnopenableBase, timers);
  test::QtMessageCapture log;
  PeerLeave leave;
  leave.sender = "P";
  // Sending without a connection drops the message with a log line; it neither throws nor queues
  // it.
  relay.send(leave);  // before subscribe
  EXPECT_TRUE(log.contains("LiveSessionRelayService.send: not connected, dropping peer:leave"));

  Subscribed sub;
  relay.subscribe(1, "Ann", sub.done());
  try {
    // The first subscribe has not been answered yet, but it already counts, so the second throws
    // at once and its empty callback is never needed.
    relay.subscribe(1, "Ann", {});
    ADD_FAILURE() << "second subscribe accepted while the first is pending";
  } catch (const BadStateError& e) {
    EXPECT_EQ(e.message(), "LiveSessionRelayService already subscribed");
  }
  ASSERT_EQ(timers->pending.size(), 1u);  // the reconnect
  // Disposing has two effects here: it removes the waiting reconnect and fails the pending
  // subscribe. The second dispose and the 60 seconds that follow must not bring another callback.
  relay.dispose();
  EXPECT_TRUE(timers->pending.empty());
  EXPECT_EQ(sub.calls, 1);
  EXPECT_EQ(sub.error, "LiveSessionRelayService disposed");
  relay.dispose();
  timers->advance(60'000);
  EXPECT_EQ(sub.calls, 1);
  relay.send(leave);
  EXPECT_TRUE(relay.disposed());
}

TEST(LiveSessionRelayServiceTest, StatusAndPresenceTexts) {
  EXPECT_EQ(liveSessionStatusText(LiveSessionStatus::subscribed), "LiveSessionStatus.subscribed");
  EXPECT_EQ(liveSessionStatusText(LiveSessionStatus::error), "LiveSessionStatus.error");
  EXPECT_EQ(liveSessionStatusText(LiveSessionStatus::closed), "LiveSessionStatus.closed");
  const PresencePeer p{"a", "Ann", 5};
  EXPECT_EQ(p.toString(), "PresencePeer(a, Ann, joinedAt=5)");
  EXPECT_EQ(PresencePeerHash()(p), PresencePeerHash()(PresencePeer{"a", "Ann", 5}));
  // joinedAt takes part in equality, so the same person with a new join time is a different value.
  EXPECT_NE(p, (PresencePeer{"a", "Ann", 6}));
}

}  // namespace
}  // namespace vp::live
