/*
 * Turns each connection's last sync time into a remaining wait, driven by one shared clock. The
 * clock notifier publishes the time on every timer tick, and both remaining-time providers watch
 * it, so they are computed again without timers of their own.
 */
#include "state/providers/sync_cooldown_provider.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include "domain/utils/time_utils.h"
#include "state/providers/broker_connections_provider.h"

namespace vp::state {

CooldownClockNotifier::CooldownClockNotifier() : Notifier<int64_t>(nowMs()), _timer(std::make_unique<QTimer>()) {
  _timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kCooldownClockTick));
  // The notifier owns the timer that sends the signal, so the captured `this` cannot outlive it.
  QObject::connect(_timer.get(), &QTimer::timeout, [this] { tick(); });
  // Without an event loop (command-line use) the value stays at its first reading.
  if (QCoreApplication::instance()) _timer->start();
}

// Defined here because the header only forward-declares QTimer, and deleting it needs the complete
// type.
CooldownClockNotifier::~CooldownClockNotifier() = default;

void CooldownClockNotifier::tick() { setState(nowMs()); }

const NotifierProvider<CooldownClockNotifier> syncCooldownClockProvider(
    "syncCooldownClockProvider", [](Ref&) { return std::make_shared<CooldownClockNotifier>(); });

namespace {

std::chrono::milliseconds remainingAfter(int64_t nowMs, int64_t lastSyncAtSeconds) {
  const int64_t interval = std::chrono::duration_cast<std::chrono::milliseconds>(kManualSyncInterval).count();
  // The clock is in milliseconds and the sync time in seconds. A sync 600 s ago leaves 1,800,000 -
  // 600,000 = 1,200,000 ms; one 2,000 s ago gives -200,000, clamped to 0.
  const int64_t left = interval - (nowMs - lastSyncAtSeconds * 1000);
  return std::chrono::milliseconds(std::clamp<int64_t>(left, 0, interval));
}

}  // namespace

const Family<std::chrono::milliseconds, std::string> syncCooldownRemainingProvider(
    "syncCooldownRemainingProvider", [](Ref& ref, const std::string& connectionId) {
      const int64_t now = ref.watch(syncCooldownClockProvider);
      const auto& connections = ref.watch(brokerConnectionsProvider);
      if (!connections.value) return std::chrono::milliseconds(0);
      for (const auto& c : *connections.value) {
        if (c.id != connectionId) continue;
        return c.lastSyncAt ? remainingAfter(now, *c.lastSyncAt) : std::chrono::milliseconds(0);
      }
      return std::chrono::milliseconds(0);
    });

const Provider<std::chrono::milliseconds> syncAllCooldownRemainingProvider(
    "syncAllCooldownRemainingProvider", [](Ref& ref) {
      const int64_t now = ref.watch(syncCooldownClockProvider);
      const auto& connections = ref.watch(brokerConnectionsProvider);
      if (!connections.value || connections.value->empty()) return std::chrono::milliseconds(0);
      // The full interval is the most remainingAfter() can return, so it is a sound start for the
      // minimum.
      std::chrono::milliseconds smallest = kManualSyncInterval;
      for (const auto& c : *connections.value) {
        if (!c.lastSyncAt) return std::chrono::milliseconds(0);
        smallest = std::min(smallest, remainingAfter(now, *c.lastSyncAt));
        if (smallest.count() <= 0) return std::chrono::milliseconds(0);
      }
      return smallest;
    });

std::string formatCooldownRemaining(std::chrono::milliseconds remaining) {
  if (remaining.count() <= 0) return {};
  const int64_t seconds = remaining.count() / 1000;
  if (seconds < 60) return "<1 min";
  // Part seconds were already cut off: 61,500 ms is 61 s, and (61 + 59) / 60 gives "2 min", while
  // exactly 60 s gives "1 min".
  return std::to_string((seconds + 59) / 60) + " min";
}

}  // namespace vp::state
