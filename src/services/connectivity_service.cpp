#include "services/connectivity_service.h"

#include <algorithm>

namespace vp {

ConnectivityService::ConnectivityService(std::shared_ptr<ConnectivityMonitor> monitor) : _monitor(std::move(monitor)) {}

ConnectivityService::~ConnectivityService() {
  if (_monitorListener) _monitor->removeListener(_monitorListener);
}

bool ConnectivityService::isOnline(const ConnectionKinds& kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind k) { return k != ConnectionKind::none; });
}

bool ConnectivityService::isOnline() { return isOnline(_monitor->checkConnectivity()); }

int ConnectivityService::onConnectivityChanged(std::function<void(bool)> listener) {
  if (!_monitorListener) {
    _last = _monitor->checkConnectivity();
    _monitorListener = _monitor->addListener([this](const ConnectionKinds& kinds) { _onReport(kinds); });
  }
  _listeners.emplace(_next, std::move(listener));
  return _next++;
}

void ConnectivityService::removeListener(int id) { _listeners.erase(id); }

void ConnectivityService::_onReport(const ConnectionKinds& kinds) {
  if (_last == kinds) return;
  _last = kinds;
  const bool online = isOnline(kinds);
  auto copy = _listeners;
  for (auto& [id, l] : copy) l(online);
}

}  // namespace vp
