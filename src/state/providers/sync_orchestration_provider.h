#pragma once
// When the sync engine runs in the background, while cloud sync is on and the backend has a
// signed-in session: a push loop 500 ms after the last enqueue, a pull 1 s after the last
// change announced on the user's channel "sync_" + user id (a rejoin after a drop counts as
// one, since changes made while the socket was down are never announced), and one manual
// sync when the network comes back. The root widget keeps each provider alive by watching
// it; building starts the behaviour, disposing (a mode change, sign-out) stops it. A push
// or pull under way when its provider goes completes on the old service.
#include <memory>

#include "state/container/provider_container.h"

namespace vp {
class SyncDebouncer;
class TimerClock;
}  // namespace vp

namespace vp::state {

inline constexpr int64_t kPushDebounceMs = 500;
inline constexpr int64_t kPullDebounceMs = 1'000;

// The clock of the two debounces; tests step it.
extern const Provider<std::shared_ptr<TimerClock>> syncTimerClockProvider;

// The push debouncer, none while off. When it fires: push batches while they are taken,
// upload pending images, and again while any image went; then a forced health refresh.
// "[Push] Image upload error: " and "[Push] Error: " are debug lines.
extern const Provider<std::shared_ptr<SyncDebouncer>> pushOnEnqueueProvider;

// The pull debouncer, none while off. When it fires: one pull; after a complete one the
// current sheet is read again and the health refreshed; else "[RealtimePull] Error: ".
// While the status is error (a start-up or manual sync that met no server), the channel's
// first join pulls too, and the first complete pull runs the full sync (`triggerSync`), once
// until a pull fails again.
extern const Provider<std::shared_ptr<SyncDebouncer>> realtimePullProvider;

// While cloud sync is on, tells the server again every day what this device pushes
// (`reportSyncDevice`): the start-up sync reports once, and a run longer than the server's
// 30 days of "seen" would otherwise drop out of the devices a leave-cloud clean-up asks about.
// Kept alive by `autoSyncProvider`. The value is whether it reports.
inline constexpr int64_t kDeviceReportEveryMs = 24LL * 60 * 60 * 1000;
extern const Provider<bool> syncDeviceReportProvider;

// Listens to the network state: offline (or a first value that is none) to online prints
// "[AutoSync] Network restored, running full sync" and starts the manual sync. The first
// value after start, and online to online, start none. The value says whether it listens.
extern const Provider<bool> autoSyncProvider;

}  // namespace vp::state
