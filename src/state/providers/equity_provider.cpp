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

namespace {

EquityCurve makeCurve(const TradeStatsRows& rows, const EquityCurveCut& cut) {
  const auto trades = std::make_shared<const TradeStatsList>(toExitOrderedTrades(rows));
  return StatisticsEngine::computeEquityCurve(
      *filterTradesByPeriod(trades, cut.period, cut.range, cut.lastN, cut.now, cut.zone));
}

// What a curve reads of the rows: their ids, entry and exit times and the figures of their
// net R and money. Copied on the UI thread, as the stream may change its rows in place while
// the worker reads: the ids as shared texts (a reference count each), the rest as plain
// numbers, so the copy allocates nothing per row. The worker makes rows of them again for
// the same mapping.
struct EquityCurveFigures {
  std::optional<int64_t> entryDate, entryTime, exitTime;
  std::optional<double> rValueNet, pnlNet, plannedRiskDollars, riskDollars;
};
struct EquityCurveInput {
  std::vector<SharedString> ids;
  std::vector<EquityCurveFigures> figures;

  explicit EquityCurveInput(const TradeStatsRows& rows) {
    ids.reserve(rows.size());
    figures.reserve(rows.size());
    for (const auto& r : rows) {
      ids.push_back(r.tradeId);
      figures.push_back({r.entryDate, r.entryTime, r.exitTime, r.rValueNet, r.pnlNet, r.plannedRiskDollars, r.riskDollars});
    }
  }
  TradeStatsRows rows() const {
    TradeStatsRows out(figures.size());
    for (size_t i = 0; i < figures.size(); ++i) {
      auto& r = out[i];
      const auto& f = figures[i];
      r.tradeId = ids[i];
      r.entryDate = f.entryDate;
      r.entryTime = f.entryTime;
      r.exitTime = f.exitTime;
      r.rValueNet = f.rValueNet;
      r.pnlNet = f.pnlNet;
      r.plannedRiskDollars = f.plannedRiskDollars;
      r.riskDollars = f.riskDollars;
    }
    return out;
  }
};

std::shared_ptr<EquityCurveWork> curveWork(Ref& ref, const NotifierProvider<StreamNotifier<TradeStatsRows>>& source,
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
  const TradeStatsRows& rows = StreamNotifier<TradeStatsRows>::liveValue(stream);
  // Without an event loop there is no thread to hand the curve back to.
  if (rows.size() <= ref.watch(equityCurveInlineRowsProvider) || QCoreApplication::instance() == nullptr) {
    n->land(AsyncValue<EquityCurve>::data(makeCurve(rows, cut)));
    return n;
  }
  auto input = std::make_shared<const EquityCurveInput>(rows);
  landFromWorker<EquityCurve>(std::weak_ptr<EquityCurveWork>(n),
                              [input = std::move(input), cut] { return makeCurve(input->rows(), cut); }, EquityCurve{});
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
