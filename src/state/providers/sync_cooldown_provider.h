#pragma once
// The 30-minute interval between manual syncs of a broker connection, on a clock that
// moves every 30 s so that views showing the time left rebuild at most that often.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "state/container/provider_container.h"

class QTimer;

namespace vp::state {

inline constexpr std::chrono::seconds kManualSyncInterval{30 * 60};
inline constexpr std::chrono::seconds kCooldownClockTick{30};

// "Now" in epoch milliseconds: the time at creation, then a new value every 30 s.
class CooldownClockNotifier : public Notifier<int64_t> {
 public:
  CooldownClockNotifier();
  ~CooldownClockNotifier() override;
  // Takes the current time now (what each timer tick does).
  void tick();
  // Tests move the clock by hand.
  void set(int64_t epochMs) { setState(epochMs); }

 private:
  std::unique_ptr<QTimer> _timer;
};

extern const NotifierProvider<CooldownClockNotifier> syncCooldownClockProvider;
inline const NotifierProvider<CooldownClockNotifier>& cooldownClockProvider = syncCooldownClockProvider;

// Keyed by broker connection id: 30 minutes minus the time since its last sync, between
// zero and 30 minutes (a last sync in the future, after the clock was moved back, waits
// the full interval, no longer); zero for a connection not in the loaded list or never
// synced.
extern const Family<std::chrono::milliseconds, std::string> syncCooldownRemainingProvider;
// "Sync All" may run once any connection may: the smallest remaining time of the list,
// zero for an empty list or when one connection was never synced.
extern const Provider<std::chrono::milliseconds> syncAllCooldownRemainingProvider;

// "" for zero or less, "<1 min" under 60 whole seconds, else the minutes rounded up
// followed by " min".
std::string formatCooldownRemaining(std::chrono::milliseconds remaining);

}  // namespace vp::state
