/*
 * Signs a user out, or deletes the account, as a chain of callbacks in which each stage starts the
 * next. Sign-out uploads pending images, pushes the outbox in rounds and checks what is left; it
 * then either stops with the user still signed in or ends the session and clears local state.
 * Account deletion waits for the backend's confirmation, then runs cleanup steps whose failures
 * are logged and passed over. Both limit waiting steps through one race helper, whose flag has no
 * lock, so outcomes must arrive on the thread that runs the timers.
 */
#include "services/sign_out_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <exception>
#include <system_error>
#include <type_traits>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "services/account_service.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/session_storage.h"
#include "services/images/image_sync_service.h"
#include "services/platform/timer_clock.h"
#include "services/platform/worker_pool.h"
#include "services/sync_service.h"

namespace vp {

namespace {

// Runs `start` and hands its outcome to `done`, unless `limitMs` passes first: then
// `onTimeout` runs and the late outcome is dropped.
struct SignOutRace {
  // Set by whichever comes first, the outcome or the timer; the other then returns without effect.
  bool settled = false;
  TimerClock::TimerId timer = 0;
};

// The type_identity_t wrappers keep A out of deduction, so callers name the outcome types and can
// pass plain lambdas. Losing the race does not stop the work that `start` began; only its outcome
// is ignored.
template <class... A>
void raceSignOutStep(const std::shared_ptr<TimerClock>& clock, int64_t limitMs,
                     const std::type_identity_t<std::function<void(std::function<void(A...)>)>>& start,
                     std::type_identity_t<std::function<void(A...)>> done,
                     std::function<void()> onTimeout) {
  auto race = std::make_shared<SignOutRace>();
  // The timer is started before `start` is called, because `start` may settle before it returns
  // and the id must be there to cancel.
  race->timer = clock->startTimer(limitMs, [race, onTimeout] {
    if (race->settled) return;
    race->settled = true;
    onTimeout();
  });
  start([race, clock, done](A... values) {
    if (race->settled) return;
    race->settled = true;
    clock->cancelTimer(race->timer);
    done(std::move(values)...);
  });
}

// Gives the text for a log line; a null pointer gives an empty string. The exception behind the
// pointer can only be read by rethrowing it.
std::string signOutErrorText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
  return {};
}

// State of one sign-out, shared by its callbacks so that it outlives the fullSignOut call.
// `unsynced` is only ever set to true, so a failure noted early still counts at the final check.
struct SignOutRun {
  SignOutDeps deps;
  bool force = false;
  std::function<void(bool)> done;
  bool unsynced = false;
  std::shared_ptr<SyncService> drain;
  int64_t drainStartMs = 0;
};

void finishSignOut(std::shared_ptr<SignOutRun> run);

// Decides between stopping and signing out. One pending entry is enough to decide, and a check
// that fails counts as unsynced work. Without `force` that ends in done(false) before the session
// or the preferences are touched; with `force` the sign-out goes on regardless.
void checkLeftUnsynced(std::shared_ptr<SignOutRun> run) {
  try {
    // Only the mode's namespaces: the other entries are meant to stay on this machine.
    if (!run->deps.database->syncQueueDao().getPending(1, run->deps.userId, run->deps.namespaces).empty())
      run->unsynced = true;
  } catch (const std::exception& e) {
    debugLogLine(std::string("fullSignOut: pending check failed: ") + e.what());
    run->unsynced = true;
  }
  if (run->unsynced && !run->force) return run->done(false);
  finishSignOut(run);
}

// Pushes once per round and calls itself until a push reports that it took no batch. The budget is
// looked at only between rounds, so a push under way is not cut short. Running out of budget is
// not itself a failure: what is still pending decides. The log uses whole seconds, so 20400 ms
// shows as 20s.
void drainRound(std::shared_ptr<SignOutRun> run) {
  const int64_t elapsed = run->deps.clock->nowMs() - run->drainStartMs;
  if (elapsed >= kSignOutDrainBudgetMs) {
    debugLogLine("fullSignOut: drain budget exhausted after " + std::to_string(elapsed / 1000) + "s — bailing");
    return checkLeftUnsynced(run);
  }
  run->drain->push([run](bool tookBatch) {
    if (tookBatch) return drainRound(run);
    checkLeftUnsynced(run);
  });
}

// A service that cannot be made leaves `drain` empty and marks the run unsynced; one that is not
// enabled skips the pushing. Both cases still go through the pending check.
void drainOutbox(std::shared_ptr<SignOutRun> run) {
  try {
    run->drain = run->deps.makeDrainService
                     ? run->deps.makeDrainService()
                     : std::make_shared<SyncService>(*run->deps.database, run->deps.client,
                                                     std::optional<SyncService::Namespaces>(run->deps.namespaces),
                                                     run->deps.preferences, run->deps.database);
  } catch (const std::exception& e) {
    debugLogLine(std::string("fullSignOut: push failed: ") + e.what());
    run->unsynced = true;
  }
  if (!run->drain || !run->drain->isEnabled()) return checkLeftUnsynced(run);
  // The budget starts here, so time spent on the image upload is not charged to it.
  run->drainStartMs = run->deps.clock->nowMs();
  drainRound(run);
}

// No cloud, success, failure and timeout all lead to drainOutbox, so an image that did not upload
// does not by itself stop the sign-out.
void uploadImagesThenDrain(std::shared_ptr<SignOutRun> run) {
  auto images = run->deps.imageSync;
  if (!images || !images->hasCloud()) return drainOutbox(run);
  const std::string userId = run->deps.userId;
  std::function<void(std::function<void(int, std::exception_ptr)>)> start =
      [images, userId](std::function<void(int, std::exception_ptr)> settle) {
        images->uploadPendingImages(userId, [settle](int count, std::exception_ptr error) { settle(count, error); });
      };
  raceSignOutStep<int, std::exception_ptr>(
      run->deps.clock, kSignOutImageUploadMs, start,
      [run](int, std::exception_ptr error) {
        if (error) debugLogLine("fullSignOut: image upload failed: " + signOutErrorText(error));
        drainOutbox(run);
      },
      [run] {
        debugLogLine("fullSignOut: image upload failed: timed out after 15s");
        drainOutbox(run);
      });
}

// Runs once the auth calls are over, whatever their outcome, and reports true. `done` comes last,
// so the caller hears of the sign-out after the local state is cleared.
void forgetUserState(std::shared_ptr<SignOutRun> run) {
  auto& prefs = run->deps.preferences;
  if (prefs) {
    for (const auto& key : signOutPreferenceKeys(run->deps.userId)) prefs->remove(key);
    std::vector<std::string> seen;
    // What follows the prefix varies, so these keys are found by searching the store and cannot be
    // listed in signOutPreferenceKeys.
    for (const auto& key : prefs->keys())
      if (key.rfind(kMentorLastSeenPrefix, 0) == 0) seen.push_back(key);
    for (const auto& key : seen) prefs->remove(key);
  }
  if (run->deps.sessionStorage) run->deps.sessionStorage->clear();
  if (run->deps.invalidateProfile) run->deps.invalidateProfile();
  run->done(true);
}

// Tries the global scope first and the local one only if that fails. A second failure is logged
// but does not hold the user back: local state is cleared either way.
void finishSignOut(std::shared_ptr<SignOutRun> run) {
  auto auth = run->deps.auth;
  auth->signOut(
      [run, auth](const std::optional<backend::AuthFailure>& failure) {
        if (!failure) return forgetUserState(run);
        debugLogLine("fullSignOut: global signOut failed (" + failure->message + "), falling back to local");
        auth->signOut(
            [run](const std::optional<backend::AuthFailure>& failure) {
              if (failure) debugLogLine("fullSignOut: local signOut also failed: " + failure->message);
              forgetUserState(run);
            },
            backend::SignOutScope::local);
      },
      backend::SignOutScope::global);
}

}  // namespace

// For user "u1" the first key is "sync_last_pulled_at_u1". The last key carries no user id, so it
// is shared by all users of the store.
std::vector<std::string> signOutPreferenceKeys(const std::string& userId) {
  return {"sync_last_pulled_at_" + userId,  "sync_last_synced_at_" + userId,
          "initial_push_done_" + userId,    "local_data_migrated_" + userId,
          "image_uploaded_at_reconciled_" + userId, "sync_held_back_" + userId, "sync_last_pulled_at"};
}

// Without auth or a backend client it reports true at once and clears nothing, so `done` can run
// before this call returns. `localOnly` or a missing database skips the upload, the drain and the
// unsynced check, so `force` makes no difference there.
void fullSignOut(SignOutDeps deps, bool force, std::function<void(bool signedOut)> done) {
  if (!deps.auth || !deps.hasBackendClient) return done(true);
  if (!deps.clock) deps.clock = std::make_shared<QtTimerClock>();
  auto run = std::make_shared<SignOutRun>();
  run->deps = std::move(deps);
  run->force = force;
  run->done = std::move(done);
  if (run->deps.localOnly || !run->deps.database) return finishSignOut(run);
  uploadImagesThenDrain(run);
}

// ---- account deletion ---------------------------------------------------------------

namespace {

using CleanupSettle = std::function<void(std::optional<std::string> error)>;
// One named cleanup action. `run` reports through its settle function, on the clock's thread; a
// step that never does so is passed over at its limit.
struct AccountCleanupStep {
  const char* name;
  std::function<void(CleanupSettle)> run;
};

// Each step waits for the one before it, or for that one's limit.
void runAccountCleanupSteps(std::shared_ptr<std::vector<AccountCleanupStep>> steps, size_t index,
                            std::shared_ptr<TimerClock> clock, std::function<void()> done) {
  if (index >= steps->size()) return done();
  const AccountCleanupStep& step = (*steps)[index];
  const std::string name = step.name;
  // Both a reported error and a timeout go on through this, so one failing step does not keep the
  // later ones from running.
  auto next = [steps, index, clock, done] { runAccountCleanupSteps(steps, index + 1, clock, done); };
  std::function<void(CleanupSettle)> start = step.run;
  std::function<void(std::optional<std::string>)> settled = [name, next](std::optional<std::string> error) {
    if (error) debugLogLine("deleteAccountAndCleanup[" + name + "] skipped: " + *error);
    next();
  };
  raceSignOutStep<std::optional<std::string>>(clock, kAccountCleanupStepMs, start, settled, [name, next] {
    debugLogLine("deleteAccountAndCleanup[" + name + "] skipped: timed out after 10s");
    next();
  });
}

// Runs `work` on a worker and settles on this thread's event loop.
void onAccountCleanupWorker(std::function<void()> work, CleanupSettle settle) {
  // Without a Qt application there is no event loop to come back to, so the work runs here and
  // settles before returning.
  QObject* app = QCoreApplication::instance();
  if (!app) {
    try {
      work();
      settle(std::nullopt);
    } catch (const std::exception& e) {
      settle(std::string(e.what()));
    }
    return;
  }
  // The outcome returns through the application object's thread, since the race flag must not be
  // touched from the worker. If that object is gone by then, the outcome is dropped.
  QPointer<QObject> target(app);
  vp::workerPool().start([work, settle, target] {
    std::optional<std::string> error;
    try {
      work();
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown error";
    }
    if (target) QMetaObject::invokeMethod(target, [settle, error] { settle(error); }, Qt::QueuedConnection);
  });
}

}  // namespace

// SQLite's "-wal" and "-shm" side files go along with the main file, so a new database does not
// meet the old one's log. Errors are caught and logged here, so the caller goes on to its next
// step.
void _deleteDatabaseFiles(const std::vector<std::filesystem::path>& folders) {
  namespace fs = std::filesystem;
  const std::string base = db::AppDatabase::kFileName;
  try {
    for (const auto& folder : folders) {
      for (const std::string& name : {base, base + "-wal", base + "-shm"}) {
        const fs::path file(folder.string() + "/" + name);
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link whose target is gone still counts as
        // present. A missing file may also set `ec`, which is why that one code is let through
        // below.
        const bool present = fs::symlink_status(file, ec).type() != fs::file_type::not_found;
        if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("cannot stat", file, ec);
        if (!present) continue;
        if (!fs::remove(file, ec) || ec) throw fs::filesystem_error("cannot delete", file, ec);
      }
    }
  } catch (const std::exception& e) {
    debugLogLine(std::string("_deleteDatabaseFiles: ") + e.what());
  }
}

// Empties each folder but keeps the folder itself. A missing folder is skipped, and so is a link
// to a directory, because the link is not followed. The first entry that cannot be removed throws;
// during account deletion the worker turns that into the step's error text.
void _deleteImageFiles(const std::vector<std::filesystem::path>& folders) {
  namespace fs = std::filesystem;
  for (const auto& folder : folders) {
    std::error_code ec;
    if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) continue;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code removeError;
      fs::remove_all(it->path(), removeError);
      if (removeError) throw fs::filesystem_error("cannot delete", it->path(), removeError);
    }
    // A listing error ends the loop just as reaching the end does; this check tells the two apart.
    if (ec) throw fs::filesystem_error("cannot list", folder, ec);
  }
}

// `done` gets an error when there is no account service, the deletion fails or it is not
// confirmed. Once the cleanup steps begin it gets none, whatever they log.
void deleteAccountAndCleanup(AccountDeletionDeps deps, const std::string& confirmEmail,
                             std::function<void(std::optional<std::string> error)> done) {
  if (!deps.account) return done(std::string(kNotConnectedToServer));
  if (!deps.clock) deps.clock = std::make_shared<QtTimerClock>();
  auto shared = std::make_shared<AccountDeletionDeps>(std::move(deps));
  shared->account->deleteAccount(confirmEmail, [shared, done](bool softDeleted, std::optional<AccountError> error) {
    if (error) return done(error->message);
    // Nothing local goes unless the backend says the account is deleted.
    if (!softDeleted) return done(std::string(kDeletionNotConfirmed));
    auto steps = std::make_shared<std::vector<AccountCleanupStep>>();
    // Placed before the file deletion, so that the connection has been told to close by then.
    steps->push_back({"db.close", [shared](CleanupSettle settle) {
                        auto database = shared->database;
                        if (!database) return settle(std::nullopt);
                        database->announceClose();
                        // A statement under way holds the connection; the wait is a worker's.
                        onAccountCleanupWorker([database] { database->close(); }, settle);
                      }});
    steps->push_back({"sqlite.delete", [shared](CleanupSettle settle) {
                        _deleteDatabaseFiles(shared->databaseFolders);
                        settle(std::nullopt);
                      }});
    steps->push_back({"images.delete", [shared](CleanupSettle settle) {
                        if (shared->imageFolders.empty()) return settle(std::nullopt);
                        auto folders = shared->imageFolders;
                        onAccountCleanupWorker([folders] { _deleteImageFiles(folders); }, settle);
                      }});
    steps->push_back({"prefs.clear", [shared](CleanupSettle settle) {
                        if (!shared->preferences) return settle(std::nullopt);
                        // A key that cannot be removed does not end the loop; with 3 failures the
                        // error text ends in "(3 keys)".
                        int failed = 0;
                        for (const auto& key : shared->preferences->keys())
                          if (!shared->preferences->remove(key)) ++failed;
                        if (failed > 0)
                          return settle("the preferences file could not be written (" + std::to_string(failed) +
                                        " keys)");
                        settle(std::nullopt);
                      }});
    steps->push_back({"keychain.clear", [shared](CleanupSettle settle) {
                        if (shared->sessionStorage) shared->sessionStorage->clear();
                        settle(std::nullopt);
                      }});
    // Must stay after "sqlite.delete": a database reopened earlier would have its new files
    // deleted with the old ones.
    steps->push_back({"auth.signOut", [shared](CleanupSettle settle) {
                        // The empty journal is there before the sign-in page shows.
                        if (shared->reopenDatabase) {
                          // A failed reopen is logged under its own name and goes no further, so
                          // the sign-out below still runs.
                          try {
                            shared->reopenDatabase();
                          } catch (const std::exception& e) {
                            debugLogLine(std::string("deleteAccountAndCleanup[db.reopen] skipped: ") + e.what());
                          }
                        }
                        if (!shared->auth) return settle(std::nullopt);
                        shared->auth->signOut(
                            [settle](const std::optional<backend::AuthFailure>& failure) {
                              if (failure) return settle(failure->message);
                              settle(std::nullopt);
                            },
                            backend::SignOutScope::local);
                      }});
    runAccountCleanupSteps(steps, 0, shared->clock, [done] { done(std::nullopt); });
  });
}

}  // namespace vp
