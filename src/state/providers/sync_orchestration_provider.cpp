#include "state/providers/sync_orchestration_provider.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <functional>
#include <set>
#include <string>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "domain/utils/log.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/realtime_client.h"
#include "services/images/image_sync_service.h"
#include "services/platform/timer_clock.h"
#include "data/logging/sync_logger.h"
#include "services/sync_debouncer.h"
#include "services/sync_devices.h"
#include "services/sync_pull_merge.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::state {

namespace {

// Whether a provider's value still stands: cleared when it is disposed, so work that ends
// later leaves the container alone.
using OrchestrationAlive = std::shared_ptr<bool>;

bool orchestrationStillAlive(const std::weak_ptr<bool>& alive) {
  const auto token = alive.lock();
  return token && *token;
}

// The forced refresh after a push loop or a pull; fire and forget, errors ignored.
void orchestrationRefreshHealth(ProviderContainer& container) {
  try {
    if (const auto& health = container.read(syncHealthNotifierProvider)) health->refresh(true);
  } catch (...) {
  }
}

std::string orchestrationErrorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

// ---- the push loop ----

struct PushLoop : std::enable_shared_from_this<PushLoop> {
  std::shared_ptr<SyncService> service;
  ProviderContainer* container = nullptr;
  std::weak_ptr<bool> alive;
  std::function<void()> finished;

  void end() {
    if (auto f = std::exchange(finished, nullptr)) f();
  }

  void fail(const std::string& error) {
    debugLogLine("[Push] Error: " + error);
    end();
  }

  // a. batches while they are taken
  void pushRound() {
    auto self = shared_from_this();
    try {
      service->push([self](bool taken) {
        if (taken) return self->pushRound();
        self->uploadImages();
      });
    } catch (const std::exception& e) {
      fail(e.what());
    } catch (...) {
      fail("unknown error");
    }
  }

  // b. pending images; c. each upload queues its row, so any upload means another round
  void uploadImages() {
    if (!orchestrationStillAlive(alive)) return end();
    std::shared_ptr<ImageSyncService> images;
    std::string userId;
    try {
      images = container->read(imageSyncServiceProvider);
      userId = container->read(currentUserIdProvider);
    } catch (const std::exception& e) {
      debugLogLine(std::string("[Push] Image upload error: ") + e.what());
      images.reset();
    }
    if (!images || !images->hasCloud()) return afterImages(0);
    auto self = shared_from_this();
    try {
      images->uploadPendingImages(userId, [self, images](int count, std::exception_ptr error) {
        if (error) {
          debugLogLine("[Push] Image upload error: " + orchestrationErrorText(error));
          count = 0;
        }
        self->afterImages(count);
      });
    } catch (const std::exception& e) {
      debugLogLine(std::string("[Push] Image upload error: ") + e.what());
      afterImages(0);
    }
  }

  void afterImages(int uploaded) {
    if (uploaded > 0) return pushRound();
    if (orchestrationStillAlive(alive)) orchestrationRefreshHealth(*container);
    end();
  }
};

bool orchestrationOnAppThread() {
  auto* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

}  // namespace

const Provider<std::shared_ptr<TimerClock>> syncTimerClockProvider(
    "syncTimerClockProvider", [](Ref&) -> std::shared_ptr<TimerClock> { return std::make_shared<QtTimerClock>(); });

const Provider<std::shared_ptr<SyncDebouncer>> pushOnEnqueueProvider(
    "pushOnEnqueueProvider", [](Ref& ref) -> std::shared_ptr<SyncDebouncer> {
      const bool enabled = ref.watch(cloudSyncEnabledProvider);
      const auto& service = ref.watch(syncServiceProvider);
      if (!enabled || !service || !service->isEnabled()) return nullptr;
      ProviderContainer* container = &ref.container();
      auto alive = std::make_shared<bool>(true);
      std::weak_ptr<bool> weakAlive = alive;
      std::shared_ptr<SyncService> held = service;
      auto self = std::make_shared<std::weak_ptr<SyncDebouncer>>();
      auto debouncer = std::make_shared<SyncDebouncer>(
          ref.read(syncTimerClockProvider), kPushDebounceMs,
          [held, container, weakAlive, self](std::function<void()> finished) {
            auto loop = std::make_shared<PushLoop>();
            loop->service = held;
            loop->container = container;
            loop->alive = weakAlive;
            // What is left waits for the server or for its own next try: the loop comes back
            // when that wait is over, not with the next edit.
            loop->finished = [finished = std::move(finished), self, weakAlive, held] {
              finished();
              if (!orchestrationStillAlive(weakAlive)) return;
              auto d = self->lock();
              if (!d || d->timerPending()) return;
              if (auto due = held->nextRetryInMs()) d->triggerAfter(*due + kPushDebounceMs);
            };
            loop->pushRound();
          });
      *self = debouncer;
      std::weak_ptr<SyncDebouncer> weak = debouncer;
      // Entries left by an earlier run (a crash mid-push, a server that was away) go now.
      try {
        const auto user = held->sessionUserId();
        const auto database = user ? ref.read(databaseProvider) : nullptr;
        if (database && database->syncQueueDao().getPendingCount(*user) > 0) debouncer->trigger();
      } catch (const std::exception& e) {
        debugLogLine(std::string("[Push] Error: ") + e.what());
      }
      // The signal comes on the enqueuing thread, often a worker: the timer lives on the UI thread.
      const int listener = db::SyncQueueDao::onEnqueue().listen([weak] {
        if (orchestrationOnAppThread()) {
          if (auto d = weak.lock()) d->trigger();
          return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [weak] {
              if (auto d = weak.lock()) d->trigger();
            },
            Qt::QueuedConnection);
      });
      // The screenshots that pulled rows name come down after every pull, whoever pulled.
      const int pulled = pullOutcomeSignal().listen([container, weakAlive] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [container, weakAlive] {
              if (orchestrationStillAlive(weakAlive)) fetchPulledImages(*container, weakAlive);
            },
            Qt::QueuedConnection);
      });
      ref.onDispose([listener, pulled, debouncer, alive] {
        db::SyncQueueDao::onEnqueue().unlisten(listener);
        pullOutcomeSignal().unlisten(pulled);
        debouncer->cancel();
        *alive = false;
      });
      return debouncer;
    });

const Provider<std::shared_ptr<SyncDebouncer>> realtimePullProvider(
    "realtimePullProvider", [](Ref& ref) -> std::shared_ptr<SyncDebouncer> {
      const bool enabled = ref.watch(cloudSyncEnabledProvider);
      const auto& client = ref.watch(supabaseClientProvider);
      const auto& service = ref.watch(syncServiceProvider);
      if (!enabled || !client || !service || !service->isEnabled()) return nullptr;
      const std::optional<std::string> userId = client->currentUserId();
      if (!userId) return nullptr;
      const auto& realtime = ref.watch(realtimeClientProvider);
      if (!realtime) return nullptr;
      ProviderContainer* container = &ref.container();
      auto alive = std::make_shared<bool>(true);
      std::weak_ptr<bool> weakAlive = alive;
      std::shared_ptr<SyncService> held = service;
      // A start-up or manual sync that met no server leaves the status at error and its
      // repairs undone, and only a network that comes back runs it again: a server that comes
      // back does not. So the first complete pull after it runs the full sync, once until a
      // pull fails again.
      auto recoveryDue = std::make_shared<bool>(true);
      auto debouncer = std::make_shared<SyncDebouncer>(
          ref.read(syncTimerClockProvider), kPullDebounceMs,
          [held, container, weakAlive, recoveryDue](std::function<void()> finished) {
            held->pull([container, weakAlive, finished, recoveryDue](bool ok) {
              if (!ok) {
                debugLogLine("[RealtimePull] Error: the pull did not complete");
                *recoveryDue = true;
              } else if (orchestrationStillAlive(weakAlive)) {
                container->invalidate(currentSheetProvider);
                const bool recover = *recoveryDue && container->read(syncStatusProvider) == SyncStatus::error;
                if (recover) {
                  *recoveryDue = false;
                  debugLogLine("[RealtimePull] The server answers again after a failed sync, running full sync");
                  try {
                    if (const auto& health = container->read(syncHealthNotifierProvider)) health->triggerSync();
                  } catch (const std::exception& e) {
                    debugLogLine(std::string("[RealtimePull] Error: ") + e.what());
                  }
                } else {
                  orchestrationRefreshHealth(*container);
                }
              }
              finished();
            });
          });
      std::weak_ptr<SyncDebouncer> weak = debouncer;
      auto channel = realtime->channel("sync_" + *userId);
      const std::string owned = "user_id=eq." + *userId;
      // Screenshot rows too: a picture attached elsewhere changes no other row, and the pull
      // it starts is what fetches its file.
      for (const char* table :
           {"trades", "sheets", "table_templates", "setups", "research_studies", "trade_images", "setup_images"}) {
        channel->onPostgresChanges({"*", "public", table, owned}, [weak](const backend::RealtimeChange&) {
          if (auto d = weak.lock()) d->trigger();
        });
      }
      // The user's relationships on either side; nobody else's.
      for (const char* side : {"mentor_id", "student_id"}) {
        channel->onPostgresChanges({"*", "public", "mentor_relationships", std::string(side) + "=eq." + *userId},
                                   [weak](const backend::RealtimeChange&) {
                                     if (auto d = weak.lock()) d->trigger();
                                   });
      }
      // A profile renamed on another device: read it again (it is not part of the pull).
      channel->onPostgresChanges({"*", "public", "profiles", "id=eq." + *userId},
                                 [container, weakAlive](const backend::RealtimeChange&) {
                                   if (orchestrationStillAlive(weakAlive)) container->invalidate(profileProvider);
                                 });
      channel->subscribe([weak, container, weakAlive](backend::ChannelStatus status, const std::string&) {
        // Nothing was announced while the channel was down: pull as after a change. A first
        // join after a start-up sync that failed is the same: that sync never pulled.
        const bool missed =
            status == backend::ChannelStatus::resubscribed ||
            (status == backend::ChannelStatus::subscribed && orchestrationStillAlive(weakAlive) &&
             container->read(syncStatusProvider) == SyncStatus::error);
        if (!missed) return;
        if (auto d = weak.lock()) d->trigger();
      });
      std::weak_ptr<backend::RealtimeClient> weakRealtime = realtime;
      ref.onDispose([debouncer, alive, channel, weakRealtime] {
        debouncer->cancel();
        *alive = false;
        if (auto rt = weakRealtime.lock()) rt->removeChannel(channel);
      });
      return debouncer;
    });

// Named, not anonymous: the provider's dispose callback captures it.
namespace sync_device_report {

// The daily report's timer, re-armed after each report; cancelled when the provider goes.
struct DeviceReporter : std::enable_shared_from_this<DeviceReporter> {
  std::shared_ptr<TimerClock> clock;
  std::weak_ptr<backend::CloudClient> client;
  std::shared_ptr<PreferencesStore> prefs;
  std::set<std::string> namespaces;
  TimerClock::TimerId timer = 0;

  void arm() {
    std::weak_ptr<DeviceReporter> weak = weak_from_this();
    timer = clock->startTimer(kDeviceReportEveryMs, [weak] {
      if (auto self = weak.lock()) self->report();
    });
  }
  void report() {
    timer = 0;
    if (auto c = client.lock(); c && c->currentUserId()) {
      try {
        reportSyncDevice(*c, syncDeviceId(*prefs), namespaces);
      } catch (const std::exception& e) {
        SyncLogger::log(std::string("Device report failed: ") + e.what());
      }
    }
    arm();
  }
  void cancel() {
    if (timer) clock->cancelTimer(std::exchange(timer, 0));
  }
};

}  // namespace sync_device_report
using sync_device_report::DeviceReporter;

const Provider<bool> syncDeviceReportProvider("syncDeviceReportProvider", [](Ref& ref) {
  const bool enabled = ref.watch(cloudSyncEnabledProvider);
  const auto& service = ref.watch(syncServiceProvider);
  const auto& client = ref.watch(supabaseClientProvider);
  if (!enabled || !service || !service->isEnabled() || !client) return false;
  std::shared_ptr<PreferencesStore> prefs = ref.read(preferencesStoreProvider);
  if (!prefs) return false;
  auto reporter = std::make_shared<DeviceReporter>();
  reporter->clock = ref.read(syncTimerClockProvider);
  reporter->client = client;
  reporter->prefs = std::move(prefs);
  reporter->namespaces = service->pushNamespaces();
  if (!service->hasNamespaceSet()) reporter->namespaces = {"general", "broker", "mentor"};
  reporter->arm();
  ref.onDispose([reporter] { reporter->cancel(); });
  return true;
});

const Provider<bool> autoSyncProvider("autoSyncProvider", [](Ref& ref) {
  const bool enabled = ref.watch(cloudSyncEnabledProvider);
  const auto& service = ref.watch(syncServiceProvider);
  if (!enabled || !service || !service->isEnabled()) return false;
  ref.watch(syncDeviceReportProvider);
  ProviderContainer* container = &ref.container();
  // What the stream held when listening began; none counts as online, so the first value
  // after start never triggers.
  auto previous = std::make_shared<std::optional<bool>>(ref.read(connectivityStreamProvider).value);
  ref.listen(connectivityStreamProvider, [container, previous](const AsyncValue<bool>& next) {
    const bool online = next.value.value_or(false);
    const bool wasOnline = previous->value_or(true);
    *previous = next.value;
    if (!online || wasOnline) return;
    debugLogLine("[AutoSync] Network restored, running full sync");
    try {
      if (const auto& health = container->read(syncHealthNotifierProvider)) health->triggerSync();
    } catch (const std::exception& e) {
      debugLogLine(std::string("[AutoSync] Error: ") + e.what());
    }
  });
  return true;
});

}  // namespace vp::state
