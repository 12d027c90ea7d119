// The background sync's orchestration over a stand-in engine and a stepped clock: the push
// after a burst of enqueues, the manual sync when the network returns, the start-up sync
// once per signed-in period (not for local only, once on a later switch to a cloud mode),
// its log lines in order, the quick reopen, and a failed pull that ends the run in error
// without a stamp.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "data/database/daos/sync_queue_dao.h"
#include "data/logging/sync_logger.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/connectivity_service.h"
#include "services/platform/connectivity_monitor.h"
#include "services/platform/timer_clock.h"
#include "services/platform/worker_pool.h"
#include "services/sync_debouncer.h"
#include "services/sync_service.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/initial_sync_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_orchestration_provider.h"
#include "state/providers/sync_provider.h"
#include "state/support/core_app.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

namespace fs = std::filesystem;
using state::SyncStatus;

// The engine's push and pull as a test scripts them; the rest is the local-only engine.
class ScriptedSyncService : public SyncService {
 public:
  // Every test runs as user "u1", the id that the preference keys and the queue entries below also
  // use.
  explicit ScriptedSyncService(db::AppDatabase& db) : SyncService(db, std::string("u1")) {}
  using SyncService::push;
  // Answers before it returns and keeps each call's stamp argument, so a test can check afterwards
  // who was to write the last sync time.
  void push(Done done, LastSyncStamp stamp) override {
    ++pushes;
    stamps.push_back(stamp);
    // The answer is taken before the count falls: with batches = 3 the answers are true, true,
    // true, false, so a caller that repeats while it hears true pushes four times.
    const bool taken = batches > 0;
    if (taken) --batches;
    // The callback comes last because it may call push again before it returns, and that inner
    // call must find the counters up to date.
    done(taken);
  }
  void pull(Done done) override {
    ++pulls;
    // A complete pull stamps the last sync, as the engine's does.
    if (stampOnPull && pullAnswer)
      stampOnPull->setString(lastSyncedAtKey("u1"),
                             isoUtcMs(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count()));
    if (holdPulls) {
      held.push_back(std::move(done));
      return;
    }
    done(pullAnswer);
  }
  int pushes = 0;
  int pulls = 0;
  int batches = 0;
  bool pullAnswer = true;
  bool holdPulls = false;
  // Null unless a test sets it, and then pull writes no time at all.
  std::shared_ptr<PreferencesStore> stampOnPull;
  std::vector<LastSyncStamp> stamps;
  std::vector<Done> held;
};

// The switch the tests flip in mid-run. The fixture's cloudSyncEnabledProvider watches it, so
// set(false) acts like a change to local only for the providers that depend on that one.
const state::NotifierProvider<state::ValueNotifier<bool>> orchestrationCloudOn(
    "orchestrationCloudOn", [](state::Ref&) { return std::make_shared<state::ValueNotifier<bool>>(true); });

// Without a condition this makes one pass. With one it repeats until the condition holds or 20
// seconds have gone, and it returns the same way in both cases, so callers must check the
// condition again themselves.
void orchestrationSettle(const std::function<bool()>& done = {}) {
  QElapsedTimer timer;
  timer.start();
  do {
    // A finished worker can post an event whose handler starts more work, so events and the pool
    // are drained in turn. The call after the loop delivers what the last round posted.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      vp::workerPool().waitForDone();
    }
    QCoreApplication::processEvents();
  } while (done && !done() && timer.elapsed() < 20'000);
}

class SyncOrchestration : public StateDbTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the lines below use its root and db.
    StateDbTest::SetUp();
    // The logger is reached through static calls and its directory outlives a test, so each test
    // points it at its own root.
    SyncLogger::setDirectory(root);
    SyncLogger::resetTrimForTesting();
    service = std::make_shared<ScriptedSyncService>(*db);
    fs::create_directories(root / "images");
    // Two separate clocks: sync timers follow `clock`, which tests step by hand, while the health
    // provider gets one that nothing here advances. The sign-in state is fixed at authenticated.
    extraOverrides = {
        state::cloudSyncEnabledProvider.overrideWith([](state::Ref& ref) { return ref.watch(orchestrationCloudOn); }),
        state::syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>(service)),
        state::syncTimerClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(clock)),
        state::syncHealthClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(std::make_shared<ManualTimerClock>())),
        state::syncHealthPathsProvider.overrideWithValue(
            state::SyncHealthPaths{[this] { return root; }, [this] { return root / "images"; }}),
        state::connectivityServiceProvider.overrideWithValue(std::make_shared<ConnectivityService>(monitor)),
        state::isMentorProvider.overrideWithValue(false),
        state::manualSyncReconcileStepsProvider.overrideWithValue(state::ManualSyncReconcileSteps{
            [this](SyncService&, std::function<void()> done) {
              // Counts the manual syncs that reach this reconcile step. Calling done at once lets
              // the run go on without real reconcile work.
              ++manualSyncs;
              done();
            },
            {}}),
        state::authStateProvider.overrideWith([](state::Ref&) {
          return state::AsyncValue<state::AuthStatus>::data(state::AuthStatus::authenticated);
        }),
    };
  }
  void TearDown() override {
    // The order matters: subscriptions go first so that nothing listens any more, then work under
    // way finishes while the container and the database still exist, then the container goes, and
    // the base tears down last.
    kept.clear();
    orchestrationSettle();
    container.reset();
    StateDbTest::TearDown();
  }
  // The listener does nothing; holding its subscription in `kept` is the point, as it keeps the
  // provider in use until TearDown.
  template <class P>
  void keep(const P& provider) {
    kept.push_back(c().listen(provider, [](const auto&) {}));
  }
  // Reads the log afresh on each call, so the result covers what has been written so far.
  std::vector<std::string> logLines() {
    std::vector<std::string> out;
    std::istringstream in(SyncLogger::read());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The sync-log lines that hold one of `wanted`, in their order.
  std::vector<std::string> linesAmong(const std::vector<std::string>& wanted) {
    // Collects the matching fragments and not the whole lines, so a test can compare against the
    // short names it passed in. A line holding two of them adds both, in the order of `wanted`.
    std::vector<std::string> out;
    for (const auto& line : logLines())
      for (const auto& w : wanted)
        if (line.find(w) != std::string::npos) out.push_back(w);
    return out;
  }
  // Calls the start-up sync directly and not through initialSyncProvider, so one test can run it
  // several times in the same container.
  void runStartup() {
    bool done = false;
    state::runStartupSync(c(), service, db, [&] { done = true; });
    orchestrationSettle([&] { return done; });
    ASSERT_TRUE(done);
  }

  // Declared ahead of the other members so that it is destroyed after them; the event processing
  // in orchestrationSettle needs a live application object.
  ScopedCoreApplication app;
  std::shared_ptr<ScriptedSyncService> service;
  std::shared_ptr<ManualTimerClock> clock = std::make_shared<ManualTimerClock>();
  // Starts online, so a first report of another online kind is no return of the network.
  std::shared_ptr<FakeConnectivityMonitor> monitor =
      std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{ConnectionKind::ethernet});
  std::vector<state::Subscription> kept;
  int manualSyncs = 0;
};

TEST_F(SyncOrchestration, TwentyEnqueuesUnderHalfASecondApartGiveOnePushLoopHalfASecondAfterTheLast) {
  keep(state::pushOnEnqueueProvider);
  auto debouncer = c().read(state::pushOnEnqueueProvider);
  ASSERT_TRUE(debouncer);
  service->batches = 3;
  for (int i = 0; i < 20; ++i) {
    db->syncQueueDao().enqueue(db::makeOutboxEntry("trades", "t" + std::to_string(i), "upsert", "u1", 1));
    // One millisecond short of the half second: the next enqueue restarts the wait each time.
    // After the twentieth, 499 ms have passed and nothing has been pushed, so the single
    // millisecond below completes the 500.
    clock->advance(499);
  }
  EXPECT_EQ(service->pushes, 0);
  clock->advance(1);
  EXPECT_EQ(debouncer->runs(), 1);
  // One debounced run covers the whole burst, and its loop goes on until a push answers false:
  // three batches and the closing call make 4.
  EXPECT_EQ(service->pushes, 4) << "batches while they are taken, then one that is not";
  orchestrationSettle();
  EXPECT_FALSE(debouncer->busy());
  // A silent enqueue wakes nothing.
  db->syncQueueDao().enqueue(db::makeOutboxEntry("trades", "quiet", "upsert", "u1", 1), true);
  // Ten times the wait, so a timer started by the silent enqueue would have fired by now.
  clock->advance(5'000);
  EXPECT_EQ(debouncer->runs(), 1);

  // Cloud sync off: no pusher at all, and enqueues push nothing.
  c().notifier(orchestrationCloudOn).set(false);
  EXPECT_FALSE(c().read(state::pushOnEnqueueProvider));
  db->syncQueueDao().enqueue(db::makeOutboxEntry("trades", "off", "upsert", "u1", 1));
  clock->advance(5'000);
  // Still the four from the burst: neither the silent entry nor the one made with cloud sync off
  // added a push.
  EXPECT_EQ(service->pushes, 4);
}

TEST_F(SyncOrchestration, OfflineToOnlineRunsOneManualSyncButOnlineToOnlineAndTheFirstValueNone) {
  keep(state::autoSyncProvider);
  ASSERT_TRUE(c().read(state::autoSyncProvider));
  std::vector<std::string> lines;
  // The sink writes into the local `lines`, so it must be taken out again before the test returns.
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  struct Step {
    ConnectionKinds kinds;
    int manualSyncsAfter;
  };
  // The steps build on each other: each report is judged against the one before, and
  // manualSyncsAfter is a running total, not a count for that step.
  const Step steps[] = {
      {{ConnectionKind::wifi}, 0},      // the first value after start: online, no sync
      {{ConnectionKind::ethernet}, 0},  // online to online
      {{ConnectionKind::none}, 0},      // online to offline
      {{ConnectionKind::wifi}, 1},      // offline to online: one manual sync
      {{ConnectionKind::mobile}, 1},    // online to online again
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    monitor->report(s.kinds);
    // The condition is first asked after a full pass, which gives a sync set off by the report
    // time to start before its end is awaited.
    orchestrationSettle([&] { return !c().read(state::syncHealthNotifierProvider)->isSyncRunning(); });
    EXPECT_EQ(manualSyncs, s.manualSyncsAfter);
  }
  setDebugLogSinkForTesting({});
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[AutoSync] Network restored, running full sync"), 1);
}

TEST_F(SyncOrchestration, LocalOnlyAtSignInGetsNoStartupSyncAndALaterSwitchToCloudRunsItOnce) {
  // Set before the provider is first listened to, so that its first build already sees local only.
  c().notifier(orchestrationCloudOn).set(false);
  keep(state::initialSyncProvider);
  orchestrationSettle();
  EXPECT_FALSE(c().read(state::initialSyncProvider));
  EXPECT_EQ(service->pulls, 0);
  EXPECT_EQ(c().read(state::syncStatusProvider), SyncStatus::idle);

  c().notifier(orchestrationCloudOn).set(true);
  // Waits for the status and not for the pull count, since the log line checked below is expected
  // from a completed run.
  orchestrationSettle([&] { return c().read(state::syncStatusProvider) == SyncStatus::done; });
  EXPECT_TRUE(c().read(state::initialSyncProvider));
  EXPECT_EQ(service->pulls, 1);
  // Back to local and to cloud again in the same period: not again.
  c().notifier(orchestrationCloudOn).set(false);
  c().notifier(orchestrationCloudOn).set(true);
  orchestrationSettle();
  // Off and on again leaves the count at 1, since the start-up sync has already run in this
  // signed-in period.
  EXPECT_EQ(service->pulls, 1);
  EXPECT_EQ(linesAmong({"Startup sync complete"}).size(), 1u);
}

TEST_F(SyncOrchestration, TheStartupSyncLogsItsStepsInOrderAndAQuickReopenSkipsRepairAndReconcile) {
  // The run's own pull stamps the time: the quick reopen must go by the stamp found at start.
  service->stampOnPull = prefs;
  runStartup();
  EXPECT_EQ(c().read(state::syncStatusProvider), SyncStatus::done);
  const std::vector<std::string> steps = {"Initial push...", "Pulling...", "Quick reopen", "Reconciling...",
                                          "Reconcile done", "Startup sync complete"};
  EXPECT_EQ(linesAmong(steps), (std::vector<std::string>{"Initial push...", "Pulling...", "Reconciling...",
                                                         "Reconcile done", "Startup sync complete"}));
  // The flag stays in prefs for the runs below, whose expected lines begin at "Pulling..." with no
  // initial push.
  EXPECT_EQ(prefs->getBool(state::initialPushDoneKey("u1")), true);
  // Each push must leave the stamp to its caller; otherwise a run could be marked as synced before
  // its pull had succeeded.
  for (auto stamp : service->stamps) EXPECT_EQ(stamp, SyncService::LastSyncStamp::byCaller);
  const auto stamped = prefs->getString(SyncService::lastSyncedAtKey("u1"));
  ASSERT_TRUE(stamped);

  struct Case {
    const char* name;
    int64_t minutesAgo;  // of the stored last sync; negative: in the future
    bool quick;
  };
  // Quick means less than ten minutes old, so exactly ten is already too old. A time 60 minutes
  // ahead gives a negative age, which is below ten and counts as quick.
  const Case cases[] = {{"5 minutes", 5, true}, {"10 minutes", 10, false}, {"in the future", -60, true}};
  // Taken once, ahead of all the cases: by the time a run reads its stamp a little more time has
  // passed, so the "10 minutes" stamp is never younger than ten minutes.
  const int64_t nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Removing the log leaves only the coming run's lines to compare.
    fs::remove(SyncLogger::logFile());
    // Replaces the stamp that the previous run's pull wrote. For 5 minutes this is nowMs -
    // 300,000; for -60 it is nowMs + 3,600,000.
    prefs->setString(SyncService::lastSyncedAtKey("u1"), isoUtcMs(nowMs - k.minutesAgo * 60'000));
    runStartup();
    EXPECT_EQ(c().read(state::syncStatusProvider), SyncStatus::done);
    if (k.quick) {
      EXPECT_EQ(linesAmong(steps), (std::vector<std::string>{"Pulling...", "Quick reopen", "Startup sync complete"}));
      EXPECT_EQ(linesAmong({"Quick reopen (<10 min since last sync) — skipping orphan+reconcile"}).size(), 1u);
    } else {
      EXPECT_EQ(linesAmong(steps), (std::vector<std::string>{"Pulling...", "Reconciling...", "Reconcile done",
                                                             "Startup sync complete"}));
    }
  }
  // A stored time that does not parse counts as none: repair and reconcile run.
  fs::remove(SyncLogger::logFile());
  prefs->setString(SyncService::lastSyncedAtKey("u1"), "yesterday-ish");
  runStartup();
  EXPECT_EQ(linesAmong({"Quick reopen", "Reconciling..."}), (std::vector<std::string>{"Reconciling..."}));
}

TEST_F(SyncOrchestration, AStartupPullThatFailsSkipsReconcileLeavesTheStampAndEndsInError) {
  service->pullAnswer = false;
  // A fixed old time, so the comparison below would show any stamp written by the failed run.
  prefs->setString(SyncService::lastSyncedAtKey("u1"), "2026-01-01T00:00:00.000Z");
  runStartup();
  EXPECT_EQ(c().read(state::syncStatusProvider), SyncStatus::error);
  EXPECT_EQ(prefs->getString(SyncService::lastSyncedAtKey("u1")), "2026-01-01T00:00:00.000Z");
  EXPECT_TRUE(linesAmong({"Reconciling...", "Startup sync complete"}).empty());
  bool why = false;
  // Looks for the reason in any line, and the whole log is printed if none holds it.
  for (const auto& line : logLines()) why |= line.find("Startup sync ERROR: the pull did not complete") != std::string::npos;
  EXPECT_TRUE(why) << SyncLogger::read();
}

TEST_F(SyncOrchestration, AManualSyncWhosePullFailsIsNotStampedByItsPush) {
  // One push is taken before the pull fails, so the run has sent something and still must not
  // count as a completed sync.
  service->batches = 1;
  service->pullAnswer = false;
  bool done = false;
  c().read(state::syncHealthNotifierProvider)->triggerSync([&] { done = true; });
  orchestrationSettle([&] { return done; });
  ASSERT_TRUE(done);
  EXPECT_EQ(c().read(state::syncStatusProvider), SyncStatus::error);
  // Asserted, not expected, because front() on an empty vector is undefined.
  ASSERT_FALSE(service->stamps.empty());
  EXPECT_EQ(service->stamps.front(), SyncService::LastSyncStamp::byCaller);
}

}  // namespace
}  // namespace vp::state_tests
