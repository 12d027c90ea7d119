#pragma once
// Stand-ins of the live session's relay and timers: a transport that records what is sent
// and lets a test play the room's presence, events and status, a factory that makes one per
// session (answering its subscribe at once or when told), and timers stepped with a clock.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "domain/utils/time_utils.h"
#include "services/live_session/live_session_controller.h"

namespace vp::test {

class RecordingTransport : public live::LiveSessionTransport {
 public:
  RecordingTransport(std::string participantId, std::string roomId)
      : participantId(std::move(participantId)), roomId(std::move(roomId)) {}

  void subscribe(int64_t joinedAt, std::optional<std::string> displayName, SubscribeDone done) override {
    subscribed = true;
    this->joinedAt = joinedAt;
    hostName = displayName.value_or("Guest");
    pending = std::move(done);
    if (!hold) answer();
  }
  // Completes a held subscribe: the own presence entry and `subscribed`, or the failure.
  void answer(std::optional<std::string> error = std::nullopt) {
    if (!error) {
      own = {participantId, hostName, joinedAt};
      room.insert(room.begin(), own);
      emit presenceChanged(room);
      emit statusChanged(live::LiveSessionStatus::subscribed);
    }
    if (auto done = std::exchange(pending, nullptr)) done(error);
  }
  void send(const live::LiveEvent& event) override {
    if (failSends) throw std::runtime_error("relay gone");
    if (disposed) {
      ++droppedAfterDispose;
      return;
    }
    sent.emplace_back(std::string(event.type()), Json::parse(event.toJsonText()));
  }
  void dispose() override {
    if (disposed) return;
    disposed = true;
    ++closes;
    if (auto done = std::exchange(pending, nullptr)) done(std::string("LiveSessionRelayService disposed"));
  }
  std::string refusalText() const override { return refusal; }

  // The room: viewers join (hello, presence), leave, and send events.
  void join(const std::string& id, const std::string& name, int64_t at = 1) {
    room.push_back({id, name, at});
    emit presenceChanged(room);
    auto hello = std::make_shared<live::PeerHello>();
    hello->sender = id;
    hello->name = name;
    hello->joinedAt = at;
    deliver(hello);
  }
  void deliver(live::LiveEventPtr event) { emit eventReceived(std::move(event)); }
  // The socket's handshake finished, or a socket ended with that many failures in a row.
  void link(bool connected, int failedAttempts = 0) { emit connectionChanged(connected, failedAttempts); }
  void refuse(const std::string& reason) {
    refusal = "Relay closed: " + reason;
    emit statusChanged(live::LiveSessionStatus::error);
  }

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

  const std::string participantId, roomId;
  std::string hostName;
  int64_t joinedAt = 0;
  bool subscribed = false;
  bool hold = false;
  bool failSends = false;
  bool disposed = false;
  int closes = 0;
  int droppedAfterDispose = 0;
  std::string refusal;
  live::PresencePeer own;
  std::vector<live::PresencePeer> room;
  std::vector<std::pair<std::string, Json>> sent;
  SubscribeDone pending;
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

// Makes one recording transport per session; `transport` is the latest.
struct FakeRelay {
  struct Request {
    std::string participantId, roomId;
    std::string hostName() const { return made ? made->hostName : std::string(); }
    std::shared_ptr<RecordingTransport> made;
  };
  std::shared_ptr<RecordingTransport> transport;
  bool hold = false;
  std::string failWith;  // the factory throws it
  std::vector<Request> requests;
  live::LiveTransportFactory factory() {
    return [this](const std::string& participantId, const std::string& roomId) -> std::shared_ptr<live::LiveSessionTransport> {
      if (!failWith.empty()) throw std::runtime_error(failWith);
      transport = std::make_shared<RecordingTransport>(participantId, roomId);
      transport->hold = hold;
      requests.push_back({participantId, roomId, transport});
      return transport;
    };
  }
};

}  // namespace vp::test
