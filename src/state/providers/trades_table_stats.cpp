#include "state/providers/trades_table_stats.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "data/mappers/trade_stats_mapper.h"
#include "domain/statistics/report/best_worst_breakdown.h"
#include "domain/statistics/statistics_engine.h"
#include "state/providers/hidden_trades_provider.h"
#include "state/providers/trades_display_pipeline.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state {

namespace {

StatisticsEngine::List toDomain(const std::vector<db::TradeStatsDataData>& rows) {
  StatisticsEngine::List list;
  list.reserve(rows.size());
  for (const auto& r : rows) list.push_back(db::TradeStatsMapper::toDomain(r));
  return list;
}

bool anyFilterOrSelection(Ref& ref) {
  for (const auto& [key, text] : ref.watch(filterStateProvider))
    if (!text.empty()) return true;
  return !ref.watch(selectedContextProvider).empty() || !ref.watch(selectedSourceProvider).empty() ||
         !ref.watch(selectedAssetClassProvider).empty();
}

const db::TemplateColumn* firstOfType(const ColumnList& columns, const char* semanticType) {
  for (const auto& c : columns)
    if (c.semanticType && *c.semanticType == semanticType) return &c;
  return nullptr;
}

}  // namespace

const Provider<std::vector<db::TradeStatsDataData>> filteredTradeStatsProvider(
    "filteredTradeStatsProvider", [](Ref& ref) {
      std::vector<db::TradeStatsDataData> rows =
          StreamNotifier<TradeStatsRows>::liveValue(ref.watch(tradeStatsStreamProvider));
      if (anyFilterOrSelection(ref)) {
        std::unordered_set<std::string> shown;
        for (const auto& t : ref.watch(displayTradesProvider)) shown.insert(t->id);
        std::erase_if(rows, [&](const auto& r) { return !shown.count(r.tradeId); });
      }
      const auto& hidden = ref.watch(hiddenTradeIdsProvider);
      if (!hidden.empty()) std::erase_if(rows, [&](const auto& r) { return hidden.count(r.tradeId) > 0; });
      const auto& effective = ref.watch(effectiveCurrencyProvider);
      if (!effective.empty()) {
        std::erase_if(rows, [&](const auto& r) {
          return !r.asset || std::find(effective.begin(), effective.end(), *r.asset) == effective.end();
        });
      }
      return rows;
    });

namespace {
// The rows in view as TradeStats, made once for both the summary and the breakdown.
const Provider<std::shared_ptr<const StatisticsEngine::List>> filteredTradeStatsListProvider(
    "filteredTradeStatsListProvider", [](Ref& ref) {
      return std::make_shared<const StatisticsEngine::List>(toDomain(ref.watch(filteredTradeStatsProvider)));
    });
}  // namespace

const Provider<SummaryMetrics> summaryMetricsProvider("summaryMetricsProvider", [](Ref& ref) {
  return StatisticsEngine::computeSummary(*ref.watch(filteredTradeStatsListProvider));
});

const Provider<DetailedBreakdown> detailedBreakdownProvider("detailedBreakdownProvider", [](Ref& ref) {
  const StatisticsEngine::List& trades = *ref.watch(filteredTradeStatsListProvider);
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
});

}  // namespace vp::state
