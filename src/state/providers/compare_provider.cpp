/*
 * Cuts the domain list into two slices under the compare configuration and works out labels,
 * summaries and equity curves for them. The slice holders watch the list and the configuration
 * through sliceOf, which shares the whole list or has a resolver build a new one. The summary and
 * curve holders watch only their slice holder, so both figures of a slice come from the same
 * trades.
 */
#include "state/providers/compare_provider.h"

#include <algorithm>
#include <unordered_set>

namespace vp::state {

namespace {

// Joins several lambdas into one visitor, from which std::visit picks the one for the held
// alternative. A new alternative in CompareConfig does not compile until each visit here handles
// it.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Noon of the local calendar date `days` before the date of `now`. Stepping the date
// rather than the instant keeps "yesterday" and "last week" right across clock changes,
// and noon is never inside a gap.
int64_t localDateBefore(int64_t now, int days) {
  DateTimeFields f = fieldsAt(now, localZone());
  // For example, 3 March less 7 gives day -4, which becomes 24 February in a common year.
  f.day -= days;  // the conversion rolls the day over into the month before
  f.hour = 12;
  f.minute = f.second = f.millisecond = 0;
  return epochMsFromFields(f, localZone());
}

// Packs the local date so that integer order is date order: 5 March 2024 gives 20240305.
int32_t localDateKey(int64_t ms) {
  const auto f = fieldsAt(ms, localZone());
  return f.year * 10000 + f.month * 100 + f.day;
}

TradeStatsList byPeriod(const TradeStatsList& trades, Period period, int64_t at) {
  return PeriodResolver::filterByDateRange(trades, PeriodResolver::resolve(period, at));
}

// Positions [from, to) of the list.
TradeStatsList positions(const TradeStatsList& trades, size_t from, size_t to) {
  return TradeStatsList(trades.begin() + static_cast<std::ptrdiff_t>(from),
                        trades.begin() + static_cast<std::ptrdiff_t>(to));
}

// The sign is tested before the cast, since a negative count would turn into a huge unsigned one.
size_t sliceLength(const TradeStatsList& trades, int64_t n) {
  return n <= 0 ? 0 : std::min(static_cast<size_t>(n), trades.size());
}

}  // namespace

// Counts dates that have exits, not calendar days. With exits on 1, 2, 4 and 5 March and n = 2,
// slice 1 holds the trades of the 4th and 5th and slice 2 those of the 1st and 2nd.
TradeStatsList _tradingDaysSlice(const TradeStatsList& trades, int64_t n, int slice) {
  if (n <= 0) return {};
  // One key for each trade, at the same index; 0 stays for a trade without an exit time and is
  // tested in the last loop.
  std::vector<int32_t> keys(trades.size(), 0);
  std::vector<int32_t> dates;
  for (size_t i = 0; i < trades.size(); ++i) {
    if (!trades[i].exitTime) continue;
    keys[i] = localDateKey(*trades[i].exitTime);
    dates.push_back(keys[i]);
  }
  // Sorting must come before unique, which removes only neighbouring duplicates.
  std::sort(dates.begin(), dates.end(), std::greater<>());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  const auto count = static_cast<size_t>(n);
  // With three dates and n = 5, slice 1 takes all three, while slice 2 starts and ends at 3 and is
  // empty. With n = 2, slice 2 gets the one date left.
  const size_t first = slice == 1 ? 0 : std::min(count, dates.size());
  const size_t last = std::min(first + count, dates.size());
  if (first >= last) return {};
  // Dates are newest first: the set is the closed interval between the two picked ends.
  const int32_t newest = dates[first];
  const int32_t oldest = dates[last - 1];
  TradeStatsList out;
  for (size_t i = 0; i < trades.size(); ++i)
    if (keys[i] != 0 && keys[i] <= newest && keys[i] >= oldest) out.push_back(trades[i]);
  return out;
}

TradeStatsList _resolveSlice1(const TradeStatsList& trades, const CompareConfig& config, int64_t now) {
  return std::visit(
      Overloaded{
          [&](const ComparePeriodConfig& c) { return byPeriod(trades, c.period, now); },
          [&](const CompareTradingDaysConfig& c) { return _tradingDaysSlice(trades, c.days, 1); },
          [&](const CompareTradesConfig& c) {
            const size_t m = sliceLength(trades, c.count);
            // The list is in entry order, so its tail holds the latest entries.
            return positions(trades, trades.size() - m, trades.size());
          },
          [&](const CompareCustomConfig& c) { return PeriodResolver::filterByDateRange(trades, c.range1); },
      },
      config);
}

TradeStatsList _resolveSlice2(const TradeStatsList& trades, const CompareConfig& config, int64_t now) {
  return std::visit(
      Overloaded{
          [&](const ComparePeriodConfig& c) -> TradeStatsList {
            // Today and this week are resolved again at an earlier date; seven days back falls in
            // the previous week from whichever weekday. Month and quarter vary in length, so they
            // use the periods made for them. Other periods have no counterpart here and give the
            // whole list.
            switch (c.period) {
              case Period::today:
                return byPeriod(trades, Period::today, localDateBefore(now, 1));
              case Period::thisWeek:
                return byPeriod(trades, Period::thisWeek, localDateBefore(now, 7));
              case Period::thisMonth:
                return byPeriod(trades, Period::lastMonth, now);
              case Period::thisQuarter:
                return byPeriod(trades, Period::lastQuarter, now);
              default:
                return trades;
            }
          },
          [&](const CompareTradingDaysConfig& c) { return _tradingDaysSlice(trades, c.days, 2); },
          [&](const CompareTradesConfig& c) {
            const size_t m = sliceLength(trades, c.count);
            const size_t end = trades.size() - m;
            // With 50 trades and a count of 20, slice 2 is positions 10 to 29. With 30 trades only
            // 10 remain before the last 20, and the test keeps the unsigned subtraction from
            // wrapping.
            return positions(trades, end >= m ? end - m : 0, end);
          },
          [&](const CompareCustomConfig& c) { return PeriodResolver::filterByDateRange(trades, c.range2); },
      },
      config);
}

namespace {

// The named cases match those with an earlier period in _resolveSlice2; a period added there needs
// its pair of names here too.
std::string periodLabel(Period p, bool first) {
  switch (p) {
    case Period::today:
      return first ? "Today" : "Yesterday";
    case Period::thisWeek:
      return first ? "This Week" : "Last Week";
    case Period::thisMonth:
      return first ? "This Month" : "Last Month";
    case Period::thisQuarter:
      return first ? "This Quarter" : "Last Quarter";
    default:
      return first ? "Period 1" : "Period 2";
  }
}

std::string label(const CompareConfig& config, bool first) {
  return std::visit(Overloaded{
                        [&](const ComparePeriodConfig& c) { return periodLabel(c.period, first); },
                        [&](const CompareTradingDaysConfig& c) {
                          return std::string(first ? "Last " : "Prev ") + std::to_string(c.days) + " days";
                        },
                        [&](const CompareTradesConfig& c) {
                          return std::string(first ? "Last " : "Prev ") + std::to_string(c.count) + " trades";
                        },
                        [&](const CompareCustomConfig&) { return std::string(first ? "Range 1" : "Range 2"); },
                    },
                    config);
}

// A custom slice without its range is the domain list itself: hand it on, no copy.
bool keepsWholeList(const CompareConfig& config, int slice) {
  const auto* c = std::get_if<CompareCustomConfig>(&config);
  return c && !(slice == 1 ? c->range1 : c->range2);
}

// Both inputs are watched before the first return, so the holder follows the configuration even
// while there is no list.
TradeStatsListPtr sliceOf(Ref& ref, int slice) {
  const TradeStatsListPtr& all = ref.watch(domainTradeStatsProvider);
  const CompareConfig& config = ref.watch(compareConfigProvider);
  // An empty list stands in for a missing one, so the summary and curve holders can dereference
  // the slice without a test.
  if (!all) return std::make_shared<const TradeStatsList>();
  if (keepsWholeList(config, slice)) return all;
  // The current time is taken by the resolver's default argument on each run, so a relative period
  // stays as resolved until the holder computes again.
  return std::make_shared<const TradeStatsList>(slice == 1 ? _resolveSlice1(*all, config)
                                                           : _resolveSlice2(*all, config));
}

}  // namespace

std::string compareLabel1(const CompareConfig& config) { return label(config, true); }
std::string compareLabel2(const CompareConfig& config) { return label(config, false); }

const Provider<TradeStatsListPtr> compareTrades1Provider("compareTrades1Provider",
                                                         [](Ref& ref) { return sliceOf(ref, 1); });
const Provider<TradeStatsListPtr> compareTrades2Provider("compareTrades2Provider",
                                                         [](Ref& ref) { return sliceOf(ref, 2); });
const Provider<SummaryMetrics> compareSummary1Provider("compareSummary1Provider", [](Ref& ref) {
  return StatisticsEngine::computeSummary(*ref.watch(compareTrades1Provider));
});
const Provider<SummaryMetrics> compareSummary2Provider("compareSummary2Provider", [](Ref& ref) {
  return StatisticsEngine::computeSummary(*ref.watch(compareTrades2Provider));
});
const Provider<std::vector<EquityCurvePoint>> compareEquity1Provider("compareEquity1Provider", [](Ref& ref) {
  return StatisticsEngine::computeEquityCurve(*ref.watch(compareTrades1Provider));
});
const Provider<std::vector<EquityCurvePoint>> compareEquity2Provider("compareEquity2Provider", [](Ref& ref) {
  return StatisticsEngine::computeEquityCurve(*ref.watch(compareTrades2Provider));
});

}  // namespace vp::state
