#pragma once
// The sync's health as the sync panel shows it, and the manual sync run. The notifier counts
// the user's rows here (on a worker) and, at most every 5 minutes unless forced, in the
// cloud; it measures the database file and the images folder on forced refreshes only.
// `triggerSync` is single-entry: a call while a run goes does nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/sync_health.h"
#include "state/container/provider_container.h"

namespace vp {
class SyncService;
class TimerClock;
}  // namespace vp

namespace vp::state {

// A plain holder of the state, kept for the run; screens watch it.
extern const NotifierProvider<ValueNotifier<SyncHealthState>> syncHealthStateProvider;

// Where the database file and the images folder are (AppPaths by default).
struct SyncHealthPaths {
  std::function<std::filesystem::path()> dataDir;
  std::function<std::filesystem::path()> imagesDir;
};
extern const Provider<SyncHealthPaths> syncHealthPathsProvider;

// The clock of the 5-minute cloud throttle; tests step it.
extern const Provider<std::shared_ptr<TimerClock>> syncHealthClockProvider;

// The manual sync's steps that belong to the reconcile part of the sync engine: the six
// orphan enqueues (sheets, templates, trades, stats, setups, research, in this order) and
// `reconcileCloudToLocal`. Each ends in `done`; an empty function is skipped.
struct ManualSyncReconcileSteps {
  std::function<void(SyncService& service, std::function<void()> done)> enqueueOrphans;
  // done(false) when the reconcile failed; it never throws to the caller.
  std::function<void(SyncService& service, bool allowEmpty, std::function<void(bool ok)> done)>
      reconcileCloudToLocal;
};
extern const Provider<ManualSyncReconcileSteps> manualSyncReconcileStepsProvider;

class SyncHealthNotifier {
 public:
  using Done = std::function<void()>;

  // `container` is not owned and outlives the notifier.
  explicit SyncHealthNotifier(ProviderContainer& container);
  ~SyncHealthNotifier();
  SyncHealthNotifier(const SyncHealthNotifier&) = delete;
  SyncHealthNotifier& operator=(const SyncHealthNotifier&) = delete;

  const SyncHealthState& state() const;

  // Local counts and sizes, then (forced, or 5 minutes after the last cloud fetch) the
  // cloud counts and the mentor block. Never fails; `done` runs on the UI thread.
  void refresh(bool forceCloud = false, Done done = {});
  // Whether the user is the student of an active mentor relationship; stored in the state.
  void checkMentorBlock(std::function<void(bool blocked)> done = {});
  // The whole run: storage check, orphan enqueue, push, pull, then, only after a complete
  // pull, reconcile; image sync; the time stamp and the status (done only after a complete
  // pull, else error); then a forced refresh. `done` runs when all of it is over (at once
  // when the call does nothing).
  void triggerSync(Done done = {});
  // "SyncHealth: auto-reconciling discrepancy…", then triggerSync.
  void reconcile(Done done = {});
  bool isSyncRunning() const { return _running; }

  // The provider's part: after a status change to done and its refresh.
  void _autoReconcileAfterDone();
  // The provider's part: a pull (of any caller) recorded its outcome. A forced refresh, one
  // at a time; outcomes that land meanwhile make one more.
  void _pullLanded();
  int autoReconcileAttempts() const { return _autoReconcileAttempts; }

 private:
  void _setState(SyncHealthState next);
  void _fetchCloud(Done done);
  // While the cloud's counts differ from these with nothing left to push here (another
  // device still pushing, rows this one has not pulled), the cloud is asked again a little
  // later, pulling first when it holds more; a few times, until they agree.
  void _recheckWhileApart();
  void _finishSync(Done done);

  ProviderContainer& _container;
  std::optional<int64_t> _lastCloudFetchMs;  // on the throttle's clock
  std::optional<int64_t> _dbSize;
  std::optional<int64_t> _mediaSize;
  // Refreshes overlap (the provider's own first one, a listener's, a caller's): each takes
  // a number, and one that lands after a later one has landed is dropped.
  uint64_t _refreshesStarted = 0;
  uint64_t _refreshLanded = 0;
  bool _running = false;
  int _autoReconcileAttempts = 0;
  bool _pullRefreshRunning = false;
  bool _pullRefreshAgain = false;
  std::shared_ptr<TimerClock> _recheckClock;
  int _recheckTimer = 0;
  int _rechecks = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Made on first read and kept for the run: it listens to the sync status (done: forced
// refresh, then the automatic reconcile; error: refresh), to the auth state (authenticated:
// refresh) and to cloud sync turning on (forced refresh), then starts one refresh.
extern const Provider<std::shared_ptr<SyncHealthNotifier>> syncHealthNotifierProvider;

}  // namespace vp::state
