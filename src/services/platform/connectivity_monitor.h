#pragma once
// The platform's network monitor behind one interface: it reports the list of active
// connection kinds, among them `none` for no network at all, now and on every change.
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vp {

enum class ConnectionKind { none, wifi, ethernet, mobile, bluetooth, other };
using ConnectionKinds = std::vector<ConnectionKind>;

class ConnectivityMonitor {
 public:
  using Listener = std::function<void(const ConnectionKinds&)>;
  virtual ~ConnectivityMonitor() = default;
  virtual ConnectionKinds checkConnectivity() = 0;
  // Called on the monitor's thread (the UI thread) for each report; returns an id.
  virtual int addListener(Listener listener) = 0;
  virtual void removeListener(int id) = 0;
};

// The process's one monitor over QNetworkInformation, made on first use (needs the Qt
// application). Without a reachability backend it reports `other`, so such a machine
// counts as online.
std::shared_ptr<ConnectivityMonitor> systemConnectivityMonitor();

// Reports what tests tell it to.
class FakeConnectivityMonitor final : public ConnectivityMonitor {
 public:
  explicit FakeConnectivityMonitor(ConnectionKinds now = {ConnectionKind::wifi}) : _now(std::move(now)) {}
  ConnectionKinds checkConnectivity() override { return _now; }
  int addListener(Listener listener) override {
    _listeners.emplace(_next, std::move(listener));
    return _next++;
  }
  void removeListener(int id) override { _listeners.erase(id); }
  // Sets the current kinds and reports them, as the platform does on a change.
  void report(ConnectionKinds kinds) {
    _now = std::move(kinds);
    auto copy = _listeners;
    for (auto& [id, l] : copy) l(_now);
  }
  size_t listenerCount() const { return _listeners.size(); }

 private:
  ConnectionKinds _now;
  std::map<int, Listener> _listeners;
  int _next = 1;
};

}  // namespace vp
