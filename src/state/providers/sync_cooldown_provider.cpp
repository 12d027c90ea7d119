#include "state/providers/sync_cooldown_provider.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include "domain/utils/time_utils.h"
#include "state/providers/broker_connections_provider.h"

namespace vp::state {

CooldownClockNotifier::CooldownClockNotifier() : Notifier<int64_t>(nowMs()), _timer(std::make_unique<QTimer>()) {
  _timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kCooldownClockTick));
  QObject::connect(_timer.get(), &QTimer::timeout, [this] { tick(); });
  // Without an event loop (command-line use) the value stays at its first reading.
  if (QCoreApplication::instance()) _timer->start();
}

CooldownClockNotifier::~CooldownClockNotifier() = default;

void CooldownClockNotifier::tick() { setState(nowMs()); }

const NotifierProvider<CooldownClockNotifier> cooldownClockProvider(
    "cooldownClockProvider", [](Ref&) { return std::make_shared<CooldownClockNotifier>(); });

const Family<std::chrono::milliseconds, std::string> syncCooldownRemainingProvider(
    "syncCooldownRemainingProvider", [](Ref& ref, const std::string& connectionId) {
      const int64_t now = ref.watch(cooldownClockProvider);
      const auto& connections = ref.watch(brokerConnectionsProvider);
      if (!connections.value) return std::chrono::milliseconds(0);
      for (const auto& c : *connections.value) {
        if (c.id != connectionId) continue;
        if (!c.lastSyncAt) return std::chrono::milliseconds(0);
        const int64_t elapsed = now - *c.lastSyncAt * 1000;
        const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(kManualSyncInterval).count() - elapsed;
        return std::chrono::milliseconds(std::max<int64_t>(0, left));
      }
      return std::chrono::milliseconds(0);
    });

std::string formatCooldownRemaining(std::chrono::milliseconds remaining) {
  if (remaining.count() <= 0) return {};
  const int64_t seconds = remaining.count() / 1000;
  if (seconds < 60) return "<1 min";
  return std::to_string((seconds + 59) / 60) + " min";
}

}  // namespace vp::state
