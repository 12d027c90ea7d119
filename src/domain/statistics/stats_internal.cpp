/*
 * Measures lists of trades by result code, R and money, and adds values up per calendar day of a
 * zone. The lists hold pointers into the caller's trades, so those records must outlive them and
 * stay where they are. A day sum starts in DayTotals::add, which sends each new instant to
 * addToNewRun; that asks LocalDays for the day and stores the value in a dense window, or in a
 * hash table once the window would pass its bound. Both classes cache state between calls, so one
 * object must not be used from several threads at once.
 */
#include "domain/statistics/stats_internal.h"

#include <algorithm>

#include <date/tz.h>

#include "domain/utils/compensated_sum.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace stats_detail {

Refs refsOf(const std::vector<TradeStats>& trades) {
  Refs out;
  out.reserve(trades.size());
  for (const auto& t : trades) out.push_back(&t);
  return out;
}

Refs chronologicalRefs(const Refs& trades) {
  Refs out;
  out.reserve(trades.size());
  // Dropping trades without an exit time here is what lets the comparator below dereference
  // exitTime unchecked.
  for (const auto* t : trades)
    if (t->exitTime) out.push_back(t);
  std::sort(out.begin(), out.end(), [](const TradeStats* a, const TradeStats* b) {
    if (*a->exitTime != *b->exitTime) return *a->exitTime < *b->exitTime;
    return a->tradeId < b->tradeId;
  });
  return out;
}

bool isWin(const SharedText& code) {
  // A missing code is neither a win nor a loss, so such a trade stays out of the win rate
  // altogether.
  if (!code) return false;
  return matchesLower<"take">(*code) || matchesLower<"manual_tp">(*code) || matchesLower<"trailed">(*code);
}

bool isLoss(const SharedText& code) {
  if (!code) return false;
  return matchesLower<"stop">(*code) || matchesLower<"manual_sl">(*code);
}

double winRateByCode(const Refs& trades) {
  int64_t wins = 0, losses = 0;
  for (const auto* t : trades) {
    if (isWin(t->tradeResult))
      ++wins;
    else if (isLoss(t->tradeResult))
      ++losses;
  }
  // Undecided codes count on neither side: 3 wins, 1 loss and 2 others give 3 / 4, a rate of 75.
  if (wins + losses == 0) return 0;
  return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
}

double sumR(const Refs& trades) {
  return compensatedSum(trades, [](const TradeStats* t) { return t->effectiveNetR().value_or(0); });
}

double sumPnl(const Refs& trades) {
  return compensatedSum(trades, [](const TradeStats* t) { return t->pnlNet.value_or(0); });
}

double profitFactorOf(double grossWin, double grossLoss) {
  // The loss is taken as a magnitude; a negative one would turn the factor negative.
  if (grossLoss == 0) return grossWin > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return grossWin / grossLoss;
}

int64_t civilDays(int year, int month, int day) {
  // Howard Hinnant's days_from_civil.
  int64_t y = year - (month <= 2 ? 1 : 0);
  // The shift by 399 makes the division round down for negative years: y = -1 gives era -1 and
  // year 399 within it.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Months count from March, so the leap day ends the year and needs no special case. For
  // 1970-01-01, y is 1969, era 4, yoe 369, mp 10, doy 306 and doe 135080, and 584388 + 135080 -
  // 719468 is 0.
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t localMidnightOfDay(int64_t day) {
  // The day's civil date is the date of its midnight in UTC.
  return epochMsFromFields(utcFields(day * 86'400'000LL), localZone());
}

namespace {
// Rounds down where plain division truncates toward zero, so -1 ms falls in day -1 and not in day
// 0. Exact quotients need no correction.
int64_t floorDivBy(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

LocalDays::LocalDays(const date::time_zone* zone) : _zone(zone ? zone : utcZone()) {}

int64_t LocalDays::offsetMs(int64_t epochMs) {
  const int64_t s = floorDivBy(epochMs, 1000);
  // The cached period includes its begin and excludes its end, so an instant exactly at a change
  // of offset triggers a new lookup.
  if (!_hasPeriod || s < _beginS || s >= _endS) {
    const date::sys_info info = _zone->get_info(date::sys_seconds(std::chrono::seconds(s)));
    _beginS = info.begin.time_since_epoch().count();
    _endS = info.end.time_since_epoch().count();
    _offsetMs = std::chrono::duration_cast<std::chrono::milliseconds>(info.offset).count();
    _hasPeriod = true;
  }
  return _offsetMs;
}

// Shifts to local time before dividing: 82,800,000 ms (23:00 UTC) at an offset of +2 hours becomes
// 90,000,000, which is day 1.
int64_t LocalDays::of(int64_t epochMs) { return floorDivBy(epochMs + offsetMs(epochMs), 86'400'000); }

DayTotals::DayTotals(const date::time_zone* zone, size_t expected)
    : _localDays(zone), _maxSpan(4 * expected + 4096) {}

void DayTotals::addToNewRun(int64_t instantMs, double value) {
  // Once scattered, add() sends repeated instants here too, and this check still spares them the
  // conversion.
  const int64_t day = _haveLast && instantMs == _lastInstant ? _lastDay : _localDays.of(instantMs);
  _haveLast = true;
  _lastInstant = instantMs;
  _lastDay = day;
  if (!_scattered && !widen(day)) scatter();
  if (_scattered) {
    _byDay[day] += value;
    return;
  }
  // Computed after widen(), which may have moved _lo. add() writes through this slot without
  // checking it again.
  _lastSlot = static_cast<size_t>(day - _lo);
  _sums[_lastSlot] += value;
  // Marks the day as met, so that a day whose values sum to 0 is still reported.
  _seen[_lastSlot] = 1;
}

// Makes the window cover `day`, with room to spare on the side it grew; false when that
// would pass the bound.
bool DayTotals::widen(int64_t day) {
  const auto size = static_cast<int64_t>(_sums.size());
  if (size == 0) {
    _lo = day;
    _sums.assign(64, 0.0);
    _seen.assign(64, 0);
    return true;
  }
  if (day >= _lo && day < _lo + size) return true;
  const int64_t lo = std::min(_lo, day), hi = std::max(_lo + size - 1, day);
  // Unsigned arithmetic keeps the span well defined even for days very far apart.
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
  if (span > _maxSpan) return false;
  // At least doubling keeps repeated growth cheap. A window of days 0..63 that meets day -10 spans
  // 74 days, grows to 128 slots and starts at day -64, so the old slots move up by 64.
  const auto newSize = static_cast<int64_t>(std::min<uint64_t>(_maxSpan, std::max<uint64_t>(span, 2 * size)));
  const int64_t newLo = day < _lo ? hi - newSize + 1 : _lo;
  std::vector<double> sums(static_cast<size_t>(newSize), 0.0);
  std::vector<char> seen(static_cast<size_t>(newSize), 0);
  std::copy(_sums.begin(), _sums.end(), sums.begin() + (_lo - newLo));
  std::copy(_seen.begin(), _seen.end(), seen.begin() + (_lo - newLo));
  _lo = newLo;
  _sums = std::move(sums);
  _seen = std::move(seen);
  return true;
}

void DayTotals::scatter() {
  for (size_t slot = 0; slot < _sums.size(); ++slot)
    if (_seen[slot]) _byDay.emplace(_lo + static_cast<int64_t>(slot), _sums[slot]);
  _sums.clear();
  _seen.clear();
  // There is no way back: from here on every value goes to the table.
  _scattered = true;
}

std::vector<DaySum> DayTotals::days() const {
  std::vector<DaySum> out;
  if (_scattered) {
    out.reserve(_byDay.size());
    for (const auto& [day, sum] : _byDay) out.push_back({day, sum});
    // The table has no order of its own, while the window is already ascending by slot.
    std::sort(out.begin(), out.end(), [](const DaySum& a, const DaySum& b) { return a.day < b.day; });
    return out;
  }
  for (size_t slot = 0; slot < _sums.size(); ++slot)
    if (_seen[slot]) out.push_back({_lo + static_cast<int64_t>(slot), _sums[slot]});
  return out;
}

std::vector<DaySum> sumByLocalDay(const std::vector<int64_t>& instantsMs, const std::vector<double>& values,
                                  const date::time_zone* zone) {
  // Surplus entries of the longer vector are ignored.
  const size_t n = std::min(instantsMs.size(), values.size());
  DayTotals totals(zone, n);
  for (size_t i = 0; i < n; ++i) totals.add(instantsMs[i], values[i]);
  return totals.days();
}

}  // namespace stats_detail

}  // namespace vp
