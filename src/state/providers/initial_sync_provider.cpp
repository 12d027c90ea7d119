#include "state/providers/initial_sync_provider.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <exception>
#include <optional>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "services/platform/worker_pool.h"
#include "services/sync_devices.h"
#include "services/sync_service.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/broker_sync_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::state {

std::string initialPushDoneKey(const std::string& userId) { return "initial_push_done_" + userId; }

namespace {

using Stamp = SyncService::LastSyncStamp;

// The run-wide flag of the start-up sync, one per container; `alive` lets work that ends
// later find the container only while it exists.
struct InitialSyncFlag {
  bool started = false;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

const Provider<std::shared_ptr<InitialSyncFlag>> initialSyncFlagProvider("initialSyncFlagProvider", [](Ref& ref) {
  auto flag = std::make_shared<InitialSyncFlag>();
  ref.onDispose([flag] { *flag->alive = false; });
  return flag;
});

void startupOnUi(std::function<void()> task) {
  if (auto* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
  } else {
    task();
  }
}

int64_t startupNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One run's pieces, carried from step to step on the UI thread; database work goes to a
// worker and comes back.
struct StartupRun : std::enable_shared_from_this<StartupRun> {
  ProviderContainer* container = nullptr;
  std::weak_ptr<bool> alive;
  std::shared_ptr<SyncService> service;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<PreferencesStore> prefs;
  std::string userId;
  // The stamp as the run found it: its own push and pull stamp the key as they go, so read
  // after them it would always say "just synced" and the repair would never run.
  std::optional<std::string> lastSyncedBefore;
  std::function<void()> done;
  bool ended = false;

  bool live() const {
    const auto token = alive.lock();
    return token && *token;
  }
  void setStatus(SyncStatus status) {
    if (live()) container->notifier(syncStatusProvider).set(status);
  }

  // 13. Whatever happened, the panel is refreshed (not awaited).
  void finish() {
    if (ended) return;
    ended = true;
    if (live()) {
      try {
        if (const auto& health = container->read(syncHealthNotifierProvider)) health->refresh(true);
      } catch (...) {
      }
    }
    if (auto d = std::exchange(done, nullptr)) d();
  }

  // 12.
  void fail(const std::string& error) {
    SyncLogger::log("Startup sync ERROR: " + error);
    setStatus(SyncStatus::error);
    finish();
  }

  template <class R>
  void onWorker(std::function<R()> job, std::function<void(R)> then) {
    auto self = shared_from_this();
    vp::workerPool().start([self, job = std::move(job), then = std::move(then)]() mutable {
      std::optional<R> result;
      std::string error;
      try {
        result = job();
      } catch (const std::exception& e) {
        error = e.what();
      } catch (...) {
        error = "unknown error";
      }
      startupOnUi([self, result = std::move(result), error, then = std::move(then)]() mutable {
        if (!error.empty()) return self->fail(error);
        then(std::move(*result));
      });
    });
  }

  void start() {
    // 1.
    setStatus(SyncStatus::syncing);
    try {
      userId = service->userId();
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    if (prefs) lastSyncedBefore = prefs->getString(SyncService::lastSyncedAtKey(userId));
    reportDevice();
    // 2. and 3., and what step 4 needs to know of the journal.
    auto self = shared_from_this();
    const std::string uid = userId;
    auto db = database;
    onWorker<bool>(
        [db, uid] {
          db->syncQueueDao().purgeStale(uid);
          const int64_t reaped = db->transaction([&] { return db->tradesDao().purgeOrphanTradesForUser(uid); });
          if (reaped > 0) SyncLogger::log("Reaped " + std::to_string(reaped) + " orphan trades on dead sheets");
          return db->tradesDao().countTradesForUser(uid) > 0;
        },
        [self](bool hasLocalTrades) { self->initialPushStep(hasLocalTrades); });
  }

  // The server keeps what each device of the account pushes; not awaited.
  void reportDevice() {
    try {
      auto client = container->read(supabaseClientProvider);
      if (!client || !prefs) return;
      std::set<std::string> namespaces = service->pushNamespaces();
      if (!service->hasNamespaceSet()) namespaces = {"general", "broker", "mentor"};
      reportSyncDevice(*client, syncDeviceId(*prefs), namespaces);
    } catch (const std::exception& e) {
      SyncLogger::log(std::string("Device report failed: ") + e.what());
    }
  }

  // 4.
  void initialPushStep(bool hasLocalTrades) {
    auto self = shared_from_this();
    const bool doneBefore = prefs && prefs->getBool(initialPushDoneKey(userId)).value_or(false);
    if (!doneBefore) return initialPush();
    if (!hasLocalTrades) return pushRounds([self] { self->pullStep(); });
    // Only a cloud that answered "no trades" gets everything again: one that could not be
    // asked (offline) would have every row queued on each start while it stays away.
    service->remoteDataState([self](std::optional<bool> remote) {
      if (remote == std::optional<bool>(false)) return self->initialPush();
      self->pushRounds([self] { self->pullStep(); });
    });
  }

  void initialPush() {
    SyncLogger::log("Initial push...");
    auto self = shared_from_this();
    service->initialPush(
        [self](std::optional<std::string> error) {
          if (error) return self->fail(*error);
          if (self->prefs) self->prefs->setBool(initialPushDoneKey(self->userId), true);
          // 5.
          self->pushRounds([self] { self->pullStep(); });
        },
        Stamp::byCaller);
  }

  // Batches until one is not taken: the outbox is empty, or what is left waits for the
  // server (the pusher takes it up when the wait is over). No fixed number of rounds, so
  // nothing stays behind for an unrelated edit to set going.
  void pushRounds(std::function<void()> then) {
    auto self = shared_from_this();
    service->push(
        [self, then](bool taken) {
          if (!taken) return then();
          self->pushRounds(then);
        },
        Stamp::byCaller);
  }

  // 6. A pull that did not complete ends the run: the id lists of a reconcile would lack
  // the cloud rows this device has not seen, and a stamp would skip the next repair.
  void pullStep() {
    SyncLogger::log("Pulling...");
    auto self = shared_from_this();
    service->pull([self](bool ok) {
      if (!ok) return self->fail("the pull did not complete; reconcile skipped, not marked as synced");
      self->firstSheetStep();
    });
  }

  // The first sheet this device made gives way to the account's own, now that the pull
  // has brought it.
  void firstSheetStep() {
    auto self = shared_from_this();
    auto db = database;
    auto prefs = this->prefs;
    auto sync = service;
    const std::string uid = userId;
    onWorker<bool>(
        [db, prefs, sync, uid] {
          adoptFirstSheetAfterPull(*db, prefs.get(), uid, sync.get());
          return true;
        },
        [self](bool) { self->quickReopenStep(); });
  }

  // 7.
  void quickReopenStep() {
    auto self = shared_from_this();
    std::optional<int64_t> last;
    if (lastSyncedBefore) last = parseIso8601Ms(*lastSyncedBefore);
    // Whole minutes; a stamp in the future counts as under.
    if (last && (startupNowMs() - *last) / 60'000 < kQuickReopenMinutes) {
      SyncLogger::log("Quick reopen (<10 min since last sync) — skipping orphan+reconcile");
      return pushRounds([self] { self->completeStep(); });
    }
    repairStep();
  }

  // 8.
  void repairStep() {
    auto self = shared_from_this();
    SyncService* s = service.get();
    auto pushThenReconcile = [self] {
      self->pushRounds([self] { self->reconcileStep(); });
    };
    s->enqueueOrphanSheets([self, s, pushThenReconcile] {
      s->enqueueOrphanTemplates([self, s, pushThenReconcile] {
        s->enqueueOrphanTrades([self, s, pushThenReconcile] {
          s->enqueueOrphanStats([self, s, pushThenReconcile] {
            s->enqueueOrphanSetups([self, s, pushThenReconcile] { s->enqueueOrphanResearch(pushThenReconcile); });
          });
        });
      });
    });
  }

  // 9.
  void reconcileStep() {
    if (!live()) return fail("the app is closing");
    auto self = shared_from_this();
    std::shared_ptr<SyncHealthNotifier> health;
    try {
      health = container->read(syncHealthNotifierProvider);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    if (!health) return fail("no sync health");
    health->checkMentorBlock([self](bool blocked) {
      if (blocked) {
        SyncLogger::log("Reconcile skipped: mentor sessions block cloud deletion");
        return self->completeStep();
      }
      SyncLogger::log("Reconciling...");
      self->service->reconcileCloudToLocal([self] {
        SyncLogger::log("Reconcile done");
        self->completeStep();
      });
    });
  }

  // 10. and 11.
  void completeStep() {
    if (!live()) return fail("the app is closing");
    try {
      container->invalidate(currentSheetProvider);
      if (prefs) prefs->setString(SyncService::lastSyncedAtKey(userId), isoUtcMs(startupNowMs()));
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    setStatus(SyncStatus::done);
    SyncLogger::log("Startup sync complete");
    try {
      // Reads the flag and the mode first; it touches the journal only when recovery is due.
      (void)BrokerLegacyReconcile::runOnce(*container, *database, userId);
    } catch (const std::exception& e) {
      SyncLogger::log(std::string("P5 broker legacy recovery deferred: ") + e.what());
    }
    finish();
  }
};

}  // namespace

void runStartupSync(ProviderContainer& container, std::shared_ptr<SyncService> service,
                    std::shared_ptr<db::AppDatabase> database, std::function<void()> done) {
  auto run = std::make_shared<StartupRun>();
  run->container = &container;
  run->alive = container.read(initialSyncFlagProvider)->alive;
  run->service = std::move(service);
  run->database = std::move(database);
  run->done = std::move(done);
  try {
    run->prefs = container.read(preferencesStoreProvider);
  } catch (const std::exception& e) {
    return run->fail(e.what());
  }
  if (!run->service || !run->database) return run->fail("no sync service or database");
  run->start();
}

const Provider<bool> initialSyncProvider("initialSyncProvider", [](Ref& ref) {
  const auto& auth = ref.watch(authStateProvider);
  auto flag = ref.read(initialSyncFlagProvider);
  // 1.
  if (auth.value != AuthStatus::authenticated) {
    flag->started = false;
    return false;
  }
  // 2.
  if (flag->started) return true;
  if (!ref.watch(cloudSyncEnabledProvider)) return false;
  std::shared_ptr<SyncService> service = ref.read(syncServiceProvider);
  if (!service || !service->isEnabled()) return false;
  // 3.
  std::shared_ptr<db::AppDatabase> database = ref.read(databaseProvider);
  flag->started = true;
  ProviderContainer* container = &ref.container();
  std::weak_ptr<bool> alive = flag->alive;
  startupOnUi([container, service, database, alive] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    runStartupSync(*container, service, database);
  });
  return true;
});

}  // namespace vp::state
