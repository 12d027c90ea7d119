#include "state/providers/setups_provider.h"

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "data/mappers/trade_stats_mapper.h"
#include "domain/models/setup_layout.h"
#include "domain/statistics/statistics_engine.h"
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
      auto n = std::make_shared<ValueNotifier<std::optional<std::string>>>(
          setupConditionsTextFor(StreamNotifier<SetupList>::liveValue(ref.read(userSetupsProvider)), identifier));
      std::weak_ptr<ValueNotifier<std::optional<std::string>>> weak = n;
      ref.listen(userSetupsProvider, [weak, identifier](const AsyncValue<SetupList>& setups) {
        if (auto self = weak.lock())
          self->set(setupConditionsTextFor(StreamNotifier<SetupList>::liveValue(setups), identifier));
      });
      return n;
    });

}  // namespace

const Provider<std::shared_ptr<db::SetupsDao>> setupsDaoProvider("setupsDaoProvider", [](Ref& ref) {
  auto db = ref.watch(databaseProvider);
  return std::shared_ptr<db::SetupsDao>(db, &db->setupsDao());
});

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

const Family<SetupImagesByCategory, std::string> setupImagesByCategoryProvider(
    "setupImagesByCategoryProvider", [](Ref& ref, const std::string& setupId) {
      SetupImagesByCategory byCategory;
      for (auto key : kSetupCategoryKeys) byCategory.emplace_back(std::string(key), SetupImageList{});
      for (const auto& image : StreamNotifier<SetupImageList>::liveValue(ref.watch(setupImagesProvider(setupId)))) {
        auto it = std::find_if(byCategory.begin(), byCategory.end(),
                               [&](const auto& entry) { return entry.first == image.category; });
        if (it == byCategory.end()) {
          byCategory.emplace_back(image.category, SetupImageList{});
          it = std::prev(byCategory.end());
        }
        it->second.push_back(image);
      }
      return byCategory;
    });

const NotifierFamily<StreamNotifier<SetupTradeStatsList>, std::string> setupTradeStatsProvider(
    "setupTradeStatsProvider", [](Ref& ref, const std::string& identifier) {
      auto db = ref.watch(databaseProvider);
      const std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<SetupTradeStatsList>::start([db, userId, identifier](auto onRows, auto onError) {
        return db->statsDao().watchStatsForSetup(userId, identifier, onRows, onError);
      });
    });

namespace {
using SetupTradesPtr = std::shared_ptr<const std::vector<TradeStats>>;

// The rows' latest list (empty while there is none) mapped once per emission, for both the
// summary and the analytics.
const Family<SetupTradesPtr, std::string> setupTradesProvider(
    "setupTradesProvider", [](Ref& ref, const std::string& identifier) {
      return std::make_shared<const std::vector<TradeStats>>(setupTradesOf(
          StreamNotifier<SetupTradeStatsList>::liveValue(ref.watch(setupTradeStatsProvider(identifier)))));
    });

using SetupConditionIndexPtr = std::shared_ptr<const TradeConditionIndex>;

// Each trade's conditions read once per emission; made only for the analytics of a setup
// that lists conditions, and kept while only the setup's conditions change.
const Family<SetupConditionIndexPtr, std::string> setupTradeConditionIndexProvider(
    "setupTradeConditionIndexProvider", [](Ref& ref, const std::string& identifier) {
      return std::make_shared<const TradeConditionIndex>(
          indexTradeConditions(*ref.watch(setupTradesProvider(identifier))));
    });

// A value computed from the identifier's trades, carrying the rows' stream error.
template <class T, class F>
AsyncValue<T> setupComputedFrom(Ref& ref, const std::string& identifier, F&& compute) {
  const auto& rows = ref.watch(setupTradeStatsProvider(identifier));
  T value = compute(*ref.watch(setupTradesProvider(identifier)));
  if (rows.hasError()) return AsyncValue<T>::failure(rows.error, std::move(value));
  return AsyncValue<T>::data(std::move(value));
}
}  // namespace

const Family<AsyncValue<SummaryMetrics>, std::string> setupSummaryProvider(
    "setupSummaryProvider", [](Ref& ref, const std::string& identifier) {
      return setupComputedFrom<SummaryMetrics>(
          ref, identifier, [](const std::vector<TradeStats>& trades) { return StatisticsEngine::computeSummary(trades); });
    });

const Family<AsyncValue<std::vector<ConditionStat>>, std::string> setupConditionAnalyticsProvider(
    "setupConditionAnalyticsProvider", [](Ref& ref, const std::string& identifier) {
      const auto conditions = SetupConditions::fromJsonString(ref.watch(setupConditionsTextProvider(identifier)));
      return setupComputedFrom<std::vector<ConditionStat>>(ref, identifier, [&](const std::vector<TradeStats>& trades) {
        if (conditions.isEmpty() || trades.empty()) return std::vector<ConditionStat>{};
        return computeConditionAnalytics(conditions, trades, *ref.watch(setupTradeConditionIndexProvider(identifier)));
      });
    });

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
