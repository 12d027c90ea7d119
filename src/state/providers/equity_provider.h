#pragma once
// The state of the equity screen: which of its two charts shows, the curve of the
// dashboard's period-cut trades, and the curves of the current sheet's live and backtest
// trades cut to the same period.
//
// The live and backtest lists hold every trade of their context in the sheet: the hidden
// trades, the currency choice and the context choice of the trades table do not apply.
// They are ordered by exit time, trades without one last, so "the last N trades" of a
// last-N period are the latest closed ones and the open ones.
#include <memory>
#include <string>
#include <vector>

#include "domain/statistics/statistics_engine.h"
#include "state/container/provider_container.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/worker_figures.h"

namespace vp::state {

enum class EquityCompareMode { single, liveVsBacktest };
// "EquityCompareMode.single", "EquityCompareMode.liveVsBacktest".
std::string toText(EquityCompareMode mode);

// Kept for the run: leaving the screen keeps the choice, a new run starts at `single`.
inline const NotifierProvider<ValueNotifier<EquityCompareMode>> equityCompareModeProvider(
    "equityCompareModeProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<EquityCompareMode>>(EquityCompareMode::single); });

using EquityCurve = std::vector<EquityCurvePoint>;

// The curve of the dashboard's filtered list (the dashboard's own curve is the same).
extern const Provider<EquityCurve> equityCurveProvider;

// The same curve as it is made: a list of more trades than `equityCurveInlineRowsProvider`
// is ordered and summed on a worker, so a large journal's first visit does not hold the UI.
// Loading meanwhile, holding the curve of the list before (when there is one); the curve of
// the latest list wins. Shared, so the chart's labels and tooltips take it without a copy.
using EquityCurvePtr = std::shared_ptr<const EquityCurve>;
extern const NotifierProvider<WorkerFigures<EquityCurvePtr>> equityCurveWorkProvider;

// The current sheet's trades of context "live" / "backtest", in exit order; one empty list
// without a sheet. A failed read keeps the trades it delivered last.
extern const NotifierProvider<StreamNotifier<TradeStatsRecords>> liveStatsStreamProvider;
extern const NotifierProvider<StreamNotifier<TradeStatsRecords>> backtestStatsStreamProvider;
extern const Provider<TradeStatsListPtr> equityLiveTradesProvider;
extern const Provider<TradeStatsListPtr> equityBacktestTradesProvider;
extern const Provider<EquityCurve> equityLiveCurveProvider;
extern const Provider<EquityCurve> equityBacktestCurveProvider;

// The live and backtest curves as they are made: a context of more rows than
// `equityCurveInlineRowsProvider` is mapped, ordered, cut and summed on a worker, so its
// rows' arrival does not hold the UI. Loading meanwhile, holding the curve made before (when
// there is one); the curve of the latest rows and period wins, an earlier one is dropped.
// Empty data outside the compare mode, without reading the context's rows.
class EquityCurveWork : public AsyncNotifier<EquityCurve> {
 public:
  void land(AsyncValue<EquityCurve> value) { this->setState(std::move(value)); }
};
extern const NotifierProvider<EquityCurveWork> equityLiveCurveWorkProvider;
extern const NotifierProvider<EquityCurveWork> equityBacktestCurveWorkProvider;
extern const Provider<size_t> equityCurveInlineRowsProvider;

// The trades of `trades` in the dashboard's selected period. It watches the period, and
// the custom range only under `custom` and N only under `lastNTrades`, so the caller is
// recomputed exactly when its cut can change. The last N follow the caller's order.
TradeStatsListPtr filterTradesByPeriod(Ref& ref, const TradeStatsListPtr& trades);

// Rows to records, sorted by exit time ascending; trades without one after the others,
// in the order they came (a stable sort), as are trades sharing one exit time.
TradeStatsList toExitOrderedTrades(const TradeStatsRows& rows);
// The same of a stream's records: as their rows, in the order those are read, would be.
TradeStatsList toExitOrderedTrades(const TradeStatsList& records);

}  // namespace vp::state
