#include "state/providers/trades_table_stats.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "data/mappers/trade_stats_mapper.h"
#include "domain/statistics/report/best_worst_breakdown.h"
#include "domain/statistics/statistics_engine.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/hidden_trades_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_display_pipeline.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state {

namespace {

bool anyFilterOrSelection(Ref& ref) {
  for (const auto& [key, text] : ref.watch(filterStateProvider))
    if (!text.empty()) return true;
  return !ref.watch(selectedContextProvider).empty() || !ref.watch(selectedSourceProvider).empty() ||
         !ref.watch(selectedAssetClassProvider).empty();
}

}  // namespace

namespace {

// Hands each statistics row in view to `take`, in the stream's order: matched against the
// displayed trades only while a filter or selection is active, minus hidden trades, in the
// effective currencies. Both holders below read the rows through it, so the list of
// records is made without a copy of the rows in between.
template <class Take>
void forEachRowInView(Ref& ref, Take take) {
  const auto& rows = StreamNotifier<TradeStatsRows>::liveValue(ref.watch(tradeStatsStreamProvider));
  std::optional<std::unordered_set<std::string_view>> shown;
  if (anyFilterOrSelection(ref)) {
    shown.emplace();
    for (const auto& t : ref.watch(displayTradesProvider)) shown->insert(t->id);
  }
  const auto& hidden = ref.watch(hiddenTradeIdsProvider);
  const auto& effective = ref.watch(effectiveCurrencyProvider);
  for (const auto& r : rows) {
    if (shown && !shown->count(r.tradeId)) continue;
    if (!hidden.empty() && hidden.count(r.tradeId)) continue;
    if (!effective.empty() &&
        (!r.asset || std::find(effective.begin(), effective.end(), *r.asset) == effective.end()))
      continue;
    take(r);
  }
}

}  // namespace

const Provider<std::vector<db::TradeStatsDataData>> filteredTradeStatsProvider(
    "filteredTradeStatsProvider", [](Ref& ref) {
      std::vector<db::TradeStatsDataData> rows;
      forEachRowInView(ref, [&](const db::TradeStatsDataData& r) { rows.push_back(r); });
      return rows;
    });

namespace {

DetailedBreakdown breakdownOf(Ref& ref, const StatisticsEngine::List& trades) {
  const auto& columns = StreamNotifier<ColumnList>::liveValue(ref.watch(allColumnsProvider));
  const auto& rawValue = ref.watch(rawTradesProvider);
  // Nothing in view: the breakdown is empty whatever the flags say.
  if (trades.empty()) return StatisticsEngine::computeDetailedBreakdown(trades, nullptr, nullptr, nullptr);

  BoolByTradeId maps[3];
  const char* types[3] = {"RIGHT_LEVEL", "RIGHT_BIAS", "RIGHT_SETUP"};
  const db::TemplateColumn* flagColumns[3] = {};
  bool anyFlag = false;
  for (int i = 0; i < 3; ++i) anyFlag |= (flagColumns[i] = firstOfType(columns, types[i])) != nullptr;
  if (rawValue.value && anyFlag) {
    // The engine only asks about trades in view, and an empty map reads as no map: flags
    // of the other trades change nothing.
    std::unordered_set<std::string_view> inView;
    inView.reserve(trades.size());
    for (const auto& t : trades) inView.insert(t.tradeId);
    std::optional<CellLocator> cells[3];
    for (int i = 0; i < 3; ++i) {
      if (!flagColumns[i]) continue;
      cells[i].emplace(flagColumns[i]->id);
      maps[i].reserve(trades.size());
    }
    for (const auto& t : *rawValue.value) {
      if (!inView.count(t->id)) continue;
      for (int i = 0; i < 3; ++i) {
        if (!flagColumns[i]) continue;
        maps[i][t->id] = toBoolOrNull(cells[i]->find(t->data));
      }
    }
  }
  auto orNull = [](const BoolByTradeId& m) { return m.empty() ? nullptr : &m; };
  return StatisticsEngine::computeDetailedBreakdown(trades, /*rightBiasByTradeId=*/orNull(maps[1]),
                                                    /*rightLevelByTradeId=*/orNull(maps[0]),
                                                    /*rightSetupByTradeId=*/orNull(maps[2]));
}

}  // namespace

const Provider<std::shared_ptr<const BannerFigures>> bannerFiguresProvider("bannerFiguresProvider", [](Ref& ref) {
  auto figures = std::make_shared<BannerFigures>();
  // With no filter or selection, and at most one effective currency, the trades in view
  // are the domain list's (the rows minus hidden trades, in that currency): its records
  // are read as they are instead of a copy of every one.
  if (!anyFilterOrSelection(ref) && ref.watch(effectiveCurrencyProvider).size() <= 1) {
    const TradeStatsListPtr domain = ref.watch(domainTradeStatsProvider);
    static const StatisticsEngine::List kNone;
    const StatisticsEngine::List& trades = domain ? *domain : kNone;
    figures->summary = StatisticsEngine::computeSummary(trades);
    figures->breakdown = breakdownOf(ref, trades);
    return std::shared_ptr<const BannerFigures>(std::move(figures));
  }
  StatisticsEngine::List trades;
  forEachRowInView(ref, [&](const db::TradeStatsDataData& r) { trades.push_back(db::TradeStatsMapper::toDomain(r)); });
  figures->summary = StatisticsEngine::computeSummary(trades);
  figures->breakdown = breakdownOf(ref, trades);
  return std::shared_ptr<const BannerFigures>(std::move(figures));
});

const Provider<SummaryMetrics> summaryMetricsProvider("summaryMetricsProvider",
                                                      [](Ref& ref) { return ref.watch(bannerFiguresProvider)->summary; });

const Provider<DetailedBreakdown> detailedBreakdownProvider(
    "detailedBreakdownProvider", [](Ref& ref) { return ref.watch(bannerFiguresProvider)->breakdown; });

}  // namespace vp::state
