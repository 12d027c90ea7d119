#pragma once
// A mentor's pulled snapshots of their mentees and everything the mentor's views read of
// them. The snapshot of a connection is one immutable value (parsed on a worker) replaced
// whole by every pull and realtime patch, so no view sees half a change; each derived
// family below is computed from it once per replacement and kept by the container until
// the next one. Snapshots are dropped when the user signs out.
//
// Pulls: an eager pull of every mentee connection once per signed-in run after the sync
// status is done, a pass over all of them every 180 s while it stays done, and one re-pull
// 2 s after the last realtime event (one timer for every connection, pulled in the order
// of their first request). Timers run on `menteeSnapshotClockProvider`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/trade_fills.h"
#include "domain/columns/column_ref.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "domain/mentoring/mentor_filter.h"
#include "domain/statistics/trade_stats.h"
#include "domain/utils/json.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"
#include "state/providers/stream_notifier.h"

namespace vp {
class TimerClock;
}

namespace vp::state {

// The dashboard's shared list type, kept free of its heavy header.
using TradeStatsList = std::vector<TradeStats>;
using TradeStatsListPtr = std::shared_ptr<const TradeStatsList>;

// JsonMapList (json_map_list.h): snapshot rows that copies share, so the families below
// hand the same rows to every view without copying them.
// Key (template id or sheet id) -> its list of maps.
using JsonMapListById = std::map<std::string, JsonMapList>;
using MenteeFillsByTradeId = std::map<std::string, std::vector<db::TradeFill>>;
using mentoring::MenteeSnapshotPtr;

inline constexpr int64_t kMentorRepullDebounceMs = 2'000;
inline constexpr int64_t kMentorPeriodicPullMs = 180'000;
// Trades without a sheet are grouped under this key.
inline constexpr const char* kUnassignedSheetKey = "_unassigned";

// The clock of the re-pull debounce and the periodic pass; tests step it.
extern const Provider<std::shared_ptr<TimerClock>> menteeSnapshotClockProvider;

// ---- the snapshot store ----

// Keyed by connection id: the connection's snapshot, or null before its first pull. Made
// again empty when the authentication state changes.
extern const NotifierFamily<ValueNotifier<MenteeSnapshotPtr>, std::string> menteeDataProvider;

// Sets the connection's snapshot in menteeDataProvider, as a pull or a patch stores it.
void storeMenteeSnapshot(ProviderContainer& container, const std::string& connectionId, MenteeSnapshotPtr snapshot);
// The same for `next`, made from `before` by a change of lists no view reads (the share
// lists, the comments): it takes over the views made for `before`.
void storeMenteeSnapshotKeepingViews(ProviderContainer& container, const std::string& connectionId,
                                     const MenteeSnapshotPtr& before, MenteeSnapshotPtr next);

// Keyed by connection id: one pull, started when first read, kept until invalidated. Its
// value is the snapshot it stored; an error is "MentorService not available" without a
// service, else the pull's failure (the stored snapshot stays as it was).
class PullMenteeDataNotifier : public AsyncNotifier<MenteeSnapshotPtr> {
 public:
  using Waiter = std::function<void(const AsyncValue<MenteeSnapshotPtr>&)>;
  PullMenteeDataNotifier(Ref& ref, std::string connectionId);
  // Runs `waiter` once the pull is over (at once when it is).
  void whenDone(Waiter waiter);

 private:
  struct Shared {
    std::optional<AsyncValue<MenteeSnapshotPtr>> result;
    std::vector<Waiter> waiters;
  };
  std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
extern const NotifierFamily<PullMenteeDataNotifier, std::string> pullMenteeDataProvider;

// The snapshot of the mentee's selected connection (selectedConnectionIdProvider), or null;
// the provider calling it is made again when either changes.
MenteeSnapshotPtr _watchMenteeData(Ref& ref, const std::string& menteeId);

// The first of the user's active relationships as mentor (oldest first) with that mentee,
// or none (also while the list loads).
std::optional<std::string> _resolveConnectionId(ProviderContainer& container, const std::string& menteeId);
// The mentee of the user's active relationship as mentor with that id, or none.
std::optional<std::string> _resolveConnectionMenteeId(ProviderContainer& container, const std::string& connectionId);

// Pulls and stores, the debounce and the passes; one per container, made on first need.
class MenteeSnapshotScheduler : public std::enable_shared_from_this<MenteeSnapshotScheduler> {
 public:
  using PullDone = std::function<void(MenteeSnapshotPtr snapshot, std::string error)>;
  // `container` is not owned and outlives the scheduler.
  MenteeSnapshotScheduler(ProviderContainer& container, std::shared_ptr<TimerClock> clock);
  ~MenteeSnapshotScheduler();

  // One pull: the answer is stored in menteeDataProvider and its comments written locally.
  // A pull that ends after a sign-out stores nothing.
  void pullAndStore(const std::string& connectionId, PullDone done);
  // Pulls the connections one after the other; each failure is logged as `logPrefix`(id, error).
  void pass(std::vector<std::string> connectionIds,
            std::function<std::string(const std::string& id, const std::string& error)> failureLine,
            std::function<void()> done = {});
  // A re-pull of the mentee's connection 2 s after the last request.
  void requestRepull(const std::string& menteeId);
  // Starts the 180 s pass over `connectionIds`; the returned function stops it.
  std::function<void()> startPeriodic(std::vector<std::string> connectionIds);

  // Connection ids eagerly pulled in this signed-in run; `claim` adds the new ones and
  // returns them in the given order.
  std::vector<std::string> claimEager(const std::vector<std::string>& connectionIds);
  // Leaves authenticated: eager ids, pending re-pulls and their timer go; pulls under way
  // store nothing.
  void signedOut();

  const std::vector<std::string>& pendingRepulls() const { return _pending; }
  bool repullTimerRunning() const { return _debounceTimer != 0; }
  const std::set<std::string>& eagerPulledIds() const { return _eager; }
  int pullsStarted() const { return _pullsStarted; }

 private:
  void _firePending();

  ProviderContainer& _container;
  std::shared_ptr<TimerClock> _clock;
  std::set<std::string> _eager;
  std::vector<std::string> _pending;  // in the order of their first request
  int _debounceTimer = 0;
  uint64_t _session = 0;
  int _pullsStarted = 0;
};
extern const Provider<std::shared_ptr<MenteeSnapshotScheduler>> menteeSnapshotSchedulerProvider;

// `_upsertPulledComments`: the snapshot's comments into the local table (see
// MentorService::upsertPulledComments); nothing without a database or comments.
void _upsertPulledComments(ProviderContainer& container, const MenteeSnapshotPtr& snapshot);

// ---- the mentee channels ----

// An inserted share row of "shared_trade_sheets", "shared_setups" or "shared_studies".
void handleShareEvent(ProviderContainer& container, const std::string& table, const Json& row);
// A deleted share row heard on the same channel (often its `id` alone): the connection whose
// snapshot holds it loses the unshared item at once, and a re-pull follows.
void handleShareDeletion(ProviderContainer& container, const std::string& table, const Json& oldRow);
// An inserted or updated `trades` row heard on the mentee trades channel.
void handleTradeChange(ProviderContainer& container, const Json& row);
// Its patch of a loaded snapshot (the views made again only where the trade changes
// them); false when nothing changed.
bool applyMenteeTradeChange(ProviderContainer& container, const std::string& connectionId, const Json& row);

// Providers without a value (true while they work), watched by the root for the run.
extern const Provider<bool> mentorEagerPullProvider;
extern const Provider<bool> menteeSharesRealtimeProvider;
extern const Provider<bool> menteeTradesRealtimeProvider;

// ---- views of a mentee's snapshot, keyed by the mentee's user id ----

// The ids the mentor hid for this mentee (sheets, trades, setups, studies), live.
extern const NotifierFamily<StreamNotifier<std::set<std::string>>, std::string> mentorHiddenItemsProvider;
// The mentee's shared sheets as maps, without hidden ones; deleted sheets stay listed.
extern const Family<JsonMapList, std::string> menteeSheetsProvider;
// Sheet id (kUnassignedSheetKey without one) -> its trade maps, without deleted or hidden
// ones, in snapshot order.
extern const Family<JsonMapListById, std::string> menteeTradesBySheetProvider;
// The statistics rows, as received.
extern const Family<JsonMapList, std::string> menteeTradeStatsProvider;
// Template id -> its column maps by "sort_order" (missing counts as 0).
extern const Family<JsonMapListById, std::string> menteeTemplateColumnsProvider;
// The semantic types of the current sheet's template columns.
extern const Family<std::set<std::string>, std::string> menteeSemanticColumnsProvider;
// Trade id -> its fills by fill time.
extern const Family<MenteeFillsByTradeId, std::string> menteeFillsByTradeIdProvider;
extern const Family<JsonMapList, std::string> menteeSetupsProvider;
extern const Family<JsonMapListById, std::string> menteeSetupImagesProvider;
extern const Family<JsonMapList, std::string> menteeStudiesProvider;
extern const Family<JsonMapListById, std::string> menteeStudyEntriesProvider;
extern const Family<JsonMapList, std::string> menteeTradeImagesProvider;

// A fill of a snapshot map; none when a required key is missing or a time does not parse.
std::optional<db::TradeFill> _menteeFillFromJson(const Json& map);

// The mentee's statistics for the current sheet (the selected one, else the first shared
// one), after the mentor's filters and hidden trades, oldest entry first, then Last N.
extern const Family<TradeStatsListPtr, std::string> menteeDomainTradeStatsProvider;
// The distinct non-empty `asset` texts of those records, ascending.
extern const Family<std::vector<std::string>, std::string> menteeAvailableCurrenciesProvider;

// One trade's record as every mentor view reads it: its statistics row, with each value the
// row lacks taken from the trade's cells (read as the mentee's own journal reads them), or
// the cells alone when it has no row; none when neither holds a statistic. Throws
// TradeStatsFormatError for a row whose text or boolean field holds another kind.
std::optional<TradeStats> menteeTradeRecord(const Json& trade, const ColumnRefs& columns, const Json* statsRow);

// The pure part of menteeDomainTradeStatsProvider, for the provider and its callers.
struct MenteeTradeStatsInput {
  const JsonMapList& sheets;
  const std::optional<std::string>& selectedSheetId;
  const JsonMapListById& templateColumns;
  const JsonMapListById& tradesBySheet;
  const JsonMapList& statsRows;
  const mentoring::MentorFilterState& filters;
  const std::set<std::string>& hiddenTradeIds;
};
TradeStatsList computeMenteeTradeStats(const MenteeTradeStatsInput& input);

// ---- what the families derive from one snapshot, made once per snapshot ----

// One sheet's records before the mentor's filters and hidden trades: every trade's
// record, oldest entry first (the order the statistics keep), and which trade each came from.
struct MenteeSheetStatsBase {
  std::string templateId;
  JsonMapList trades;   // the sheet's trades the records were made from
  JsonMapList columns;  // the template's live columns they were made with
  TradeStatsListPtr sorted;
  std::vector<int32_t> tradeOfRecord;  // index in `sorted` -> index in `trades`
};

// Every family's value before the mentor's hidden items and filters. Built once per
// snapshot, on the worker that parsed it when the pull came through the scheduler, else
// by the first reader, and kept with the snapshot; a snapshot arriving then costs the UI
// thread pointer copies.
struct MenteeSnapshotViews {
  JsonMapList sheets;
  JsonMapListById tradesBySheet;
  JsonMapList statsRows;
  JsonMapListById templateColumns;
  std::shared_ptr<const MenteeFillsByTradeId> fillsByTradeId;  // never null
  JsonMapList setups;
  JsonMapListById setupImages;
  JsonMapList studies;
  JsonMapListById studyEntries;
  JsonMapList tradeImages;
  std::map<std::string, MenteeSheetStatsBase> statsBySheet;  // by sheet id
};
using MenteeSnapshotViewsPtr = std::shared_ptr<const MenteeSnapshotViews>;

MenteeSnapshotViewsPtr buildMenteeSnapshotViews(const mentoring::MenteeSnapshot& snapshot);
// The snapshot's views, built on the first call and kept with it; null for no snapshot.
MenteeSnapshotViewsPtr menteeSnapshotViews(const MenteeSnapshotPtr& snapshot);
// Builds and keeps them; for the worker that parsed the snapshot.
void prepareMenteeSnapshotViews(const mentoring::MenteeSnapshot& snapshot);
// The views of `next`, the snapshot `before` was made for with one trade (`tradeId`)
// replaced, added or removed: only the lists the trades feed are made again, and of the
// statistics only that trade's record.
MenteeSnapshotViewsPtr patchMenteeSnapshotViews(const MenteeSnapshotViews& before, const mentoring::MenteeSnapshot& next,
                                                const std::string& tradeId);

// The views of `next`, made from the snapshot `before` was made for by withoutSharedRow of
// `table`: only the lists that table's items feed are made again.
MenteeSnapshotViewsPtr unsharedMenteeSnapshotViews(const MenteeSnapshotViews& before, const mentoring::MenteeSnapshot& next,
                                                   const std::string& table);

// ---- the mentor's view state, keyed by the mentee's user id; in memory for the run ----

struct MentorSortState {
  std::string columnId;
  bool ascending = true;
  bool operator==(const MentorSortState&) const = default;
};

extern const NotifierFamily<ValueNotifier<mentoring::MentorFilterState>, std::string> mentorFilterStateProvider;
// The sheet the mentor selected, or none.
extern const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> menteeSelectedSheetIdProvider;
extern const NotifierFamily<ValueNotifier<int>, std::string> menteeSelectedSubTabProvider;
extern const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> menteeSelectedSetupIdProvider;
extern const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> menteeSelectedStudyIdProvider;
extern const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> mentorSelectedTradeProvider;
extern const NotifierFamily<ValueNotifier<std::optional<MentorSortState>>, std::string> mentorSortStateProvider;
extern const NotifierFamily<ValueNotifier<int>, std::string> mentorFrozenColumnProvider;
extern const NotifierFamily<ValueNotifier<std::set<std::string>>, std::string> mentorHiddenColumnsProvider;
extern const NotifierFamily<ValueNotifier<std::vector<std::string>>, std::string> mentorColumnOrderProvider;
extern const NotifierFamily<ValueNotifier<bool>, std::string> mentorScreenshotPreviewProvider;
extern const NotifierFamily<ValueNotifier<bool>, std::string> mentorFilterPanelOpenProvider;
extern const NotifierFamily<ValueNotifier<double>, std::string> menteeTableContentWidthProvider;
extern const NotifierFamily<ValueNotifier<double>, std::string> menteeStudiesContentWidthProvider;

}  // namespace vp::state
