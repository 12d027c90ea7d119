#include "state/providers/datetime_settings_provider.h"
#include "state/providers/equity_provider.h"

#include <algorithm>

#include "data/database/app_database.h"
#include "data/mappers/trade_stats_mapper.h"
#include "domain/utils/time_utils.h"
#include "state/providers/database_provider.h"
#include "state/providers/first_read_on_worker.h"
#include "state/providers/sheets_provider.h"

namespace vp::state {

std::string toText(EquityCompareMode mode) {
  return mode == EquityCompareMode::single ? "EquityCompareMode.single" : "EquityCompareMode.liveVsBacktest";
}

TradeStatsList toExitOrderedTrades(const TradeStatsRows& rows) {
  TradeStatsList out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(db::TradeStatsMapper::toDomain(row));
  std::stable_sort(out.begin(), out.end(), [](const TradeStats& a, const TradeStats& b) {
    if (a.exitTime && b.exitTime) return *a.exitTime < *b.exitTime;
    return a.exitTime.has_value() && !b.exitTime.has_value();
  });
  return out;
}

TradeStatsListPtr filterTradesByPeriod(Ref& ref, const TradeStatsListPtr& trades) {
  const Period period = ref.watch(selectedPeriodProvider);
  std::optional<DateRange> range;
  int64_t lastN = kDefaultLastNTradesCount;
  if (period == Period::custom) range = ref.watch(customDateRangeProvider);
  if (period == Period::lastNTrades) lastN = ref.watch(lastNTradesCountProvider);
  return filterTradesByPeriod(trades, period, range, lastN, nowMs(), ref.watch(userTimezoneProvider));
}

const Provider<EquityCurve> equityCurveProvider("equityCurveProvider", [](Ref& ref) {
  return StatisticsEngine::computeEquityCurve(*ref.watch(dashboard::filteredTradeStatsProvider));
});

namespace {

std::shared_ptr<StreamNotifier<TradeStatsRows>> contextStream(Ref& ref, const char* context) {
  const auto& sheet = ref.watch(currentSheetProvider);
  // Still loading, or no sheet at all: one empty list.
  if (!sheet.value || !*sheet.value) return StreamNotifier<TradeStatsRows>::single({});
  auto db = ref.watch(databaseProvider);
  // A large sheet's rows are read on a worker; the chart waits with a spinner meanwhile.
  const bool onWorker = firstReadOnWorker(*db, (*sheet.value)->id);
  return TradeStatsStream::follow(std::move(db), (*sheet.value)->id, std::string(context), onWorker);
}

}  // namespace

const NotifierProvider<StreamNotifier<TradeStatsRows>> liveStatsStreamProvider(
    "liveStatsStreamProvider", [](Ref& ref) { return contextStream(ref, "live"); });
const NotifierProvider<StreamNotifier<TradeStatsRows>> backtestStatsStreamProvider(
    "backtestStatsStreamProvider", [](Ref& ref) { return contextStream(ref, "backtest"); });

const Provider<TradeStatsListPtr> equityLiveTradesProvider("equityLiveTradesProvider", [](Ref& ref) {
  return std::make_shared<const TradeStatsList>(
      toExitOrderedTrades(StreamNotifier<TradeStatsRows>::liveValue(ref.watch(liveStatsStreamProvider))));
});
const Provider<TradeStatsListPtr> equityBacktestTradesProvider("equityBacktestTradesProvider", [](Ref& ref) {
  return std::make_shared<const TradeStatsList>(
      toExitOrderedTrades(StreamNotifier<TradeStatsRows>::liveValue(ref.watch(backtestStatsStreamProvider))));
});

// The two context curves are only drawn when compared: until then neither context's rows
// are read or held (each would be another copy of the sheet's statistics rows).
const Provider<EquityCurve> equityLiveCurveProvider("equityLiveCurveProvider", [](Ref& ref) {
  if (ref.watch(equityCompareModeProvider) != EquityCompareMode::liveVsBacktest) return EquityCurve{};
  return StatisticsEngine::computeEquityCurve(*filterTradesByPeriod(ref, ref.watch(equityLiveTradesProvider)));
});
const Provider<EquityCurve> equityBacktestCurveProvider("equityBacktestCurveProvider", [](Ref& ref) {
  if (ref.watch(equityCompareModeProvider) != EquityCompareMode::liveVsBacktest) return EquityCurve{};
  return StatisticsEngine::computeEquityCurve(*filterTradesByPeriod(ref, ref.watch(equityBacktestTradesProvider)));
});

}  // namespace vp::state
