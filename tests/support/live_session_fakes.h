#pragma once
// Stand-ins of the live session's relay and timers: a transport that records what is sent
// (and fails on demand), a relay that answers when told, and timers stepped with a clock.
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "domain/utils/time_utils.h"
#include "services/live_session/live_session_controller.h"

namespace vp::test {

class RecordingTransport : public live::LiveTransport {
 public:
  void send(const std::string& type, const Json& payload) override {
    if (failSends) throw std::runtime_error("relay gone");
    sent.emplace_back(type, payload);
  }
  void close() override { ++closes; }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& [t, p] : sent) out.push_back(t);
    return out;
  }
  std::vector<Json> of(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& [t, p] : sent)
      if (t == type) out.push_back(p);
    return out;
  }
  std::vector<std::pair<std::string, Json>> sent;
  bool failSends = false;
  int closes = 0;
};

// Timers that fire only when the test moves time on; `now` also drives nowMs().
class SteppedTimers : public live::LiveTimers {
 public:
  explicit SteppedTimers(int64_t start = 1'714'521'600'000) : now(start) {
    setClockForTesting([this] { return now; });
  }
  ~SteppedTimers() override { setClockForTesting({}); }
  Id start(int delayMs, std::function<void()> fire) override {
    pending.push_back({_next, now + delayMs, std::move(fire)});
    return _next++;
  }
  void cancel(Id id) override {
    pending.erase(std::remove_if(pending.begin(), pending.end(), [id](const Timer& t) { return t.id == id; }),
                  pending.end());
  }
  // Moves the clock on by `ms`, firing every timer that falls due on the way, in order.
  void advance(int64_t ms) {
    const int64_t target = now + ms;
    for (;;) {
      auto it = std::min_element(pending.begin(), pending.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due || (a.due == b.due && a.id < b.id); });
      if (it == pending.end() || it->due > target) break;
      Timer t = std::move(*it);
      pending.erase(it);
      now = t.due;
      t.fire();
    }
    now = target;
  }
  struct Timer {
    Id id;
    int64_t due;
    std::function<void()> fire;
  };
  int64_t now;
  std::vector<Timer> pending;

 private:
  Id _next = 1;
};

// A relay that hands out one recording transport per session, at once or when `answer` runs.
struct FakeRelay {
  std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
  bool hold = false;
  std::string failWith;
  std::vector<live::LiveRelayRequest> requests;
  std::vector<std::function<void()>> held;
  live::LiveRelayConnect connect() {
    return [this](const live::LiveRelayRequest& r, std::function<void(live::LiveRelayAnswer)> done) {
      requests.push_back(r);
      auto reply = [this, r, done] {
        if (!failWith.empty()) {
          done({nullptr, {}, failWith});
          return;
        }
        done({transport, "https://live.example.invalid/r/" + r.roomId, {}});
      };
      if (hold)
        held.push_back(reply);
      else
        reply();
    };
  }
};

}  // namespace vp::test
