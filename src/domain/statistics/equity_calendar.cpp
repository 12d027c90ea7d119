/*
 * Builds two views of closed trades: a running total after each exit, and totals per calendar day.
 * Trades without an exit time appear in neither. The curve sorts light references to the trades
 * before adding them up, because each point depends on those before it. The calendar takes trades
 * in any order and groups them by local day in the display zone. Both count a missing R or P&L as
 * 0.
 */
#include <map>
#include <tuple>

#include "domain/statistics/stats_internal.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/compensated_sum.h"
#include "domain/utils/time_utils.h"

// The equity curve and the calendar's days.

namespace vp {

using namespace stats_detail;

std::vector<EquityCurvePoint> StatisticsEngine::computeEquityCurve(const List& trades) {
  std::vector<EquityCurvePoint> out;
  CompensatedSum cumR, cumPnl;
  int64_t index = 0;
  // By exit time, ties by trade id; trades without an exit are left out.
  std::vector<std::pair<int64_t, uint32_t>> order;
  order.reserve(trades.size());
  for (size_t i = 0; i < trades.size(); ++i)
    if (trades[i].exitTime) order.emplace_back(*trades[i].exitTime, static_cast<uint32_t>(i));
  // The id settles equal exit times, so the curve doesn't depend on the order the trades arrived
  // in.
  const auto before = [&](const std::pair<int64_t, uint32_t>& a, const std::pair<int64_t, uint32_t>& b) {
    if (a.first != b.first) return a.first < b.first;
    return trades[a.second].tradeId < trades[b.second].tradeId;
  };
  // Input already in order costs one linear check instead of a sort.
  if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
  out.reserve(order.size());
  for (const auto& [exit, at] : order) {
    const TradeStats* t = &trades[at];
    EquityCurvePoint p;
    p.tradeIndex = index++;
    p.tradeId = t->tradeId;
    p.exitTime = *t->exitTime;
    // The trade still gets its point: R of 1, none and -0.5 gives cumulative values 1, 1 and 0.5.
    p.rValue = t->effectiveNetR().value_or(0);
    p.pnlNet = t->pnlNet.value_or(0);
    cumR += p.rValue;
    cumPnl += p.pnlNet;
    p.cumulativeR = cumR.value();
    p.cumulativePnl = cumPnl.value();
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<CalendarDay> StatisticsEngine::computeCalendarData(const List& trades,
                                                               const date::time_zone* displayZone) {
  // Without a display zone, days are cut in UTC.
  const auto* zone = displayZone ? displayZone : utcZone();
  struct DayTotals {
    CalendarDay day;
    CompensatedSum r, pnl;
  };
  // Ordered by day number, so the output comes out in ascending date order.
  std::map<int64_t, DayTotals> byDay;  // civil day number -> aggregate
  // Trades come ordered by time, so most fall on the day (and in the zone's offset period)
  // of the one before.
  LocalDays localDays(zone);
  // Remembers the last trade's day to save a lookup; inserting into a map leaves its iterators
  // valid.
  auto it = byDay.end();
  for (const auto& t : trades) {
    if (!t.exitTime) continue;
    const int64_t dayNumber = localDays.of(*t.exitTime);
    // The end test must come first, as the end iterator can't be dereferenced.
    if (it == byDay.end() || it->first != dayNumber) {
      bool inserted = false;
      std::tie(it, inserted) = byDay.try_emplace(dayNumber);
      if (inserted) it->second.day.date = localMidnightOfDay(dayNumber);
    }
    CalendarDay& d = it->second.day;
    ++d.tradesCount;
    // Goes by result code, not by the sign of R, so a day's wins and losses may add up to less
    // than its trades.
    if (isWin(t.tradeResult)) ++d.winCount;
    if (isLoss(t.tradeResult)) ++d.lossCount;
    it->second.r += t.effectiveNetR().value_or(0);
    it->second.pnl += t.pnlNet.value_or(0);
  }
  std::vector<CalendarDay> out;
  out.reserve(byDay.size());
  for (auto& [day, value] : byDay) {
    // The compensated sums live beside the day and are written into it only once all trades are
    // in.
    value.day.totalR = value.r.value();
    value.day.totalPnlNet = value.pnl.value();
    out.push_back(std::move(value.day));
  }
  return out;
}

}  // namespace vp
