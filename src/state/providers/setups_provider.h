#pragma once
// The state of playbook setups: the user's setups, one setup, its images (flat and by
// category) and the statistics of the trades tagged with a setup's identifier, and the
// operations that write them. Lists follow the database; a single setup is a one-shot read
// that the operations changing a setup's content invalidate. The statistics families are
// keyed by the identifier (the text of a trade's SETUP cell), not by the row id.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/database/daos/setups_dao.h"
#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"
#include "data/database/tables/trade_stats_data.h"
#include "domain/models/setup_conditions.h"
#include "domain/statistics/condition_analytics.h"
#include "domain/statistics/summary_metrics.h"
#include "services/setup_service.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

using SetupList = std::vector<db::Setup>;
using SetupImageList = std::vector<db::SetupImage>;
using SetupTradeStatsList = std::vector<db::TradeStatsDataData>;
// One emission's rows, shared (never changed) by the stream's readers and the workers that
// compute from them, so that a long list is never copied on the UI thread.
using SetupTradeStatsRows = std::shared_ptr<const SetupTradeStatsList>;
// Category key to its images, in insertion order: the five built-in keys first, always.
using SetupImagesByCategory = std::vector<std::pair<std::string, SetupImageList>>;

// The open database's DAO; the pointer keeps the database alive.
extern const Provider<std::shared_ptr<db::SetupsDao>> setupsDaoProvider;
// Live setups of the current user, in their sort order, kept up to date.
extern const NotifierProvider<StreamNotifier<SetupList>> userSetupsProvider;
// One read of the live setup; none when there is no such live row.
extern const Family<AsyncValue<std::optional<db::Setup>>, std::string> setupProvider;
// The setup's live images in sort order.
extern const NotifierFamily<StreamNotifier<SetupImageList>, std::string> setupImagesProvider;
// Those images by category.
extern const Family<SetupImagesByCategory, std::string> setupImagesByCategoryProvider;
// The user's statistics rows of live trades whose setup is exactly the identifier, newest
// entry date first.
extern const NotifierFamily<StreamNotifier<SetupTradeStatsRows>, std::string> setupTradeStatsProvider;
// The rows of a value of that stream; empty while it has none.
const SetupTradeStatsList& setupTradeStatsRowsOf(const AsyncValue<SetupTradeStatsRows>& value);
// Statistics of up to this many rows are computed at once; of more, on a worker, so that a
// setup on tens of thousands of trades never holds the UI thread.
inline constexpr size_t kSetupStatisticsInlineRows = 2'000;
extern const Provider<size_t> setupStatisticsInlineRowsProvider;
// The summary of those trades. Always holds a value: that of no trades while the rows load,
// and while a worker computes, loading with the value before it (that of no trades at
// first). An error of the rows' stream is carried along.
extern const Family<AsyncValue<SummaryMetrics>, std::string> setupSummaryProvider;
// Per-condition analytics of those trades against the conditions of the first of the user's
// setups with that identifier; empty without such a setup. Made again only when the rows or
// that setup's conditions change. Value, loading and error as the summary's.
extern const Family<AsyncValue<std::vector<ConditionStat>>, std::string> setupConditionAnalyticsProvider;

// The operations' service over the database, the sync outbox and cloud storage; made again
// when any of them changes. Tests override it.
extern const Provider<std::shared_ptr<SetupService>> setupServiceProvider;

// ---- operations (call on the container's thread) ----
// Errors reach the caller, except those of the column propagation of createSetup.

// The new setup's id.
std::string createSetup(ProviderContainer& container, const std::string& identifier, const std::string& name,
                        const std::optional<std::string>& description = std::nullopt);
// Leaves setupProvider alone: the caller invalidates it.
void updateSetup(ProviderContainer& container, const std::string& setupId, const db::SetupChanges& changes);
// The edit-mode save in one transaction (see SetupService::saveSetupEdits); on success
// setupProvider of the setup and userSetupsProvider are read again. A failure reaches the
// caller with nothing written and nothing invalidated.
void saveSetupEdits(ProviderContainer& container, const std::string& setupId, const db::SetupChanges& changes,
                    const db::SetupCustomFields& layout);
// A built-in section key sets that section; any other key writes nothing. Invalidates
// setupProvider of the setup either way.
void updateSetupField(ProviderContainer& container, const std::string& setupId, const std::string& sectionKey,
                      const std::string& text);
// Absent body: the list is written back unchanged; present none: the body becomes null.
void updateCustomSection(ProviderContainer& container, const std::string& setupId, const std::string& sectionId,
                         const db::Value<std::optional<std::string>>& body);
void updateSetupConditions(ProviderContainer& container, const std::string& setupId,
                           const SetupConditions& conditions);
void deleteSetup(ProviderContainer& container, const std::string& setupId);
// `done` runs on the container's thread when the image is stored (and uploaded, when cloud
// storage is on), with the error that stopped it, if any.
void addSetupImage(ProviderContainer& container, const std::string& setupId, const std::string& sourcePath,
                   const std::string& category, std::function<void(std::exception_ptr)> done);
void deleteSetupImage(ProviderContainer& container, const std::string& imageId);
void updateImageCaption(ProviderContainer& container, const std::string& imageId,
                        const std::optional<std::string>& caption);
// Queues the setup when sync is enabled, then invalidates setupProvider of the setup.
void _enqueueSetupSync(ProviderContainer& container, const std::string& setupId);

}  // namespace vp::state
