/*
 * Translates Qt's reachability and transport medium into a list holding exactly one connection
 * kind. The same translation serves direct queries and change reports, which go to listeners kept
 * in a map by id. A single instance is shared by the whole process.
 */
#include "services/platform/connectivity_monitor.h"

#include <QNetworkInformation>
#include <QObject>

#include <mutex>

namespace vp {

namespace {

ConnectionKinds kindsOf(const QNetworkInformation* info) {
  // No backend, or one that cannot tell: assume a network rather than block every sync.
  if (!info) return {ConnectionKind::other};
  using R = QNetworkInformation::Reachability;
  // Only a definite disconnection gives `none`; limited or unknown reachability is still judged by
  // its medium.
  if (info->reachability() == R::Disconnected) return {ConnectionKind::none};
  using M = QNetworkInformation::TransportMedium;
  switch (info->transportMedium()) {
    case M::Ethernet: return {ConnectionKind::ethernet};
    case M::WiFi: return {ConnectionKind::wifi};
    case M::Cellular: return {ConnectionKind::mobile};
    case M::Bluetooth: return {ConnectionKind::bluetooth};
    default: return {ConnectionKind::other};
  }
}

class QtConnectivityMonitor final : public ConnectivityMonitor {
 public:
  QtConnectivityMonitor() {
    if (!QNetworkInformation::instance()) QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    _info = QNetworkInformation::instance();
    // Without a backend nothing is connected: listeners can register but are never called.
    if (!_info) return;
    auto emitNow = [this] {
      const auto kinds = kindsOf(_info);
      // Iterating over a copy lets a listener add or remove entries during the round; one removed
      // midway is still called this time.
      auto copy = _listeners;
      for (auto& [id, l] : copy) l(kinds);
    };
    _connections.push_back(QObject::connect(_info, &QNetworkInformation::reachabilityChanged, emitNow));
    _connections.push_back(QObject::connect(_info, &QNetworkInformation::transportMediumChanged, emitNow));
  }
  ~QtConnectivityMonitor() override {
    // The lambdas capture `this` without a context object, so Qt would not drop these connections
    // by itself.
    for (auto& c : _connections) QObject::disconnect(c);
  }
  ConnectionKinds checkConnectivity() override { return kindsOf(_info); }
  int addListener(Listener listener) override {
    _listeners.emplace(_next, std::move(listener));
    return _next++;
  }
  void removeListener(int id) override { _listeners.erase(id); }

 private:
  QNetworkInformation* _info = nullptr;  // owned by Qt
  std::vector<QMetaObject::Connection> _connections;
  std::map<int, Listener> _listeners;
  int _next = 1;
};

}  // namespace

std::shared_ptr<ConnectivityMonitor> systemConnectivityMonitor() {
  static std::once_flag once;
  static std::shared_ptr<ConnectivityMonitor> monitor;
  std::call_once(once, [] { monitor = std::make_shared<QtConnectivityMonitor>(); });
  return monitor;
}

}  // namespace vp
