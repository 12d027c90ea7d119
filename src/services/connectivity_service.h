#pragma once
// Whether the machine has a network, from the platform monitor's connection kinds: online
// when any kind other than `none` is active.
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "services/platform/connectivity_monitor.h"

namespace vp {

class ConnectivityService {
 public:
  explicit ConnectivityService(std::shared_ptr<ConnectivityMonitor> monitor);
  ~ConnectivityService();
  ConnectivityService(const ConnectivityService&) = delete;
  ConnectivityService& operator=(const ConnectivityService&) = delete;

  static bool isOnline(const ConnectionKinds& kinds);
  bool isOnline();
  // One call per change the monitor reports. A report that repeats the kinds last seen
  // (the monitor's restatement of where it started, say) is no change.
  int onConnectivityChanged(std::function<void(bool online)> listener);
  void removeListener(int id);

 private:
  void _onReport(const ConnectionKinds& kinds);

  std::shared_ptr<ConnectivityMonitor> _monitor;
  std::optional<ConnectionKinds> _last;
  std::map<int, std::function<void(bool)>> _listeners;
  int _next = 1;
  int _monitorListener = 0;
};

}  // namespace vp
