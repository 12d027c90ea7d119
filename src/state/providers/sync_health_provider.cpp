/*
 * Keeps the sync panel's counts current and runs the manual sync. refresh() reads the container
 * first, counts on workers, writes the state back on the UI thread and then asks the cloud for its
 * counts. triggerSync() goes through health check, orphans, push, pull, reconcile and images, one
 * callback after another, and ends in a forced refresh. The provider at the end ties both to
 * status changes, sign-in, pulls and queued entries. Callbacks hold a weak alive token and test it
 * before they touch the notifier, since it may be gone by the time they run.
 */
#include "state/providers/sync_health_provider.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/setups_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/app_paths.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/rest_query.h"
#include "services/images/image_sync_service.h"
#include "services/platform/timer_clock.h"
#include "services/platform/worker_pool.h"
#include "services/push_scope_helper.h"
#include "services/sync_pull_merge.h"
#include "services/sync_service.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/idle_memory.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::state {

namespace {

void syncHealthOnUi(std::function<void()> task) {
  // Queued even when the caller is already on the UI thread, so the task never runs inside the
  // caller. Without an application object it runs at once, on whatever thread called.
  if (auto* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
  } else {
    task();
  }
}

void syncHealthDone(const std::function<void()>& done) {
  if (done) done();
}

std::string syncHealthErrorText(std::exception_ptr error) {
  try {
    // Rethrowing a null exception_ptr is undefined, hence the test; null and exceptions of foreign
    // types both end as "unknown error".
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

constexpr int64_t kCloudFetchEveryMinutes = 5;

// "localPath=<stored>, fileExists=<bool>, storagePath=<key>" of a pending image.
std::string syncHealthImageLine(const std::optional<std::string>& localPath, const std::string& storagePath) {
  bool exists = false;
  if (localPath && !localPath->empty()) {
    std::error_code ec;
    // With the error_code overload a path that cannot be examined reads as missing instead of
    // throwing and ending the report.
    exists = std::filesystem::exists(AppPaths::resolveImageSync(*localPath), ec);
  }
  return "localPath=" + localPath.value_or("") + ", fileExists=" + (exists ? "true" : "false") +
         ", storagePath=" + storagePath;
}

}  // namespace

const NotifierProvider<ValueNotifier<SyncHealthState>> syncHealthStateProvider(
    "syncHealthStateProvider", [](Ref&) { return std::make_shared<ValueNotifier<SyncHealthState>>(SyncHealthState{}); });

const Provider<SyncHealthPaths> syncHealthPathsProvider("syncHealthPathsProvider", [](Ref&) {
  // Functions rather than paths, so that refresh() can look the folders up on its worker, where a
  // lookup that throws turns into a size of 0.
  return SyncHealthPaths{[] { return AppPaths::dataDir(); }, [] { return AppPaths::imagesDir(); }};
});

const Provider<std::shared_ptr<TimerClock>> syncHealthClockProvider(
    "syncHealthClockProvider", [](Ref&) -> std::shared_ptr<TimerClock> { return std::make_shared<QtTimerClock>(); });

const Provider<ManualSyncReconcileSteps> manualSyncReconcileStepsProvider(
    "manualSyncReconcileStepsProvider", [](Ref&) {
      ManualSyncReconcileSteps steps;
      // `done` holds the run that owns the service, so the service outlives the chain.
      steps.enqueueOrphans = [](SyncService& service, std::function<void()> done) {
        // Each kind is queued only after the one before has called back, and `done` follows the
        // last. The raw pointer is enough because `done` is copied into every link of the chain.
        SyncService* s = &service;
        s->enqueueOrphanSheets([s, done] {
          s->enqueueOrphanTemplates([s, done] {
            s->enqueueOrphanTrades([s, done] {
              s->enqueueOrphanStats([s, done] {
                s->enqueueOrphanSetups([s, done] { s->enqueueOrphanResearch(done); });
              });
            });
          });
        });
      };
      // The reconcile logs its own failures and never fails to its caller.
      steps.reconcileCloudToLocal = [](SyncService& service, bool allowEmpty, std::function<void(bool)> done) {
        service.reconcileCloudToLocal([done] { done(true); }, allowEmpty);
      };
      return steps;
    });

// Only a reference is kept: the container must outlive the notifier.
SyncHealthNotifier::SyncHealthNotifier(ProviderContainer& container) : _container(container) {}

// Clearing the flag makes callbacks that still find the token return before they use `this`; the
// pending recheck timer is then cancelled.
SyncHealthNotifier::~SyncHealthNotifier() {
  *_alive = false;
  if (_recheckClock && _recheckTimer) _recheckClock->cancelTimer(_recheckTimer);
}

// The state lives in its own provider and not in the notifier, so whoever watches that provider
// sees each write made through _setState().
const SyncHealthState& SyncHealthNotifier::state() const { return _container.read(syncHealthStateProvider); }

void SyncHealthNotifier::_setState(SyncHealthState next) { _container.notifier(syncHealthStateProvider).set(std::move(next)); }

// ---- refresh ----

void SyncHealthNotifier::refresh(bool forceCloud, Done done) {
  // Everything that comes from the container is copied into locals here, before any worker starts.
  // The workers get only these copies and never touch the container.
  std::shared_ptr<db::AppDatabase> database;
  std::string userId;
  SyncHealthPaths paths;
  std::optional<std::string> pulledAt;
  std::optional<std::string> syncedAt;
  // Entries of namespaces the mode keeps here are never pushed: they are not pending. (In
  // Local only nothing is pushed and the panel counts the whole outbox.)
  std::optional<std::set<std::string>> pushNamespaces;
  try {
    database = _container.read(databaseProvider);
    userId = _container.read(currentUserIdProvider);
    if (const auto& sync = _container.read(syncServiceProvider);
        sync && sync->hasNamespaceSet() && !sync->pushNamespaces().empty())
      pushNamespaces = sync->pushNamespaces();
    paths = _container.read(syncHealthPathsProvider);
    if (const auto& prefs = _container.read(preferencesStoreProvider)) {
      pulledAt = prefs->getString(SyncService::lastPulledAtKey(userId));
      syncedAt = prefs->getString(SyncService::lastSyncedAtKey(userId));
    }
  } catch (const std::exception& e) {
    debugLogLine(std::string("SyncHealthNotifier.refresh error: ") + e.what());
    return syncHealthDone(done);
  }
  if (!database) {
    debugLogLine("SyncHealthNotifier.refresh error: no database");
    return syncHealthDone(done);
  }
  // Folder sizes are measured on the first refresh and on forced ones. Other refreshes show the
  // sizes remembered from the last measurement, which spares them the folder walk.
  const bool measure = forceCloud || !_dbSize;
  // Numbers tell overlapping refreshes apart. If 1 and 2 are both running and 2 lands first,
  // `_refreshLanded` becomes 2, and 1 then fails the test 1 >= 2 and cannot put older counts over
  // newer ones.
  const uint64_t number = ++_refreshesStarted;
  std::weak_ptr<bool> alive = _alive;
  struct Read {
    SyncHealthLocalCounts counts;
    std::optional<int64_t> dbSize;
    std::optional<int64_t> mediaSize;
    std::string error;
    std::atomic<int> remaining{1};
  };
  // The counts and the folder walk are independent: each on a worker of its own, and the
  // state is written once both are in.
  auto read = std::make_shared<Read>();
  // Must be set before either worker starts. With 2, the first to land brings it to 1 and returns,
  // and the second brings it to 0 and posts the result. The atomic countdown also makes the first
  // worker's results visible to the second.
  read->remaining = measure ? 2 : 1;
  // Workers call this, but it only passes `this` along; the pointer is first used in the queued
  // task, after the token check.
  auto landed = [this, alive, read, number, forceCloud, pulledAt, syncedAt, userId, done] {
    if (--read->remaining > 0) return;
    syncHealthOnUi([this, alive, read, number, forceCloud, pulledAt, syncedAt, userId, done] {
      const auto token = alive.lock();
      if (!token || !*token) return;
      // When counting failed the state is left as it was and the cloud is not asked, but the
      // caller still hears back.
      if (!read->error.empty()) {
        debugLogLine("SyncHealthNotifier.refresh error: " + read->error);
        return syncHealthDone(done);
      }
      // A read older than the one shown leaves the local side as it is; the cloud side
      // below still follows as for any refresh.
      if (number >= _refreshLanded) {
        _refreshLanded = number;
        // A size is empty when this refresh did not measure, and the remembered one then stays in
        // use.
        if (read->dbSize) _dbSize = read->dbSize;
        if (read->mediaSize) _mediaSize = read->mediaSize;
        SyncHealthState::Changes c;
        c.localTrades = read->counts.trades;
        c.localBrokerTrades = read->counts.brokerTrades;
        c.localTemplates = read->counts.templates;
        c.localSetups = read->counts.setups;
        c.localImages = read->counts.images;
        c.localStats = read->counts.stats;
        c.localStudies = read->counts.studies;
        c.pendingCount = read->counts.pending;
        c.lastSyncAt = latestSyncTime(pulledAt, syncedAt);
        c.dbSizeBytes = _dbSize.value_or(0);
        c.mediaSizeBytes = _mediaSize.value_or(0);
        c.imagesNotUploaded = read->counts.imagesNotUploaded;
        c.refusedEntries = db::SyncQueueDao::refusedCount(userId);
        // Before any pull has been recorded these three fields are left out of the change, so no
        // outcome is made up for them.
        if (const auto pulled = lastPullOutcome(userId)) {
          c.lastPullCompleted = std::optional<bool>(pulled->completed);
          c.cursorHeld = pulled->cursorHeld;
          c.unreadableRows = pulled->unreadableRows;
        }
        _setState(state().copyWith(c));
      }

      // The limit runs from the last cloud count that arrived, so a failed fetch does not use it
      // up. Minutes are whole: 299,999 ms is 4 and skips the fetch, 300,000 ms is 5 and goes on.
      // This exit also skips the mentor check and the recheck.
      if (!forceCloud && _lastCloudFetchMs) {
        const int64_t now = _container.read(syncHealthClockProvider)->nowMs();
        const int64_t minutes = (now - *_lastCloudFetchMs) / 60'000;
        if (minutes < kCloudFetchEveryMinutes) return syncHealthDone(done);
      }
      // The order matters: _recheckWhileApart() decides from the cloud counts and the mentor flag
      // in the state, so both answers have to be in before it runs.
      _fetchCloud([this, alive, done] {
        const auto again = alive.lock();
        if (!again || !*again) return;
        checkMentorBlock([this, alive, done](bool) {
          const auto still = alive.lock();
          if (still && *still) _recheckWhileApart();
          syncHealthDone(done);
        });
      });
    });
  };
  vp::workerPool().start([database, userId, pushNamespaces, read, landed] {
    try {
      read->counts = countLocalSyncHealth(*database, userId, pushNamespaces);
      // Only the screenshots of what the mode pushes are ever uploaded: the others are not
      // pending (Local + Broker keeps a manual trade's screenshot here).
      if (pushNamespaces && !pushNamespaces->count("general") && read->counts.imagesNotUploaded > 0) {
        // The plain count takes in images of every namespace, so it is replaced by one that asks
        // row by row where the image belongs. Rows without a local path are not counted. The test
        // for a count above 0 spares this walk when there is nothing to sort out.
        PushScopeHelper scope(*database);
        int64_t pending = 0;
        for (const auto& row : database->tradeImagesDao().getNotUploadedImages(userId))
          pending += row.localPath && pushNamespaces->count(scope.namespaceFor("trade_images", row.id)) ? 1 : 0;
        for (const auto& row : database->setupsDao().getNotUploadedImages(userId))
          pending += row.localPath && pushNamespaces->count(scope.namespaceFor("setup_images", row.id)) ? 1 : 0;
        read->counts.imagesNotUploaded = pending;
      }
      // Counting walks every trade and statistics row of the file: give the pages it mapped
      // and the memory it used back, as a screen change does.
      database->connection().releaseMemory();
      trimFreedMemory();
    } catch (const std::exception& e) {
      // Kept as text and handled on the UI thread, where it stops the counts from being shown.
      read->error = e.what();
    } catch (...) {
      read->error = "unknown error";
    }
    // Outside the try, so that a failed count lands too. Otherwise `remaining` would never reach 0
    // and the caller would wait for good.
    landed();
  });
  if (measure) {
    vp::workerPool().start([paths, read, landed] {
      // A folder that cannot be found counts as empty, as a failed measure does.
      try {
        // A failure here is logged and becomes 0 without setting `read->error`, so the counts are
        // still shown when only the folder walk went wrong.
        read->dbSize = sync_health::_getDbSize(paths.dataDir ? paths.dataDir() : std::filesystem::path());
      } catch (const std::exception& e) {
        debugLogLine(std::string("SyncHealthNotifier._getDbSize error: ") + e.what());
        read->dbSize = 0;
      }
      try {
        read->mediaSize = sync_health::_getMediaSize(paths.imagesDir ? paths.imagesDir() : std::filesystem::path());
      } catch (const std::exception& e) {
        debugLogLine(std::string("SyncHealthNotifier._getMediaSize error: ") + e.what());
        read->mediaSize = 0;
      }
      landed();
    });
  }
}

void SyncHealthNotifier::_fetchCloud(Done done) {
  std::shared_ptr<backend::CloudClient> client;
  try {
    // Each early exit here still calls `done`, because refresh() hangs the mentor check and the
    // recheck on it. The cloud counts in the state then stay as they were.
    if (!_container.read(cloudSyncEnabledProvider)) return syncHealthDone(done);
    client = _container.read(supabaseClientProvider);
    if (!client || !client->currentSession()) return syncHealthDone(done);
    const auto& connectivity = _container.read(connectivityServiceProvider);
    if (!connectivity || !connectivity->isOnline()) return syncHealthDone(done);
  } catch (const std::exception& e) {
    debugLogLine(std::string("SyncHealthNotifier._fetchCloud error: ") + e.what());
    return syncHealthDone(done);
  }
  std::weak_ptr<bool> alive = _alive;
  client->rpc("sync_health_counts", backend::ojson::object(), [this, alive, done](const backend::CloudReply& reply) {
    const auto token = alive.lock();
    if (!token || !*token) return;
    try {
      // Bad replies are thrown into the catch below, so that every failure is logged in one place
      // and still reaches `done`. An error without a message is reported by its status, such as
      // "HTTP 503".
      if (reply.error) throw std::runtime_error(reply.error->message.empty() ? "HTTP " + std::to_string(reply.status)
                                                                            : reply.error->message);
      if (!reply.body.is_object()) throw std::runtime_error("the reply is not a JSON object");
      // Stamped only once a usable reply is in hand, which lets the next unforced refresh try
      // again after an error.
      _lastCloudFetchMs = _container.read(syncHealthClockProvider)->nowMs();
      _setState(withCloudCounts(state(), reply.body));
    } catch (const std::exception& e) {
      debugLogLine(std::string("SyncHealthNotifier._fetchCloud error: ") + e.what());
    }
    syncHealthDone(done);
  });
}

void SyncHealthNotifier::checkMentorBlock(std::function<void(bool)> done) {
  const auto answer = [done](bool blocked) {
    if (done) done(blocked);
  };
  std::shared_ptr<backend::CloudClient> client;
  std::string userId;
  try {
    client = _container.read(supabaseClientProvider);
    if (!client) return answer(false);
    userId = _container.read(currentUserIdProvider);
  } catch (const std::exception& e) {
    debugLogLine(std::string("SyncHealthNotifier.checkMentorBlock error: ") + e.what());
    return answer(false);
  }
  backend::RestQuery query("mentor_relationships");
  // One active row in which this user is the student is enough to block.
  query.select("id").eq("student_id", userId).eq("status", "active");
  std::weak_ptr<bool> alive = _alive;
  client->select(query, [this, alive, answer](const backend::CloudReply& reply) {
    const auto token = alive.lock();
    if (!token || !*token) return;
    if (reply.error || !reply.body.is_array()) {
      debugLogLine("SyncHealthNotifier.checkMentorBlock error: " +
                   (reply.error ? reply.error->message : std::string("the reply is not a list")));
      return answer(false);
    }
    const bool blocked = !reply.body.empty();
    // Only the mentor flag is set in this change, so an answer arriving between other updates
    // leaves the counts alone.
    SyncHealthState::Changes c;
    c.mentorSyncBlocked = blocked;
    _setState(state().copyWith(c));
    answer(blocked);
  });
}

// ---- the manual sync ----

namespace {

// One run's shared pieces, carried from step to step.
struct ManualSyncRun {
  // Every step captures the run by shared_ptr, which keeps the service, database and storage alive
  // until the last callback is done, even if the providers move on to others.
  std::shared_ptr<SyncService> service;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<CloudStorageService> storage;
  std::string userId;
  bool storageHealthy = false;
  // Decides two things later: whether reconcile may run and whether the run counts as a sync.
  bool pulled = false;
};

}  // namespace

void SyncHealthNotifier::triggerSync(Done done) {
  // A request made during a run is answered at once and not queued.
  if (_running) return syncHealthDone(done);
  auto run = std::make_shared<ManualSyncRun>();
  try {
    if (!_container.read(cloudSyncEnabledProvider)) return syncHealthDone(done);
    run->service = _container.read(syncServiceProvider);
    if (!run->service || !run->service->isEnabled()) return syncHealthDone(done);
  } catch (const std::exception& e) {
    debugLogLine(std::string("SyncHealthNotifier.triggerSync error: ") + e.what());
    return syncHealthDone(done);
  }
  // From here on an exit has to go through _finishSync(), the one place that clears the flag; a
  // return without it would block every later sync. The exits above come before the flag is set
  // and need only `done`.
  _running = true;
  // Asked for now: no entry waits out its back-off.
  run->service->retryNow();
  _container.notifier(syncStatusProvider).set(SyncStatus::syncing);
  std::weak_ptr<bool> alive = _alive;
  const auto fail = [this, alive, done](const std::string& why) {
    const auto token = alive.lock();
    if (!token || !*token) return;
    debugLogLine("SyncHealthNotifier.triggerSync error: " + why);
    _container.notifier(syncStatusProvider).set(SyncStatus::error);
    _finishSync(done);
  };

  try {
    run->database = _container.read(databaseProvider);
    run->userId = _container.read(currentUserIdProvider);
    run->storage = _container.read(cloudStorageProvider);
    // A null storage here is not fatal: it is built from the client when there is one, and without
    // a client the run goes on and leaves out the images.
    if (!run->storage) {
      debugLogLine("[Sync] cloudStorageProvider is null despite cloudEnabled=true, constructing directly");
      if (auto client = _container.read(supabaseClientProvider)) run->storage = std::make_shared<CloudStorageService>(client);
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  const ManualSyncReconcileSteps steps = _container.read(manualSyncReconcileStepsProvider);
  // Stays false when the role cannot be read. It is handed to the reconcile step as its
  // `allowEmpty` argument.
  bool isMentor = false;
  try {
    isMentor = _container.read(isMentorProvider);
  } catch (...) {
  }

  // The steps as a chain of continuations on the UI thread; each checks that the notifier
  // still exists before it goes on.
  auto finishOk = [this, alive, run, done] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    if (!run->pulled) {
      // A run whose pull did not complete is no sync: no stamp, so the next start repairs.
      debugLogLine("SyncHealthNotifier.triggerSync error: the pull did not complete; not marked as synced");
      _container.notifier(syncStatusProvider).set(SyncStatus::error);
      return _finishSync(done);
    }
    try {
      if (const auto& prefs = _container.read(preferencesStoreProvider)) {
        const int64_t nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // The stamp is written before the status turns to done, so a run whose stamp cannot be
        // written ends as an error instead.
        prefs->setString(SyncService::lastSyncedAtKey(run->userId), isoUtcMs(nowMs));
      }
    } catch (const std::exception& e) {
      debugLogLine(std::string("SyncHealthNotifier.triggerSync error: ") + e.what());
      _container.notifier(syncStatusProvider).set(SyncStatus::error);
      return _finishSync(done);
    }
    _container.notifier(syncStatusProvider).set(SyncStatus::done);
    _finishSync(done);
  };

  // The steps are written last first, because each lambda captures the one that follows it by
  // value and so needs it to exist already. They run in the opposite order, beginning with
  // orphanStep.
  auto imageSync = [this, alive, run, finishOk] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    debugLogLine(std::string("[Sync] Image sync: storageHealthy=") + (run->storageHealthy ? "true" : "false") +
                 ", userId=" + run->userId + ", cloud=" + (run->storage ? "true" : "false"));
    if (!run->storageHealthy || !run->storage) return finishOk();
    // Only the screenshots of what the mode pushes leave the machine.
    auto images = std::make_shared<ImageSyncService>(
        run->database, run->storage,
        run->service && run->service->hasNamespaceSet() ? run->service->pushNamespaces()
                                                        : ImageSyncService::allNamespaces());
    // The callback holds `images`, so the service lives until the upload has ended and the pending
    // count is taken. An upload error is only logged: the pull alone decides whether the run
    // counts as a sync.
    images->syncImages(run->userId, [images, run, finishOk](int total, std::exception_ptr error) {
      if (error) debugLogLine("[Sync] Image sync error: " + syncHealthErrorText(error));
      debugLogLine("[Sync] Image sync complete: " + std::to_string(total) + " images synced");
      // The pending report reads the database: on a worker.
      vp::workerPool().start([images, run, finishOk] {
        std::vector<std::string> lines;
        try {
          const int pending = images->getPendingUploadCount(run->userId);
          if (pending > 0) {
            lines.push_back("[Sync] WARNING: " + std::to_string(pending) + " images still pending upload after sync");
            // Limits the report to ten lines for each table. With 12 pending rows, `shown` runs
            // from 0 to 9 for the printed ones, and the 11th finds 10 and stops the loop.
            int shown = 0;
            for (const auto& row : run->database->tradeImagesDao().getNotUploadedImages(run->userId)) {
              if (shown++ >= 10) break;
              lines.push_back("[Sync]   trade_image " + row.id + ": " + syncHealthImageLine(row.localPath, row.storagePath));
            }
            shown = 0;
            for (const auto& row : run->database->setupsDao().getNotUploadedImages(run->userId)) {
              if (shown++ >= 10) break;
              lines.push_back("[Sync]   setup_image " + row.id + ": " + syncHealthImageLine(row.localPath, row.storagePath));
            }
          }
        } catch (const std::exception& e) {
          lines.push_back(std::string("[Sync] pending image report failed: ") + e.what());
        }
        // The lines travel by value from the worker to the UI thread, and finishOk() has to run
        // there because it writes providers.
        syncHealthOnUi([lines, finishOk] {
          for (const auto& line : lines) debugLogLine(line);
          finishOk();
        });
      });
    });
  };

  // Reconcile is the step that can delete local rows, so it needs a complete pull and no mentor
  // block. When it is skipped the run still goes on to the images.
  auto reconcileStep = [this, alive, run, steps, isMentor, imageSync] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    if (!run->pulled) {
      // Without every cloud row seen here, the id lists would delete rows this device never had.
      debugLogLine("[Sync] Reconcile skipped: the pull did not complete");
      return imageSync();
    }
    checkMentorBlock([run, steps, isMentor, imageSync](bool blocked) {
      if (blocked) {
        debugLogLine("[Sync] Reconcile skipped: mentor sessions block cloud deletion");
        return imageSync();
      }
      if (!steps.reconcileCloudToLocal) return imageSync();
      steps.reconcileCloudToLocal(*run->service, isMentor, [imageSync](bool ok) {
        if (!ok) debugLogLine("[Sync] Reconcile did not complete");
        imageSync();
      });
    });
  };

  // The result is noted and the chain goes on either way; reconcileStep and finishOk look at it.
  auto pullStep = [alive, run, reconcileStep] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    run->service->pull([run, reconcileStep](bool ok) {
      run->pulled = ok;
      reconcileStep();
    });
  };

  // The push result is ignored on purpose of the chain: the pull follows a failed push as well.
  auto pushStep = [alive, run, pullStep] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    // The run stamps the last sync itself, and only after a complete pull.
    run->service->push([pullStep](bool) { pullStep(); }, SyncService::LastSyncStamp::byCaller);
  };

  // Comes before the push so that orphans queued here are already in the outbox when it starts. An
  // empty step function is skipped.
  auto orphanStep = [alive, run, steps, pushStep] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    if (!steps.enqueueOrphans) return pushStep();
    steps.enqueueOrphans(*run->service, pushStep);
  };

  if (!run->storage) {
    debugLogLine("[Sync] WARNING: no CloudStorageService available, image sync will be skipped");
    // Set although no check was made; imageSync also tests for the storage itself and so still
    // skips the upload.
    run->storageHealthy = true;
    orphanStep();
    return;
  }
  run->storage->healthCheck([run, orphanStep](bool healthy) {
    run->storageHealthy = healthy;
    if (!healthy) debugLogLine("SyncHealthNotifier: storage-url edge function unreachable, skipping image sync");
    orphanStep();
  });
}

void SyncHealthNotifier::_finishSync(Done done) {
  // Cleared before the refresh, so a new sync can start while the closing counts are read. `done`
  // waits for that refresh, and the caller therefore finds fresh counts.
  _running = false;
  std::weak_ptr<bool> alive = _alive;
  refresh(true, [this, alive, done] {
    // The run pushed one batch; the pusher takes the rest at once.
    const auto token = alive.lock();
    if (token && *token && state().pendingCount > 0) db::SyncQueueDao::onEnqueue().notify();
    syncHealthDone(done);
  });
}

namespace {
constexpr int64_t kRecheckAfterMs = 20'000;
// Nine waits of 20 s make 180 s of waiting, after which a gap that does not close is left alone.
constexpr int kMaxRechecks = 9;

bool cloudHoldsMore(const SyncHealthState& s) {
  // A cloud count not yet known never counts as more. With 120 local trades, 125 in the cloud is
  // more and calls for a pull; 118 is not, as a pull has no surplus to fetch.
  const auto more = [](int64_t local, const std::optional<int64_t>& cloud) { return cloud && *cloud > local; };
  return more(s.localTrades, s.cloudTrades) || more(s.localTemplates, s.cloudTemplates) ||
         more(s.localSetups, s.cloudSetups) || more(s.localImages, s.cloudImages) ||
         more(s.localStats, s.cloudStats) || more(s.localStudies, s.cloudStudies);
}
}  // namespace

void SyncHealthNotifier::_recheckWhileApart() {
  const SyncHealthState& s = state();
  // Nothing to chase when the cloud counts are unknown, the sides agree, entries still wait to be
  // pushed or a mentor block explains the gap. Resetting the counter gives the next gap its full
  // nine rechecks.
  if (!s.cloudTrades || s.countsAgree() || s.pendingCount > 0 || s.mentorSyncBlocked) {
    _rechecks = 0;
    return;
  }
  // A timer id of 0 means none is running, so refreshes that overlap share one recheck.
  if (_recheckTimer || _rechecks >= kMaxRechecks) return;
  try {
    _recheckClock = _container.read(syncHealthClockProvider);
  } catch (const std::exception& e) {
    debugLogLine(std::string("SyncHealthNotifier.refresh error: ") + e.what());
    return;
  }
  if (!_recheckClock) return;
  ++_rechecks;
  std::weak_ptr<bool> alive = _alive;
  _recheckTimer = _recheckClock->startTimer(kRecheckAfterMs, [this, alive] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    // Cleared first, because the refresh started from here ends in _recheckWhileApart(), which
    // would see the old id and start no further timer.
    _recheckTimer = 0;
    // The running sync ends in a forced refresh of its own, which leads back to this check.
    if (_running) return;
    std::shared_ptr<SyncService> service;
    try {
      if (cloudHoldsMore(state())) service = _container.read(syncServiceProvider);
    } catch (const std::exception& e) {
      debugLogLine(std::string("SyncHealthNotifier.refresh error: ") + e.what());
    }
    // The pull's outcome refreshes the counts by itself.
    if (service && service->isEnabled()) return service->pull([service](bool) {});
    // Forced, since 20 s after the last cloud count the five-minute limit would skip the cloud
    // side.
    refresh(true);
  });
}

void SyncHealthNotifier::_pullLanded() {
  // Pulls that land during a refresh are folded together: three of them set the same flag and
  // cause one more refresh, not three.
  if (_pullRefreshRunning) {
    _pullRefreshAgain = true;
    return;
  }
  // Cleared only in the refresh's callback, so refresh() must call back on every path while the
  // notifier lives; a path that did not would keep later pulls from being shown.
  _pullRefreshRunning = true;
  std::weak_ptr<bool> alive = _alive;
  refresh(true, [this, alive] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    _pullRefreshRunning = false;
    // The running flag is already down at this point; were it still up, the call would only mark
    // another round and start nothing. exchange() clears the request before the new refresh
    // begins.
    if (std::exchange(_pullRefreshAgain, false)) _pullLanded();
  });
}

void SyncHealthNotifier::reconcile(Done done) {
  debugLogLine("SyncHealth: auto-reconciling discrepancy…");
  triggerSync(std::move(done));
}

// Starts one more full sync when a finished one left the counts apart. That sync reports done too
// and comes back here, where the counter stops it from repeating itself.
void SyncHealthNotifier::_autoReconcileAfterDone() {
  if (_autoReconcileAttempts >= 1) return;
  const SyncHealthState& s = state();
  if (!s.cloudTrades || s.countsAgree() || s.pendingCount > 0) {
    _autoReconcileAttempts = 0;
    return;
  }
  ++_autoReconcileAttempts;
  debugLogLine("SyncHealth: auto-reconcile attempt " + std::to_string(_autoReconcileAttempts) + "/1");
  reconcile();
}

// ---- the provider ----

const Provider<std::shared_ptr<SyncHealthNotifier>> syncHealthNotifierProvider(
    "syncHealthNotifierProvider", [](Ref& ref) {
      auto notifier = std::make_shared<SyncHealthNotifier>(ref.container());
      // Listeners hold the notifier weakly, so a pending callback does not keep it alive.
      std::weak_ptr<SyncHealthNotifier> weak = notifier;
      // Starts from the present status, so that only a real change acts and the same value set
      // twice does not.
      auto lastStatus = std::make_shared<SyncStatus>(ref.read(syncStatusProvider));
      ref.listen(syncStatusProvider, [weak, lastStatus](const SyncStatus& status) {
        const SyncStatus before = *lastStatus;
        *lastStatus = status;
        if (status == before) return;
        auto n = weak.lock();
        if (!n) return;
        if (status == SyncStatus::done) {
          // The reconcile decision waits for this refresh, as it compares the counts the refresh
          // brings in.
          n->refresh(true, [weak] {
            if (auto again = weak.lock()) again->_autoReconcileAfterDone();
          });
        } else if (status == SyncStatus::error) {
          n->refresh(false);
        }
      });
      ref.listen(authStateProvider, [weak](const AsyncValue<AuthStatus>& auth) {
        // A value still carried while a new one loads, or after an error, counts too.
        if (auth.value != AuthStatus::authenticated) return;
        if (auto n = weak.lock()) n->refresh(false);
      });
      // Only the switch from off to on refreshes; turning sync off or setting the same value again
      // does nothing here.
      auto lastEnabled = std::make_shared<bool>(ref.read(cloudSyncEnabledProvider));
      ref.listen(cloudSyncEnabledProvider, [weak, lastEnabled](const bool& enabled) {
        const bool before = *lastEnabled;
        *lastEnabled = enabled;
        if (before || !enabled) return;
        if (auto n = weak.lock()) n->refresh(true);
      });
      // Every pull, the realtime one and the pusher's included, shows at once: a pull that
      // skipped rows is an error before any manual sync.
      const int pullListener = pullOutcomeSignal().listen([weak] {
        // Moved to the UI thread first, because _pullLanded() uses plain flags and the container.
        syncHealthOnUi([weak] {
          if (auto n = weak.lock()) n->_pullLanded();
        });
      });
      // Entries queued after the last count (a large import's thousands, pushed for seconds)
      // are pending at once: the panel never says "All synced" over a filling outbox. One
      // count for a burst of enqueues.
      auto countQueued = std::make_shared<bool>(false);
      // A burst arms one timer: 1,000 entries queued within 250 ms lead to a single count. The
      // flag is read and written only in tasks sent through syncHealthOnUi() or by the timer, and
      // it drops before the count starts, so entries arriving during the count arm another.
      const int enqueueListener = db::SyncQueueDao::onEnqueue().listen([weak, countQueued] {
        syncHealthOnUi([weak, countQueued] {
          if (*countQueued) return;
          // Without an application the single-shot timer has no loop to fire in, so the count runs
          // straight away.
          if (!QCoreApplication::instance()) {
            if (auto n = weak.lock()) n->refresh(false);
            return;
          }
          *countQueued = true;
          QTimer::singleShot(250, QCoreApplication::instance(), [weak, countQueued] {
            *countQueued = false;
            if (auto n = weak.lock()) n->refresh(false);
          });
        });
      });
      // These two were registered on the signals directly and not through `ref`, so they have to
      // be taken off by hand.
      ref.onDispose([pullListener, enqueueListener] {
        pullOutcomeSignal().unlisten(pullListener);
        db::SyncQueueDao::onEnqueue().unlisten(enqueueListener);
      });
      // Not forced, yet the first refresh measures the folders and may ask the cloud, since
      // neither a size nor a fetch time is remembered.
      notifier->refresh(false);
      return notifier;
    });

}  // namespace vp::state
