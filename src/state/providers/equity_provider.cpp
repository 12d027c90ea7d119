#include "state/providers/datetime_settings_provider.h"
#include "state/providers/equity_provider.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

#include "data/database/app_database.h"
#include "data/mappers/trade_stats_mapper.h"
#include "domain/utils/time_utils.h"
#include "state/providers/database_provider.h"
#include "state/providers/first_read_on_worker.h"
#include "services/platform/worker_pool.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/worker_figures.h"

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

TradeStatsList toExitOrderedTrades(const TradeStatsList& records) {
  TradeStatsList out(records);
  // Ties as the stable sort of the rows leaves them: in the order the rows are read.
  std::sort(out.begin(), out.end(), [](const TradeStats& a, const TradeStats& b) {
    if (a.exitTime && b.exitTime && *a.exitTime != *b.exitTime) return *a.exitTime < *b.exitTime;
    if (a.exitTime.has_value() != b.exitTime.has_value()) return a.exitTime.has_value();
    return newestFirstBefore(a, b);
  });
  return out;
}

namespace {

// The period cut of the compare curves, read on the UI thread.
struct EquityCurveCut {
  Period period = Period::allTime;
  std::optional<DateRange> range;
  int64_t lastN = kDefaultLastNTradesCount;
  int64_t now = 0;
  const date::time_zone* zone = nullptr;
};

// It watches the range only under `custom` and N only under `lastNTrades`, as the curve
// can change with them only then.
EquityCurveCut watchCut(Ref& ref) {
  EquityCurveCut cut;
  cut.period = ref.watch(selectedPeriodProvider);
  if (cut.period == Period::custom) cut.range = ref.watch(customDateRangeProvider);
  if (cut.period == Period::lastNTrades) cut.lastN = ref.watch(lastNTradesCountProvider);
  cut.now = nowMs();
  cut.zone = ref.watch(userTimezoneProvider);
  return cut;
}

}  // namespace

TradeStatsListPtr filterTradesByPeriod(Ref& ref, const TradeStatsListPtr& trades) {
  const EquityCurveCut cut = watchCut(ref);
  return filterTradesByPeriod(trades, cut.period, cut.range, cut.lastN, cut.now, cut.zone);
}

// A few thousand rows make their curve in a few milliseconds.
const Provider<size_t> equityCurveInlineRowsProvider("equityCurveInlineRowsProvider",
                                                     [](Ref&) { return size_t(5000); });

const NotifierProvider<WorkerFigures<EquityCurvePtr>> equityCurveWorkProvider(
    "equityCurveWorkProvider", [](Ref& ref) {
      TradeStatsListPtr trades = ref.watch(dashboard::filteredTradeStatsProvider);
      const bool now = trades->size() <= ref.watch(equityCurveInlineRowsProvider);
      return workOutFigures<EquityCurvePtr>(ref, now, [trades] {
        return std::make_shared<const EquityCurve>(StatisticsEngine::computeEquityCurve(*trades));
      });
    });

const Provider<EquityCurve> equityCurveProvider("equityCurveProvider", [](Ref& ref) {
  const EquityCurvePtr& curve = figuresNow(ref.watch(equityCurveWorkProvider));
  return curve ? *curve : EquityCurve{};
});

namespace {

std::shared_ptr<StreamNotifier<TradeStatsRecords>> contextStream(Ref& ref, const char* context) {
  const auto& sheet = ref.watch(currentSheetProvider);
  // Still loading, or no sheet at all: one empty list.
  if (!sheet.value || !*sheet.value) return StreamNotifier<TradeStatsRecords>::single({});
  auto db = ref.watch(databaseProvider);
  // A large sheet's rows are read on a worker; the chart waits with a spinner meanwhile.
  const bool onWorker = firstReadOnWorker(*db, (*sheet.value)->id);
  return TradeStatsStream::follow(std::move(db), (*sheet.value)->id, std::string(context), onWorker);
}

}  // namespace

const NotifierProvider<StreamNotifier<TradeStatsRecords>> liveStatsStreamProvider(
    "liveStatsStreamProvider", [](Ref& ref) { return contextStream(ref, "live"); });
const NotifierProvider<StreamNotifier<TradeStatsRecords>> backtestStatsStreamProvider(
    "backtestStatsStreamProvider", [](Ref& ref) { return contextStream(ref, "backtest"); });

const Provider<TradeStatsListPtr> equityLiveTradesProvider("equityLiveTradesProvider", [](Ref& ref) {
  return std::make_shared<const TradeStatsList>(
      toExitOrderedTrades(StreamNotifier<TradeStatsRecords>::liveValue(ref.watch(liveStatsStreamProvider)).list()));
});
const Provider<TradeStatsListPtr> equityBacktestTradesProvider("equityBacktestTradesProvider", [](Ref& ref) {
  return std::make_shared<const TradeStatsList>(
      toExitOrderedTrades(StreamNotifier<TradeStatsRecords>::liveValue(ref.watch(backtestStatsStreamProvider)).list()));
});

namespace {

EquityCurve makeCurve(const TradeStatsList& records, const EquityCurveCut& cut) {
  const auto trades = std::make_shared<const TradeStatsList>(toExitOrderedTrades(records));
  return StatisticsEngine::computeEquityCurve(
      *filterTradesByPeriod(trades, cut.period, cut.range, cut.lastN, cut.now, cut.zone));
}

std::shared_ptr<EquityCurveWork> curveWork(Ref& ref, const NotifierProvider<StreamNotifier<TradeStatsRecords>>& source,
                                           const std::string& context) {
  auto n = std::make_shared<EquityCurveWork>();
  if (ref.watch(equityCompareModeProvider) != EquityCompareMode::liveVsBacktest) {
    n->land(AsyncValue<EquityCurve>::data({}));
    return n;
  }
  n = keepPreviousWhileLoading(ref, std::move(n), context);
  const auto& stream = ref.watch(source);
  if (stream.isLoading() && !stream.value) return n;
  const EquityCurveCut cut = watchCut(ref);
  const TradeStatsRecords& records = StreamNotifier<TradeStatsRecords>::liveValue(stream);
  // Without an event loop there is no thread to hand the curve back to.
  if (records.size() <= ref.watch(equityCurveInlineRowsProvider) || QCoreApplication::instance() == nullptr) {
    n->land(AsyncValue<EquityCurve>::data(makeCurve(records.list(), cut)));
    return n;
  }
  // The list held never changes: a commit meanwhile changes a copy of it.
  landFromWorker<EquityCurve>(std::weak_ptr<EquityCurveWork>(n),
                              [list = records.shared(), cut] { return makeCurve(*list, cut); }, EquityCurve{});
  return n;
}

const EquityCurve& curveOf(const AsyncValue<EquityCurve>& work) {
  static const EquityCurve kNone;
  return work.value ? *work.value : kNone;
}

}  // namespace

// The two context curves are only drawn when compared: until then neither context's rows
// are read or held (each would be another copy of the sheet's statistics rows).
const NotifierProvider<EquityCurveWork> equityLiveCurveWorkProvider(
    "equityLiveCurveWorkProvider", [](Ref& ref) { return curveWork(ref, liveStatsStreamProvider, "live"); });
const NotifierProvider<EquityCurveWork> equityBacktestCurveWorkProvider(
    "equityBacktestCurveWorkProvider", [](Ref& ref) { return curveWork(ref, backtestStatsStreamProvider, "backtest"); });

const Provider<EquityCurve> equityLiveCurveProvider("equityLiveCurveProvider", [](Ref& ref) {
  return curveOf(ref.watch(equityLiveCurveWorkProvider));
});
const Provider<EquityCurve> equityBacktestCurveProvider("equityBacktestCurveProvider", [](Ref& ref) {
  return curveOf(ref.watch(equityBacktestCurveWorkProvider));
});

}  // namespace vp::state
