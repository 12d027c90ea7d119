#pragma once
// The warning before broker sync leaves the cloud: the active connections that stop syncing.
// It changes nothing itself; the caller acts on the answer.
#include <QWidget>

#include <functional>
#include <vector>

#include "data/database/tables/broker_connections.h"

namespace vp {

enum class BrokerToggleOffChoice { cancel, pauseSync };

class BrokerPauseWarningDialog {
 public:
  // "Pause broker sync?" listing `connections`; a dismissed dialog (barrier, Escape) is a
  // cancel.
  static void show(QWidget* context, const std::vector<db::BrokerConnection>& connections,
                   std::function<void(BrokerToggleOffChoice)> onResult);
};

}  // namespace vp
