/*
 * Turns the database's setup and trade streams into providers, computes statistics from them and
 * passes writes on to the setup service. For the statistics, each emission of an identifier's rows
 * is wrapped in a snapshot that the summary and the condition analytics share. Each of these is
 * computed by a work family, inline for few rows or on the worker pool for many, and a public
 * family shows the result. A worker touches only the snapshot and its captured inputs; results
 * return to the thread that started the job. The operations at the end write through the service
 * first, and some then invalidate the one-shot setup read, which does not follow the database.
 */
#include "state/providers/setups_provider.h"

#include <algorithm>
#include <mutex>

#include <QCoreApplication>

#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "data/mappers/trade_stats_mapper.h"
#include "domain/models/setup_layout.h"
#include "domain/statistics/statistics_engine.h"
#include "services/platform/worker_pool.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::state {

namespace {

std::vector<TradeStats> setupTradesOf(const SetupTradeStatsList& rows) {
  std::vector<TradeStats> trades;
  trades.reserve(rows.size());
  for (const auto& row : rows) trades.push_back(db::TradeStatsMapper::toDomain(row));
  return trades;
}

// The stored conditions of the first of the user's setups with that identifier.
std::optional<std::string> setupConditionsTextFor(const SetupList& setups, const std::string& identifier) {
  auto it = std::find_if(setups.begin(), setups.end(), [&](const db::Setup& s) { return s.identifier == identifier; });
  if (it == setups.end()) return std::nullopt;
  return it->conditionsJson;
}


// The conditions text of an identifier, woken only when that text changes, so that a write
// to another setup does not recompute the analytics.
const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> setupConditionsTextProvider(
    "setupConditionsTextProvider", [](Ref& ref, const std::string& identifier) {
      // The first value is read, not watched: a watch would remake this notifier on each emission
      // of the setups, while the listener below updates the same one in place.
      auto n = std::make_shared<ValueNotifier<std::optional<std::string>>>(
          setupConditionsTextFor(StreamNotifier<SetupList>::liveValue(ref.read(userSetupsProvider)), identifier));
      // Held weakly, so that the listener does not keep a replaced notifier alive.
      std::weak_ptr<ValueNotifier<std::optional<std::string>>> weak = n;
      ref.listen(userSetupsProvider, [weak, identifier](const AsyncValue<SetupList>& setups) {
        if (auto self = weak.lock())
          self->set(setupConditionsTextFor(StreamNotifier<SetupList>::liveValue(setups), identifier));
      });
      return n;
    });

}  // namespace

// The returned pointer points at the DAO inside the database but shares the database's reference
// count, so releasing it never deletes the DAO by itself.
const Provider<std::shared_ptr<db::SetupsDao>> setupsDaoProvider("setupsDaoProvider", [](Ref& ref) {
  auto db = ref.watch(databaseProvider);
  return std::shared_ptr<db::SetupsDao>(db, &db->setupsDao());
});

// Both the database and the user id are watched, so a change of either starts a new stream; the
// query captures the values it was started with.
const NotifierProvider<StreamNotifier<SetupList>> userSetupsProvider("userSetupsProvider", [](Ref& ref) {
  auto db = ref.watch(databaseProvider);
  const std::string userId = ref.watch(currentUserIdProvider);
  return StreamNotifier<SetupList>::start([db, userId](auto onRows, auto onError) {
    return db->setupsDao().watchSetupsForUser(userId, onRows, onError);
  });
});

const Family<AsyncValue<std::optional<db::Setup>>, std::string> setupProvider(
    "setupProvider", [](Ref& ref, const std::string& setupId) {
      auto dao = ref.watch(setupsDaoProvider);
      // A std::exception from the read becomes a failure value, so readers can show it instead of
      // having to catch it.
      try {
        return AsyncValue<std::optional<db::Setup>>::data(dao->getSetup(setupId));
      } catch (const std::exception& e) {
        return AsyncValue<std::optional<db::Setup>>::failure(e.what());
      }
    });

const NotifierFamily<StreamNotifier<SetupImageList>, std::string> setupImagesProvider(
    "setupImagesProvider", [](Ref& ref, const std::string& setupId) {
      auto dao = ref.watch(setupsDaoProvider);
      return StreamNotifier<SetupImageList>::start(
          [dao, setupId](auto onRows, auto onError) { return dao->watchImagesForSetup(setupId, onRows, onError); });
    });

// The built-in keys are entered first, so each has an entry even without images. An image with
// another category adds an entry at the end, and later images of that category join it. Within an
// entry the images keep the order of the stream.
const Family<SetupImagesByCategory, std::string> setupImagesByCategoryProvider(
    "setupImagesByCategoryProvider", [](Ref& ref, const std::string& setupId) {
      SetupImagesByCategory byCategory;
      for (auto key : kSetupCategoryKeys) byCategory.emplace_back(std::string(key), SetupImageList{});
      for (const auto& image : StreamNotifier<SetupImageList>::liveValue(ref.watch(setupImagesProvider(setupId)))) {
        auto it = std::find_if(byCategory.begin(), byCategory.end(),
                               [&](const auto& entry) { return entry.first == image.category; });
        if (it == byCategory.end()) {
          byCategory.emplace_back(image.category, SetupImageList{});
          // Adding an entry may move the vector's storage and invalidate `it`, so it is taken
          // again.
          it = std::prev(byCategory.end());
        }
        it->second.push_back(image);
      }
      return byCategory;
    });

const NotifierFamily<StreamNotifier<SetupTradeStatsRows>, std::string> setupTradeStatsProvider(
    "setupTradeStatsProvider", [](Ref& ref, const std::string& identifier) {
      auto db = ref.watch(databaseProvider);
      const std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<SetupTradeStatsRows>::start([db, userId, identifier](auto onRows, auto onError) {
        // The DAO hands out a plain list; it is copied here once per emission, and from then on
        // only the pointer to it is passed around.
        return db->statsDao().watchStatsForSetup(
            userId, identifier,
            [onRows](const SetupTradeStatsList& rows) { onRows(std::make_shared<const SetupTradeStatsList>(rows)); },
            onError);
      });
    });

// Covers both a missing value and a null pointer inside a value. The reference points into
// `value`'s list or at the static empty one, so the caller must keep the list alive while using
// it.
const SetupTradeStatsList& setupTradeStatsRowsOf(const AsyncValue<SetupTradeStatsRows>& value) {
  static const SetupTradeStatsList kNone;
  return value.value && *value.value ? **value.value : kNone;
}

const Provider<size_t> setupStatisticsInlineRowsProvider("setupStatisticsInlineRowsProvider",
                                                          [](Ref&) { return kSetupStatisticsInlineRows; });

namespace {

// One emission of an identifier's rows, shared with the stream. The trades, and each trade's
// conditions, are mapped at most once per emission, by whichever computation needs them
// first; the index is kept while only the setup's conditions change.
class SetupTradesSnapshot {
 public:
  // `shared` may be null, as it is before the first emission; rows() then gives an empty list.
  SetupTradesSnapshot(SetupTradeStatsRows shared, std::optional<std::string> error)
      : _shared(std::move(shared)), error(std::move(error)) {}
  const SetupTradeStatsList& rows() const {
    static const SetupTradeStatsList kNone;
    return _shared ? *_shared : kNone;
  }
  // The summary and the analytics may ask for the trades from two workers at the same time.
  // call_once lets one of them map while the other waits, and if the mapping throws, the next
  // caller tries again. The returned reference lives as long as the snapshot.
  const std::vector<TradeStats>& trades() {
    std::call_once(_tradesOnce, [this] { _trades = setupTradesOf(rows()); });
    return _trades;
  }
  // Calls trades() while its own flag is held, which is why the two results need separate flags:
  // entering one call_once from within itself on the same flag would deadlock.
  const TradeConditionIndex& conditionIndex() {
    std::call_once(_indexOnce, [this] { _index = indexTradeConditions(trades()); });
    return _index;
  }

 private:
  // Constant after construction, so workers can read the rows without a lock.
  const SetupTradeStatsRows _shared;

 public:
  const std::optional<std::string> error;  // the rows' stream error, carried along

 private:
  std::once_flag _tradesOnce, _indexOnce;
  std::vector<TradeStats> _trades;
  TradeConditionIndex _index;
};
using SetupTradesSnapshotPtr = std::shared_ptr<SetupTradesSnapshot>;

// Both work families watch this one snapshot per identifier, which is what lets them share the
// mapped trades. Each change of the rows' value makes a new snapshot, while a job still running
// keeps the old one.
const Family<SetupTradesSnapshotPtr, std::string> setupTradesSnapshotProvider(
    "setupTradesSnapshotProvider", [](Ref& ref, const std::string& identifier) {
      const auto& rows = ref.watch(setupTradeStatsProvider(identifier));
      return std::make_shared<SetupTradesSnapshot>(rows.value ? *rows.value : nullptr,
                                                   rows.hasError() ? std::optional<std::string>(rows.error)
                                                                   : std::nullopt);
    });

// A statistic of one emission: computed at once when it is small, else on a worker while
// the value before it (or that of no trades) shows as loading. A result that lands after
// the notifier has been replaced is dropped; a job whose notifier is gone before it starts
// does not run.
template <class T>
class SetupStatisticsNotifier : public AsyncNotifier<T> {
 public:
  // Lets setupStatisticsStart, a free function, set the state. `this->` is required because the
  // base class depends on T.
  void land(AsyncValue<T> value) { this->setState(std::move(value)); }
};

// May run on a worker, so a failure of `compute` is turned into a value here instead of escaping
// into the pool. A stream error still delivers the computed statistics next to it, so old rows
// stay visible; when the computation itself fails, an empty T stands in.
template <class T, class F>
AsyncValue<T> setupStatisticsOutcome(const SetupTradesSnapshot& snapshot, const F& compute) {
  try {
    T value = compute();
    if (snapshot.error) return AsyncValue<T>::failure(*snapshot.error, std::move(value));
    return AsyncValue<T>::data(std::move(value));
  } catch (const std::exception& e) {
    return AsyncValue<T>::failure(e.what(), T{});
  } catch (...) {
    return AsyncValue<T>::failure("unknown error", T{});
  }
}

// `small` is decided by the caller. The inline path returns a notifier that already holds its
// result; the worker path returns it in a loading state and fills it later through land().
template <class T, class F>
std::shared_ptr<SetupStatisticsNotifier<T>> setupStatisticsStart(Ref& ref, const std::string& identifier,
                                                                 SetupTradesSnapshotPtr snapshot, bool small,
                                                                 F compute) {
  auto n = keepPreviousWhileLoading(ref, std::make_shared<SetupStatisticsNotifier<T>>(), identifier);
  // Without an event loop there is no thread to hand the result back to.
  if (small || QCoreApplication::instance() == nullptr) {
    n->land(setupStatisticsOutcome<T>(*snapshot, compute));
    return n;
  }
  // Needed only when no earlier value was carried over, so that readers find a value from the
  // start.
  if (!n->state().value) n->setReloading(T{});
  std::weak_ptr<SetupStatisticsNotifier<T>> weak = n;
  // Taken here, on the container's thread; inside the job it would identify the worker instead,
  // and the result would be delivered to the wrong thread.
  const void* owner = detail::currentThreadToken();
  // `compute` holds only a raw pointer into the snapshot, so the job must own `snapshot` as well.
  // Without that capture a new emission could free the rows in the middle of a computation.
  workerPool().start([weak, owner, snapshot = std::move(snapshot), compute = std::move(compute)] {
    if (weak.expired()) return;
    // Kept behind a shared pointer so that the callback stays cheap to copy and the value can be
    // moved out of it, although the lambda's captures are const.
    auto outcome = std::make_shared<AsyncValue<T>>(setupStatisticsOutcome<T>(*snapshot, compute));
    detail::runOnThreadOf(owner, [weak, outcome] {
      // Locked again on the owner's thread, since the notifier may have gone while the worker was
      // computing.
      if (auto self = weak.lock()) self->land(std::move(*outcome));
    });
  });
  return n;
}

const NotifierFamily<SetupStatisticsNotifier<SummaryMetrics>, std::string> setupSummaryWorkProvider(
    "setupSummaryWorkProvider", [](Ref& ref, const std::string& identifier) {
      auto snapshot = ref.watch(setupTradesSnapshotProvider(identifier));
      // The limit is inclusive: at the default of 2000, exactly 2000 rows are computed inline and
      // 2001 go to a worker. Counting the rows does not map them to trades.
      const bool small = snapshot->rows().size() <= ref.watch(setupStatisticsInlineRowsProvider);
      // The raw pointer is valid because setupStatisticsStart holds the snapshot for as long as
      // `compute` can run, in its parameter when inline and in the job on a worker.
      auto compute = [raw = snapshot.get()] { return StatisticsEngine::computeSummary(raw->trades()); };
      return setupStatisticsStart<SummaryMetrics>(ref, identifier, snapshot, small, std::move(compute));
    });

const NotifierFamily<SetupStatisticsNotifier<std::vector<ConditionStat>>, std::string> setupAnalyticsWorkProvider(
    "setupAnalyticsWorkProvider", [](Ref& ref, const std::string& identifier) {
      // Watches the text of this identifier's conditions rather than the list of setups. When only
      // that text changes, the snapshot stays the same and its trades and index are reused.
      auto conditions = SetupConditions::fromJsonString(ref.watch(setupConditionsTextProvider(identifier)));
      auto snapshot = ref.watch(setupTradesSnapshotProvider(identifier));
      // Without conditions the result is empty whatever the number of rows, so even a huge list
      // needs no worker. This must be read before `conditions` is moved into `compute` below.
      const bool small = conditions.isEmpty() || snapshot->rows().size() <= ref.watch(setupStatisticsInlineRowsProvider);
      auto compute = [raw = snapshot.get(), conditions = std::move(conditions)] {
        // Returns before trades() is called, so nothing is mapped for a setup without conditions
        // or rows.
        if (conditions.isEmpty() || raw->rows().empty()) return std::vector<ConditionStat>{};
        return computeConditionAnalytics(conditions, raw->trades(), raw->conditionIndex());
      };
      return setupStatisticsStart<std::vector<ConditionStat>>(ref, identifier, snapshot, small, std::move(compute));
    });
}  // namespace

// Passes on the state of the work family, so readers depend on a plain value and not on the
// notifier type, which is private to this code.
const Family<AsyncValue<SummaryMetrics>, std::string> setupSummaryProvider(
    "setupSummaryProvider",
    [](Ref& ref, const std::string& identifier) { return ref.watch(setupSummaryWorkProvider(identifier)); });

const Family<AsyncValue<std::vector<ConditionStat>>, std::string> setupConditionAnalyticsProvider(
    "setupConditionAnalyticsProvider",
    [](Ref& ref, const std::string& identifier) { return ref.watch(setupAnalyticsWorkProvider(identifier)); });

const Provider<std::shared_ptr<SetupService>> setupServiceProvider("setupServiceProvider", [](Ref& ref) {
  return std::make_shared<SetupService>(ref.watch(databaseProvider), setupOutboxOver(ref.watch(syncServiceProvider)),
                                        setupCloudFilesOver(ref.watch(cloudStorageProvider)));
});

// ---- operations ----

namespace {
// Held for the length of one operation, as the service may be made again meanwhile.
std::shared_ptr<SetupService> setupServiceFor(ProviderContainer& container) {
  return container.read(setupServiceProvider);
}
}  // namespace

std::string createSetup(ProviderContainer& container, const std::string& identifier, const std::string& name,
                        const std::optional<std::string>& description) {
  const std::string userId = container.read(currentUserIdProvider);
  return setupServiceFor(container)->createSetup(userId, identifier, name, description);
}

void updateSetup(ProviderContainer& container, const std::string& setupId, const db::SetupChanges& changes) {
  setupServiceFor(container)->updateSetup(setupId, changes);
}

// The invalidations come after the write, so a throw from the service skips them and the reads
// that follow see the saved row.
void saveSetupEdits(ProviderContainer& container, const std::string& setupId, const db::SetupChanges& changes,
                    const db::SetupCustomFields& layout) {
  setupServiceFor(container)->saveSetupEdits(setupId, changes, layout);
  container.invalidate(setupProvider(setupId));
  container.invalidate(userSetupsProvider);
}

void updateSetupField(ProviderContainer& container, const std::string& setupId, const std::string& sectionKey,
                      const std::string& text) {
  setupServiceFor(container)->updateSetupField(setupId, sectionKey, text);
  container.invalidate(setupProvider(setupId));
}

// The setup is read again only when the service returns true.
void updateCustomSection(ProviderContainer& container, const std::string& setupId, const std::string& sectionId,
                         const db::Value<std::optional<std::string>>& body) {
  if (setupServiceFor(container)->updateCustomSection(setupId, sectionId, body))
    container.invalidate(setupProvider(setupId));
}

void updateSetupConditions(ProviderContainer& container, const std::string& setupId,
                           const SetupConditions& conditions) {
  setupServiceFor(container)->updateSetupConditions(setupId, conditions);
  container.invalidate(setupProvider(setupId));
}

void deleteSetup(ProviderContainer& container, const std::string& setupId) {
  setupServiceFor(container)->deleteSetup(setupId);
}

// The callback holds `service`, because the upload can outlast this call and the provider may have
// made another service by then. An empty `done` is allowed.
void addSetupImage(ProviderContainer& container, const std::string& setupId, const std::string& sourcePath,
                   const std::string& category, std::function<void(std::exception_ptr)> done) {
  auto service = setupServiceFor(container);
  service->addSetupImage(container.read(currentUserIdProvider), setupId, sourcePath, category,
                         [service, done = std::move(done)](std::exception_ptr error) {
                           if (done) done(error);
                         });
}

void deleteSetupImage(ProviderContainer& container, const std::string& imageId) {
  setupServiceFor(container)->deleteSetupImage(imageId);
}

void updateImageCaption(ProviderContainer& container, const std::string& imageId,
                        const std::optional<std::string>& caption) {
  setupServiceFor(container)->updateImageCaption(imageId, caption);
}

void _enqueueSetupSync(ProviderContainer& container, const std::string& setupId) {
  setupServiceFor(container)->_enqueueSetupSync(setupId);
  container.invalidate(setupProvider(setupId));
}

}  // namespace vp::state
