#include "state/providers/trades_table_provider.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "domain/compute/cell_readers.h"
#include "data/database/daos/saved_filters_dao.h"
#include "domain/utils/unicode.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/first_read_on_worker.h"
#include "state/providers/sheet_trades_cache.h"
#include "state/providers/trade_detail_provider.h"
#include "state/providers/trades_display_pipeline.h"
#include "services/platform/worker_pool.h"

namespace vp::state {

namespace {

// The current sheet's trades before any selection: live ones, plus merge children while
// they are shown. One watch feeds the raw list and the menu counts; its cache keeps the
// parsed rows, so an edit re-parses only the rows it changed. Each read's list is moved
// into the stream's state: a copy of it counts a reference on every trade, and a sheet of
// 200,000 trades' copy held the UI thread some 6 ms (its destruction 4 more).
//
// A large sheet's first read fills the cache on a worker while the stream stays loading;
// the rows are then handed over on the container's thread by a read that finds the cache
// current (and takes the list the worker made), so every emission happens there, in
// order. Commits during the load need no run of their own: the hand-over read comes after
// them.
//
// Once the sheet is large, a commit made on the application's thread (an edit, its undo)
// is read on a worker too: reading the changed rows and making the new list (a reference
// counted on every trade) held that thread 15-25 ms at 200,000 trades. One read queued
// covers every commit before it starts, and a list read before another one that is
// already shown is dropped: the last commit wins.
class SheetTradesStream final : public StreamNotifier<TradeList> {
 public:
  static std::shared_ptr<StreamNotifier<TradeList>> start(std::shared_ptr<db::AppDatabase> db, std::string sheetId,
                                                          bool withMergeChildren) {
    auto stream = std::make_shared<SheetTradesStream>();
    std::weak_ptr<SheetTradesStream> weak = stream;
    const void* owner = stream->ownerThread();
    // Reads run here, on a worker and on committing threads: the lock keeps them apart.
    struct Reader {
      std::mutex lock;
      SheetTradesCache cache;
      std::atomic<bool> loading{false};
      std::atomic<size_t> held{0};          // trades in the cache after the last read
      std::atomic<bool> readQueued{false};  // a worker's read is queued and not yet begun
      uint64_t readSerial = 0;              // under `lock`: reads in the order they were made
      uint64_t shownSerial = 0;             // on the owner's thread: the read last pushed
    };
    auto reader = std::make_shared<Reader>();
    // `pending` (a read for a commit on a worker) is let go once its list is pushed.
    auto deliver = [db, sheetId, withMergeChildren, reader, weak, owner](std::shared_ptr<PendingTradesRead> pending) {
      std::optional<TradeList> rows;
      std::string error;
      uint64_t serial = 0;
      try {
        std::lock_guard guard(reader->lock);
        serial = ++reader->readSerial;
        rows = reader->cache.read(*db, sheetId, withMergeChildren);
        reader->held = reader->cache.size();
      } catch (...) {
        error = detail::exceptionText(std::current_exception());
      }
      detail::runOnThreadOf(owner, [weak, reader, serial, rows = std::move(rows), error = std::move(error),
                                    pending = std::move(pending)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        // Reads end in any order once they let go of the lock: an older one changes nothing.
        if (serial != 0 && serial < reader->shownSerial) return;
        if (serial != 0) reader->shownSerial = serial;
        if (rows) {
          self->push(std::move(*rows));
        } else {
          self->setError(std::move(error));
        }
      });
    };
    auto follow = [reader, deliver, db, sheetId] {
      if (reader->loading) return;
      auto* app = QCoreApplication::instance();
      if (!app || QThread::currentThread() != app->thread() ||
          reader->held.load() <= static_cast<size_t>(kMaxTradesReadInPlace)) {
        deliver(nullptr);
        return;
      }
      if (reader->readQueued.exchange(true)) return;
      // The banner, made from these trades and the statistics rows, waits for both.
      auto pending = std::make_shared<PendingTradesRead>(db.get(), sheetId);
      vp::workerPool().start([reader, deliver, pending] {
        // Commits from here on need a read after this one.
        reader->readQueued = false;
        deliver(pending);
      });
    };
    if (!firstReadOnWorker(*db, sheetId)) {
      stream->setWatch(db->watchTables({"trades"}, follow));
      deliver(nullptr);
      return stream;
    }
    reader->loading = true;
    stream->setWatch(db->watchTables({"trades"}, follow));
    vp::workerPool().start([db, sheetId, withMergeChildren, reader, deliver] {
      try {
        std::lock_guard guard(reader->lock);
        reader->cache.readAhead(*db, sheetId, withMergeChildren);
      } catch (...) {
        // The hand-over read meets the same failure and reports it.
      }
      // Commits from here on are followed as usual; the hand-over read (the list read
      // ahead, or what changed since) stays on this worker: on the application's thread it
      // waited for the connection behind whatever long read or write held it.
      reader->loading = false;
      deliver(nullptr);
    });
    return stream;
  }
};

const NotifierProvider<StreamNotifier<TradeList>> sheetTradesProvider("sheetTradesProvider", [](Ref& ref) {
  const auto& sheet = ref.watch(currentSheetProvider);
  auto db = ref.watch(databaseProvider);
  if (sheet.isLoading()) return StreamNotifier<TradeList>::loading();
  if (!sheet.value || !*sheet.value) return StreamNotifier<TradeList>::single({});
  const bool withMergeChildren = ref.watch(showMergedChildrenProvider);
  return SheetTradesStream::start(db, (*sheet.value)->id, withMergeChildren);
});

// The grid's last sort, kept between its runs (see DisplaySortCache); let go with the
// sheet's trades.
const Provider<std::shared_ptr<DisplaySortCache>> displaySortCacheProvider(
    "displaySortCacheProvider", [](Ref&) { return std::make_shared<DisplaySortCache>(); });

// The menus count the sheet's live trades only, whatever the merged-children switch says.
TradeList liveOnly(const TradeList& all) {
  TradeList live;
  live.reserve(all.size());
  for (const auto& t : all)
    if (!t->rare->deletedAt) live.push_back(t);
  return live;
}

}  // namespace

const NotifierProvider<StreamNotifier<TradeList>> rawTradesProvider("rawTradesProvider", [](Ref& ref) {
  const auto& sheet = ref.watch(currentSheetProvider);
  if (sheet.isLoading()) return StreamNotifier<TradeList>::loading();
  if (!sheet.value || !*sheet.value) return StreamNotifier<TradeList>::single({});
  const auto& contexts = ref.watch(selectedContextProvider);
  const auto& sources = ref.watch(selectedSourceProvider);
  const auto& assetClasses = ref.watch(selectedAssetClassProvider);
  const auto& assetColumn = ref.watch(assetClassColumnIdProvider);
  return StreamNotifier<TradeList>::derivedFrom(ref.watch(sheetTradesProvider), [&](const TradeList& all) {
    // Nothing selected: the sheet's own list, shared.
    if (contexts.empty() && sources.empty() && (assetClasses.empty() || !assetColumn)) return all;
    std::set<std::string_view> contextTexts, sourceTexts;
    for (auto c : contexts) contextTexts.insert(db::tradeContextValue(c));
    for (auto s : sources) sourceTexts.insert(db::tradeSourceValue(s));
    const bool byAsset = !assetClasses.empty() && assetColumn.has_value();
    TradeList kept;
    kept.reserve(all.size());
    for (const auto& t : all) {
      if (!contextTexts.empty() && !contextTexts.count(t->context)) continue;
      if (!sourceTexts.empty() && !sourceTexts.count(t->source)) continue;
      if (byAsset) {
        auto text = cellTextAt(t->data, *assetColumn);
        if (!text || !assetClasses.count(*text)) continue;
      }
      kept.push_back(t);
    }
    return kept;
  });
});

const Provider<TradeList> displayTradesProvider("displayTradesProvider", [](Ref& ref) {
  const auto& raw = StreamNotifier<TradeList>::liveValue(ref.watch(rawTradesProvider));
  const auto& columns = StreamNotifier<ColumnList>::liveValue(ref.watch(templateColumnsProvider));
  const auto& sheet = ref.watch(currentSheetProvider);
  const std::string sheetId = sheet.value && *sheet.value ? (*sheet.value)->id : std::string();
  const auto& sortValue = ref.watch(sortStateProvider(sheetId));
  std::optional<SortState> sort = sortValue.value ? *sortValue.value : std::nullopt;
  const auto& filters = ref.watch(filterStateProvider);
  const auto& hidden = ref.watch(hiddenTradeIdsProvider);
  const auto& effective = ref.watch(effectiveCurrencyProvider);

  TextSet currencyTradeIds;
  if (!effective.empty()) {
    for (const auto& record : StreamNotifier<TradeStatsRecords>::liveValue(ref.watch(tradeStatsStreamProvider)).list()) {
      if (record.asset && std::find(effective.begin(), effective.end(), *record.asset) != effective.end())
        currencyTradeIds.insert(record.tradeId);
    }
  }
  return computeDisplayTrades(DisplayPipelineInput{raw, columns, std::move(sort), filters, hidden,
                                                   effective.empty() ? nullptr : &currencyTradeIds,
                                                   ref.read(displaySortCacheProvider).get()});
});

const Family<std::vector<std::string>, std::string> uniqueColumnValuesProvider(
    "uniqueColumnValuesProvider", [](Ref& ref, const std::string& columnId) {
      return uniqueColumnValues(StreamNotifier<TradeList>::liveValue(ref.watch(rawTradesProvider)), columnId);
    });

const NotifierProvider<StreamNotifier<AssetClassCounts>> tradeAssetClassCountsProvider(
    "tradeAssetClassCountsProvider", [](Ref& ref) {
      const auto& sheet = ref.watch(currentSheetProvider);
      if (sheet.isLoading()) return StreamNotifier<AssetClassCounts>::loading();
      const auto& column = ref.watch(assetClassColumnIdProvider);
      if (!sheet.value || !*sheet.value || !column) return StreamNotifier<AssetClassCounts>::single({});
      return StreamNotifier<AssetClassCounts>::derivedFrom(ref.watch(sheetTradesProvider), [&](const TradeList& all) {
        return countByAssetClass(all, column, /*liveOnly=*/true);
      });
    });

const NotifierProvider<StreamNotifier<SourceCounts>> tradeSourceCountsProvider(
    "tradeSourceCountsProvider", [](Ref& ref) {
      const auto& sheet = ref.watch(currentSheetProvider);
      if (sheet.isLoading()) return StreamNotifier<SourceCounts>::loading();
      if (!sheet.value || !*sheet.value) return StreamNotifier<SourceCounts>::single({});
      return StreamNotifier<SourceCounts>::derivedFrom(ref.watch(sheetTradesProvider),
                                   [](const TradeList& all) { return countBySource(all, /*liveOnly=*/true); });
    });

const NotifierProvider<StreamNotifier<ContextCounts>> tradeContextCountsProvider(
    "tradeContextCountsProvider", [](Ref& ref) {
      const auto& sheet = ref.watch(currentSheetProvider);
      if (sheet.isLoading()) return StreamNotifier<ContextCounts>::loading();
      if (!sheet.value || !*sheet.value) return StreamNotifier<ContextCounts>::single({});
      return StreamNotifier<ContextCounts>::derivedFrom(ref.watch(sheetTradesProvider),
                                    [](const TradeList& all) { return countByContext(all, /*liveOnly=*/true); });
    });

const NotifierProvider<StreamNotifier<SavedFilterList>> savedFiltersProvider(
    "savedFiltersProvider", [](Ref& ref) {
      auto db = ref.watch(databaseProvider);
      std::string userId = ref.watch(currentUserIdProvider);
      return StreamNotifier<SavedFilterList>::start([db, userId](auto onRows, auto onError) {
        return db->savedFiltersDao().watchSavedFilters(userId, onRows, onError);
      });
    });

const NotifierProvider<StreamNotifier<TradeList>> sheetLiveTradesProvider("sheetLiveTradesProvider", [](Ref& ref) {
  return StreamNotifier<TradeList>::derivedFrom(ref.watch(sheetTradesProvider), liveOnly);
});

bool releaseSheetTradesIfUnlistened(ProviderContainer& container) {
  // The banner's figures listen to what is made from the trades; unheard, they go first.
  container.releaseIfUnlistened(bannerFiguresProvider);
  if (!container.releaseIfUnlistened(sheetTradesProvider)) return false;
  forgetFlagMapsTrades(container);
  container.invalidate(displaySortCacheProvider);
  return true;
}

std::vector<std::string> sheetTradesListenedThrough(const ProviderContainer& container) {
  return container.listenedThrough(sheetTradesProvider);
}

}  // namespace vp::state
