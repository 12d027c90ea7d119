#include "state/providers/datetime_settings_provider.h"
#include "state/providers/dashboard_provider.h"

#include <algorithm>
#include <tuple>

#include "data/database/app_database.h"
#include "data/database/helpers/parallel_slices.h"
#include "data/mappers/trade_stats_mapper.h"
#include "domain/statistics/stats_internal.h"
#include "domain/utils/time_utils.h"
#include "services/platform/worker_pool.h"
#include "state/providers/database_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/sheets_provider.h"

namespace vp::state {

namespace {

constexpr size_t kMinRecordsFreedOnWorker = 8192;

std::optional<int64_t> entryKey(const TradeStats& t) { return t.entryTime ? t.entryTime : t.entryDate; }

// The domain list's order (entryOrderBefore) over keys and ids.
bool entryOrderBefore(const std::optional<int64_t>& ka, const std::string& idA, const std::optional<int64_t>& kb,
                      const std::string& idB) {
  if (ka && kb && *ka != *kb) return *ka < *kb;
  if (ka.has_value() != kb.has_value()) return ka.has_value();  // keyed ones first
  return idA < idB;
}

template <class RowOrRecord>
bool inDomainList(const RowOrRecord& row, const TextSet& hiddenTradeIds,
                  const std::optional<std::string>& singleCurrency) {
  if (!hiddenTradeIds.empty() && hiddenTradeIds.count(row.tradeId)) return false;
  return !singleCurrency || (row.asset && *row.asset == *singleCurrency);
}

}  // namespace

TradeStatsList buildDomainTradeStats(const TradeStatsRows& rows, const TextSet& hiddenTradeIds,
                                     const std::optional<std::string>& singleCurrency) {
  // The rows' places are put in the list's order first, by their keys side by side, and the
  // records are made in that order: sorting the made records cost as much as making them.
  struct Place {
    std::optional<int64_t> key;  // entryKey of the record the row makes (ms)
    uint32_t row;
  };
  std::vector<Place> places;
  places.reserve(rows.size());
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (!inDomainList(row, hiddenTradeIds, singleCurrency)) continue;
    const std::optional<int64_t>& seconds = row.entryTime ? row.entryTime : row.entryDate;
    places.push_back({seconds ? std::optional<int64_t>(*seconds * 1000) : std::nullopt, i});
  }
  // Ids are unique, so the order is total and needs no stable sort.
  std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
    return entryOrderBefore(a.key, rows[a.row].tradeId, b.key, rows[b.row].tradeId);
  });
  // Made in slices side by side: a large sheet's list is made where a screen asks for it,
  // the UI thread among them (200,000 records took it some 60 ms alone).
  TradeStatsList out(places.size());
  db::forEachSlice(places.size(), 4096, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) out[i] = db::TradeStatsMapper::toDomain(rows[places[i].row]);
  });
  return out;
}

TradeStatsList filterDomainTradeStats(const TradeStatsList& records, const TextSet& hiddenTradeIds,
                                      const std::optional<std::string>& singleCurrency) {
  std::vector<uint32_t> kept;
  kept.reserve(records.size());
  for (uint32_t i = 0; i < records.size(); ++i)
    if (inDomainList(records[i], hiddenTradeIds, singleCurrency)) kept.push_back(i);
  // Copied in slices side by side: each record counts a reference on each of its texts.
  TradeStatsList out(kept.size());
  db::forEachSlice(kept.size(), 4096, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) out[i] = records[kept[i]];
  });
  return out;
}

void updateDomainTradeStats(TradeStatsList& list, std::vector<uint64_t>& idHashes,
                            const std::vector<const TradeStats*>& recordsOf,
                            const std::vector<std::string>& tradeIds, const TextSet& hiddenTradeIds,
                            const std::optional<std::string>& singleCurrency) {
  if (tradeIds.empty()) return;
  if (idHashes.size() != list.size()) {
    idHashes.clear();
    idHashes.reserve(list.size() + 64);
    for (const auto& trade : list) idHashes.push_back(tradeIdHash(trade.tradeId));
  }
  const std::vector<size_t> at =
      detail::placesByHash(idHashes, tradeIds, [&](size_t i) -> const std::string& { return list[i].tradeId; });

  // Most often the trades stay where they are: their records are replaced in place.
  bool moves = false;
  std::vector<std::optional<TradeStats>> next(tradeIds.size());
  for (size_t k = 0; k < tradeIds.size(); ++k) {
    if (recordsOf[k] && inDomainList(*recordsOf[k], hiddenTradeIds, singleCurrency)) next[k] = *recordsOf[k];
    if (at[k] == detail::kNoPlace && !next[k]) continue;
    if (at[k] == detail::kNoPlace || !next[k] || entryKey(list[at[k]]) != entryKey(*next[k])) moves = true;
  }
  if (!moves) {
    for (size_t k = 0; k < tradeIds.size(); ++k)
      if (next[k]) list[at[k]] = std::move(*next[k]);
    return;
  }
  // Out of their places, then each in where the order puts it among the records as they
  // were; only the records between move.
  const auto before = [](const TradeStats& a, const TradeStats& b) { return vp::state::entryOrderBefore(a, b); };
  std::vector<size_t> gone;
  std::vector<std::tuple<size_t, TradeStats, uint64_t>> coming;
  for (size_t k = 0; k < tradeIds.size(); ++k) {
    if (at[k] != detail::kNoPlace) gone.push_back(at[k]);
    if (!next[k]) continue;
    const auto place = static_cast<size_t>(std::lower_bound(list.begin(), list.end(), *next[k], before) - list.begin());
    coming.emplace_back(place, std::move(*next[k]), tradeIdHash(tradeIds[k]));
  }
  std::sort(gone.begin(), gone.end());
  std::sort(coming.begin(), coming.end(), [&](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    return before(std::get<1>(a), std::get<1>(b));
  });
  detail::movePlaces(list, idHashes, gone, coming);
}

TradeStatsList filterTradesByPeriod(const TradeStatsList& trades, Period period,
                                    const std::optional<DateRange>& customRange, int64_t lastN, int64_t nowMs,
                                    const date::time_zone* dayZone) {
  switch (period) {
    case Period::allTime:
      return trades;
    case Period::lastNTrades: {
      if (lastN == 0) return {};
      // A negative count is no limit, as a count beyond the list is.
      if (lastN < 0) return trades;
      const auto n = static_cast<uint64_t>(lastN);
      if (n >= trades.size()) return trades;
      return TradeStatsList(trades.end() - static_cast<std::ptrdiff_t>(n), trades.end());
    }
    case Period::custom:
      return PeriodResolver::filterByDateRange(trades, customRange, dayZone);
    default:
      return PeriodResolver::filterByDateRange(trades, PeriodResolver::resolve(period, nowMs, dayZone), dayZone);
  }
}

TradeStatsListPtr filterTradesByPeriod(const TradeStatsListPtr& trades, Period period,
                                       const std::optional<DateRange>& customRange, int64_t lastN, int64_t nowMs,
                                       const date::time_zone* dayZone) {
  static const TradeStatsListPtr kEmpty = std::make_shared<const TradeStatsList>();
  if (!trades) return kEmpty;
  const bool keepsAll = period == Period::allTime || (period == Period::custom && !customRange) ||
                        (period == Period::lastNTrades &&
                         (lastN < 0 || static_cast<uint64_t>(lastN) >= trades->size()));
  if (keepsAll) return trades;
  return std::make_shared<const TradeStatsList>(
      filterTradesByPeriod(*trades, period, customRange, lastN, nowMs, dayZone));
}

DashboardBreakdown computeDashboardBreakdown(const TradeStatsList& trades, MetricMode mode) {
  DashboardBreakdown b;
  int64_t positives = 0, negatives = 0;
  for (const auto& t : trades) {
    if (StatisticsEngine::isWinResult(t.tradeResult))
      ++b.winCount;
    else if (StatisticsEngine::isLossResult(t.tradeResult))
      ++b.lossCount;
    else if (StatisticsEngine::isBreakEvenResult(t.tradeResult))
      ++b.breakEvenCount;

    const double value = mode == MetricMode::pnl ? t.pnlNet.value_or(0.0) : t.effectiveNetR().value_or(0.0);
    if (value > 0) {
      b.grossWin += value;
      ++positives;
    } else if (value < 0) {
      b.grossLoss += -value;
      ++negatives;
    }
  }
  b.avgWin = positives ? b.grossWin / static_cast<double>(positives) : 0;
  b.avgLoss = negatives ? b.grossLoss / static_cast<double>(negatives) : 0;
  return b;
}

std::optional<std::string> entryWeekdayKey(const TradeStats& trade) {
  static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const auto at = entryKey(trade);
  if (!at) return std::nullopt;
  return std::string(kDays[fieldsAt(*at, localZone()).weekday - 1]);
}

const NotifierProvider<StreamNotifier<TradeStatsRecords>> dashboardStatsStreamProvider(
    "dashboardStatsStreamProvider", [](Ref& ref) -> std::shared_ptr<StreamNotifier<TradeStatsRecords>> {
      const auto& contexts = ref.watch(selectedContextProvider);
      if (contexts.size() != 1) {
        // The trades table already watches these records and the domain list reads them
        // there: hand on only their state.
        return StreamNotifier<TradeStatsRecords>::derivedFrom(
            ref.watch(tradeStatsStreamProvider), [](const TradeStatsRecords&) { return TradeStatsRecords{}; });
      }
      const auto& sheet = ref.watch(currentSheetProvider);
      if (sheet.isLoading() && !sheet.value) return StreamNotifier<TradeStatsRecords>::loading();
      if (!sheet.value || !*sheet.value) return StreamNotifier<TradeStatsRecords>::single({});
      auto db = ref.watch(databaseProvider);
      return TradeStatsStream::follow(db, (*sheet.value)->id, std::string(db::tradeContextValue(*contexts.begin())),
                                      false);
    });

namespace {

// The domain list last made and what it was made from, kept between recomputes (owned by
// the container), so that a commit that changed a few rows in place changes only their
// records: in the same list when nothing else holds it, else in a copy.
struct DomainListCache {
  uint64_t source = 0;  // the stream's id: its address may be another stream's later
  uint64_t revision = 0;
  TextSet hidden;
  std::optional<std::string> currency;
  std::shared_ptr<TradeStatsList> list;
  std::vector<uint64_t> idHashes;  // tradeIdHash of the list's trade ids, in its order
};

const Provider<std::shared_ptr<DomainListCache>> domainListCacheProvider(
    "domainListCacheProvider", [](Ref&) { return std::make_shared<DomainListCache>(); });

// The list made last is freed on a worker when nothing else holds it (200,000 records held
// the thread some 20 ms).
void dropCache(DomainListCache& cache) {
  if (cache.list && cache.list->size() >= kMinRecordsFreedOnWorker) letGoOnWorker(std::exchange(cache.list, nullptr));
  cache = {};
}

}  // namespace

const Provider<TradeStatsListPtr> domainTradeStatsProvider("domainTradeStatsProvider", [](Ref& ref) -> TradeStatsListPtr {
  // Without a single context the records are the trades table's stream itself; reading it
  // here spares a copy of every record through the hand-on stream.
  const auto& sourceProvider =
      ref.watch(selectedContextProvider).size() == 1 ? dashboardStatsStreamProvider : tradeStatsStreamProvider;
  const auto& source = ref.watch(sourceProvider);
  const TradeStatsRecords& records = StreamNotifier<TradeStatsRecords>::liveValue(source);
  const auto& hidden = ref.watch(hiddenTradeIdsProvider);
  const auto& currency = ref.watch(singleEffectiveCurrencyProvider);
  auto* stream = dynamic_cast<TradeStatsStream*>(&ref.notifier(sourceProvider));
  DomainListCache& cache = *ref.read(domainListCacheProvider);
  if (hidden.empty() && !currency) {
    // The usual filter keeps every record in the stream's order: the list is the stream's
    // own, shared, not a copy.
    dropCache(cache);
    if (stream) stream->setDomainFilter(hidden, currency);
    return records.shared();
  }
  if (!stream || !source.value) {
    dropCache(cache);
    return std::make_shared<const TradeStatsList>(filterDomainTradeStats(records.list(), hidden, currency));
  }
  if (cache.list && cache.source == stream->id() && cache.hidden == hidden && cache.currency == currency) {
    if (auto changed = stream->changedSince(cache.revision)) {
      if (!changed->empty()) {
        // Shared with a worker still reading it: change a copy.
        if (cache.list.use_count() > 1) cache.list = std::make_shared<TradeStatsList>(*cache.list);
        updateDomainTradeStats(*cache.list, cache.idHashes, stream->heldRecordsOf(*changed), *changed, hidden,
                               currency);
      }
      cache.revision = stream->revision();
      return cache.list;
    }
  }
  dropCache(cache);
  cache.source = stream->id();
  cache.revision = stream->revision();
  cache.hidden = hidden;
  cache.currency = currency;
  // A whole list read on a worker came with its domain list made there under this filter.
  stream->setDomainFilter(hidden, currency);
  if (auto made = stream->takeDomainList(stream->revision(), hidden, currency, &cache.idHashes))
    cache.list = std::move(made);
  else
    cache.list = std::make_shared<TradeStatsList>(filterDomainTradeStats(records.list(), hidden, currency));
  return cache.list;
});

const Provider<std::shared_ptr<const std::vector<uint64_t>>> domainTradeIdHashesProvider(
    "domainTradeIdHashesProvider", [](Ref& ref) -> std::shared_ptr<const std::vector<uint64_t>> {
      const TradeStatsListPtr domain = ref.watch(domainTradeStatsProvider);
      if (!domain) return nullptr;
      const auto& sourceProvider =
          ref.watch(selectedContextProvider).size() == 1 ? dashboardStatsStreamProvider : tradeStatsStreamProvider;
      const TradeStatsRecords& records = StreamNotifier<TradeStatsRecords>::liveValue(ref.watch(sourceProvider));
      if (records.shared() == domain) return std::make_shared<const std::vector<uint64_t>>(records.idHashes());
      const DomainListCache& cache = *ref.read(domainListCacheProvider);
      if (cache.list == domain && cache.idHashes.size() == domain->size())
        return std::make_shared<const std::vector<uint64_t>>(cache.idHashes);
      return nullptr;
    });

namespace dashboard {
const Provider<TradeStatsListPtr> filteredTradeStatsProvider("dashboard.filteredTradeStatsProvider", [](Ref& ref) {
  return filterTradesByPeriod(ref.watch(domainTradeStatsProvider), ref.watch(selectedPeriodProvider),
                              ref.watch(customDateRangeProvider), ref.watch(lastNTradesCountProvider), nowMs(),
                              ref.watch(userTimezoneProvider));
});
}  // namespace dashboard

const Provider<SummaryMetrics> dashboardSummaryProvider("dashboardSummaryProvider", [](Ref& ref) {
  return StatisticsEngine::computeSummary(*ref.watch(dashboard::filteredTradeStatsProvider));
});

const Provider<DashboardBreakdown> dashboardBreakdownProvider("dashboardBreakdownProvider", [](Ref& ref) {
  return computeDashboardBreakdown(*ref.watch(dashboard::filteredTradeStatsProvider),
                                   ref.watch(dashboardMetricModeProvider));
});

const Provider<std::vector<EquityCurvePoint>> dashboardEquityCurveProvider(
    "dashboardEquityCurveProvider",
    [](Ref& ref) { return StatisticsEngine::computeEquityCurve(*ref.watch(dashboard::filteredTradeStatsProvider)); });

const Provider<GroupedMetrics> dashboardByDayOfWeekProvider("dashboardByDayOfWeekProvider", [](Ref& ref) {
  // entryWeekdayKey for the whole list: the zone's offset is looked up again only when an
  // entry falls outside the span the last one holds for.
  static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  stats_detail::LocalDays days(localZone());
  return StatisticsEngine::groupBy(*ref.watch(dashboard::filteredTradeStatsProvider), "Day of Week",
                                   [days](const TradeStats& t) mutable -> std::optional<std::string> {
                                     const auto at = entryKey(t);
                                     if (!at) return std::nullopt;
                                     // 1970-01-01 was a Thursday.
                                     return std::string(kDays[stats_detail::floorMod(days.of(*at) + 3, 7)]);
                                   });
});

const Provider<GroupedMetrics> dashboardBySymbolProvider("dashboardBySymbolProvider", [](Ref& ref) {
  return StatisticsEngine::groupBy(*ref.watch(dashboard::filteredTradeStatsProvider), "Symbol",
                                   [](const TradeStats& t) -> std::optional<std::string> {
                                     if (!t.ticker || t.ticker->empty()) return std::nullopt;
                                     return *t.ticker;
                                   });
});

}  // namespace vp::state
