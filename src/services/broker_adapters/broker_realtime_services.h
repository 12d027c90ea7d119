#pragma once
// The realtime fill streams of Binance accounts and the Rithmic heartbeat. Inert in this
// build: they follow the connection list but open nothing until the broker cloud exists.
#include <string>
#include <vector>

#include "data/database/tables/broker_connections.h"

namespace vp {

class BinanceRealtimeManager {
 public:
  void followConnections(const std::vector<db::BrokerConnection>&) {}
  int openStreamCount() const { return 0; }
  void dispose() {}
};

class RithmicHeartbeatManager {
 public:
  void followConnections(const std::vector<db::BrokerConnection>&) {}
  int heartbeatCount() const { return 0; }
  void dispose() {}
};

}  // namespace vp
