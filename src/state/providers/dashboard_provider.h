#pragma once
// The one list of trades the analytics screens compute from, and the dashboard's figures.
//
// The domain list is the current sheet's statistics rows (of the one selected trade
// context, when exactly one is selected) as TradeStats, without hidden trades, in the
// single effective currency when there is one, ordered by entry. The filtered list cuts it
// to the dashboard's period; the summary, breakdown, equity curve and groupings follow the
// filtered list. A mentor's nested scope replaces the settable holders and the domain list;
// everything computed here follows the replacement.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "domain/statistics/group_metrics.h"
#include "domain/statistics/metric_mode.h"
#include "domain/statistics/period.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/summary_metrics.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_selection.h"

namespace vp::state {

inline const NotifierProvider<ValueNotifier<Period>> selectedPeriodProvider(
    "selectedPeriodProvider", [](Ref&) { return std::make_shared<ValueNotifier<Period>>(Period::today); });
inline const NotifierProvider<ValueNotifier<std::optional<DateRange>>> customDateRangeProvider(
    "customDateRangeProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<DateRange>>>(); });
inline constexpr int64_t kDefaultLastNTradesCount = 50;
inline const NotifierProvider<ValueNotifier<int64_t>> lastNTradesCountProvider(
    "lastNTradesCountProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(kDefaultLastNTradesCount); });

// The statistics records of the current sheet's one selected context; with none or several,
// the trades table's stream holds them and this one only their loading state and error.
extern const NotifierProvider<StreamNotifier<TradeStatsRecords>> dashboardStatsStreamProvider;
extern const Provider<TradeStatsListPtr> domainTradeStatsProvider;
// tradeIdHash of the domain list's trade ids, in its order, where they are kept beside the
// records (the stream's own list, or the filtered copy); null otherwise.
extern const Provider<std::shared_ptr<const std::vector<uint64_t>>> domainTradeIdHashesProvider;

namespace dashboard {
// The domain list cut to the dashboard's period, resolved against the clock at each
// recompute. (The trades grid has a holder of the same name for its own rows.)
extern const Provider<TradeStatsListPtr> filteredTradeStatsProvider;
}  // namespace dashboard

// The win/loss figures of the dashboard's cards. Counting by result and summing by value
// are independent: a "stop" trade with a positive value adds to lossCount and grossWin.
struct DashboardBreakdown {
  int64_t winCount = 0;
  int64_t lossCount = 0;
  int64_t breakEvenCount = 0;
  double grossWin = 0;
  double grossLoss = 0;
  double avgWin = 0;
  double avgLoss = 0;
  bool operator==(const DashboardBreakdown&) const = default;
};

extern const Provider<SummaryMetrics> dashboardSummaryProvider;
extern const Provider<DashboardBreakdown> dashboardBreakdownProvider;
extern const Provider<std::vector<EquityCurvePoint>> dashboardEquityCurveProvider;
extern const Provider<GroupedMetrics> dashboardByDayOfWeekProvider;
extern const Provider<GroupedMetrics> dashboardBySymbolProvider;

// ---- the computations behind the holders ----

// Rows to the domain list: hidden trades dropped, the one currency kept (trades without an
// asset go then), sorted by entry time (else entry date), ties and key-less pairs by trade
// id in byte order, trades with neither last.
TradeStatsList buildDomainTradeStats(const TradeStatsRows& rows, const TextSet& hiddenTradeIds,
                                     const std::optional<std::string>& singleCurrency);
// Records already in that order (a stream's) to the domain list of the filters: a copy of
// those kept.
TradeStatsList filterDomainTradeStats(const TradeStatsList& records, const TextSet& hiddenTradeIds,
                                      const std::optional<std::string>& singleCurrency);
// Puts the records of `tradeIds` (sorted, unique) into a domain list made by
// buildDomainTradeStats with the same filters, from their records now `recordsOf` (place for
// place; null where a trade has none now): replaced in place where a trade keeps its entry,
// else taken out and put in where the order says; trades without a record now go.
// `idHashes` holds tradeIdHash of the list's trade ids in its order, and is kept so (made
// first when not).
void updateDomainTradeStats(TradeStatsList& list, std::vector<uint64_t>& idHashes,
                            const std::vector<const TradeStats*>& recordsOf,
                            const std::vector<std::string>& tradeIds, const TextSet& hiddenTradeIds,
                            const std::optional<std::string>& singleCurrency);
// The period cut: all time keeps everything; last N keeps the N latest (none for 0, all for
// a negative N or one at or above the length); custom without a range keeps everything; any
// other period is resolved at `nowMs`, days read in `dayZone` (the machine's zone when none).
TradeStatsList filterTradesByPeriod(const TradeStatsList& trades, Period period,
                                    const std::optional<DateRange>& customRange, int64_t lastN, int64_t nowMs,
                                    const date::time_zone* dayZone = nullptr);
// The same over a shared list; a cut that keeps every trade returns `trades` itself.
TradeStatsListPtr filterTradesByPeriod(const TradeStatsListPtr& trades, Period period,
                                       const std::optional<DateRange>& customRange, int64_t lastN, int64_t nowMs,
                                       const date::time_zone* dayZone = nullptr);
DashboardBreakdown computeDashboardBreakdown(const TradeStatsList& trades, MetricMode mode);
// "Mon" ... "Sun" of the entry in local time; none without an entry date or time.
std::optional<std::string> entryWeekdayKey(const TradeStats& trade);

}  // namespace vp::state
