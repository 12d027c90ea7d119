/*
 * Groups trades by time of day, weekday, session or position within the day and reduces each group
 * to its metrics; it also relates hold time to result, per entry hour and as points with a trend
 * line. The grouped analyses share one path: Groups collects pointers under a key, valuesOf walks
 * each group once, and the rows come out in a fixed order. The pointers refer to the caller's list
 * and are used only during the call. Hours, weekdays and dates come from the TzConverter passed
 * in, which timeAnalysisTzConverter can build from a mode.
 */
#include "domain/statistics/time_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "domain/statistics/stats_internal.h"
#include "domain/utils/compensated_sum.h"

namespace vp {

using namespace stats_detail;

TzConverter timeAnalysisTzConverter(TimeAnalysisTzMode mode, const std::string& customZoneName,
                                    const date::time_zone* displayZone) {
  const date::time_zone* zone = utcZone();
  switch (mode) {
    case TimeAnalysisTzMode::local:
      // Without a display zone, local mode falls back to UTC.
      if (displayZone) zone = displayZone;
      break;
    case TimeAnalysisTzMode::utc:
      break;
    case TimeAnalysisTzMode::custom: {
      auto lookup = findZone(customZoneName);
      // An unknown zone name fails here, before a converter exists, so the caller has to expect
      // the exception.
      if (!lookup) throw std::invalid_argument(lookup.error);
      zone = lookup.zone;
      break;
    }
  }
  // The converter holds only the zone pointer, so the zone must outlive it.
  return [zone](int64_t ms) { return fieldsAt(ms, zone); };
}

namespace {

struct GroupValues {
  int64_t tradeCount = 0;
  double totalR = 0, avgR = 0, totalPnl = 0, avgPnl = 0, winRate = 0;
  // These stay 0 unless valuesOf is asked for the full set.
  double pfR = 0, pfPnl = 0, medianR = 0, medianPnl = 0, topR = 0, topPnl = 0;
};

// One side of a group's figures (R or money): the profit factor's sums, the top winner's
// share and the values for the median, gathered in the group's order.
struct SideValues {
  double wins = 0, losses = 0, winnerSum = 0, winnerTop = 0;
  bool anyWinner = false;
  std::vector<double> present;
  // Win and loss come from the result code, not from the sign of the value: a winning code with a
  // negative value lowers wins. A value with neither flag counts for the median alone.
  void add(const std::optional<double>& v, bool win, bool loss) {
    if (!v) return;
    present.push_back(*v);
    if (win) {
      wins += *v;
      // Only positive values enter the top winner's share, which keeps it between 0 and 100.
      if (*v > 0) {
        winnerSum += *v;
        winnerTop = anyWinner ? std::max(winnerTop, *v) : *v;
        anyWinner = true;
      }
    } else if (loss) {
      losses += *v;
    }
  }
  double profitFactor() const {
    // Losses normally add up to a negative sum, hence the magnitude: wins of 6 and losses of -4
    // give 1.5.
    const double d = std::fabs(losses);
    if (d != 0) return wins / d;
    return wins > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // Winners of 5, 3 and 2 give 5 / 10, a share of 50.
  double topWinnerPct() const { return !anyWinner || winnerSum == 0 ? 0 : winnerTop / winnerSum * 100.0; }
  // The middle value (the mean of the two middle ones for an even count); 0 without values.
  double median() {
    const size_t n = present.size();
    if (n == 0) return 0;
    const auto mid = present.begin() + static_cast<std::ptrdiff_t>(n / 2);
    // Puts only the middle element in its sorted place, which is cheaper than a full sort but
    // reorders present.
    std::nth_element(present.begin(), mid, present.end());
    if (n % 2 == 1) return *mid;
    // Nothing before mid is greater than it now, so the largest value there is the lower middle
    // one. For 4, 1, 3, 2, mid holds 3, the largest before it is 2, and the median is 2.5.
    return (*std::max_element(present.begin(), mid) + *mid) / 2;
  }
};

// A group's figures in one walk over its trades: each trade's result code and values are
// read once (the code is matched as text, the costliest part).
GroupValues valuesOf(const Refs& g, bool full) {
  GroupValues v;
  v.tradeCount = static_cast<int64_t>(g.size());
  CompensatedSum totalR, totalPnl;
  int64_t wins = 0, losses = 0;
  SideValues r, pnl;
  if (full) {
    r.present.reserve(g.size());
    pnl.present.reserve(g.size());
  }
  for (const auto* t : g) {
    const auto netR = t->effectiveNetR();
    // An absent value adds 0 here but is left out of the median and the profit factor.
    totalR += netR.value_or(0);
    totalPnl += t->pnlNet.value_or(0);
    const bool win = isWin(t->tradeResult);
    const bool loss = !win && isLoss(t->tradeResult);
    wins += win;
    losses += loss;
    if (full) {
      r.add(netR, win, loss);
      pnl.add(t->pnlNet, win, loss);
    }
  }
  v.totalR = totalR.value();
  v.totalPnl = totalPnl.value();
  // The average divides by all trades of the group, including those without a value: R of 2,
  // absent and 1 averages 1, not 1.5.
  v.avgR = v.tradeCount < 1 ? 0 : v.totalR / static_cast<double>(v.tradeCount);
  v.avgPnl = v.tradeCount < 1 ? 0 : v.totalPnl / static_cast<double>(v.tradeCount);
  // Only decided trades count: 1 win, 1 loss and 2 others give 50.
  v.winRate = wins + losses == 0 ? 0 : static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
  if (full) {
    v.pfR = r.profitFactor();
    v.pfPnl = pnl.profitFactor();
    v.medianR = r.median();
    v.medianPnl = pnl.median();
    v.topR = r.topWinnerPct();
    v.topPnl = pnl.topWinnerPct();
  }
  return v;
}

// Groups keyed by K in first-appearance order.
template <typename K, typename Hash = std::hash<K>>
struct Groups {
  std::vector<K> keys;
  std::vector<Refs> members;
  std::unordered_map<K, size_t, Hash> index;
  void add(const K& key, const TradeStats* t) {
    // The candidate slot is the next free position and is stored only for a new key. Keys and
    // members grow together, so keys[i] always names the group in members[i].
    auto [it, inserted] = index.try_emplace(key, keys.size());
    if (inserted) {
      keys.push_back(key);
      members.emplace_back();
    }
    members[it->second].push_back(t);
  }
};

// Rounds the minute of the day down to a multiple of b: 14:50 is minute 890, which gives 840 for b
// = 60 and 855 for b = 45. b must not be 0.
int bucketOf(const DateTimeFields& z, int b) { return (z.hour * 60 + z.minute) / b * b; }

const char* weekdayName(int weekday) {
  static const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  // Monday is 1, and both 0 and 7 give Sunday: (0 - 1 + 7) % 7 is 6, the last name.
  return names[(weekday - 1 + 7) % 7];
}

// Whole seconds between entry and exit, as minutes; nullopt without both times.
std::optional<double> holdMinutes(const TradeStats& t) {
  if (!t.entryTime || !t.exitTime) return std::nullopt;
  // Part seconds are dropped, so 90,500 ms counts as 90 seconds, or 1.5 minutes.
  int64_t seconds = (*t.exitTime - *t.entryTime) / 1000;  // truncates toward zero
  return static_cast<double>(seconds) / 60.0;
}

}  // namespace

std::vector<HourMetrics> computeTimeAnalysis(const TradeList& trades, int bucketMinutes,
                                             const TzConverter& zoned) {
  // A bucket length below 1 becomes an hour, which also keeps bucketOf from dividing by zero.
  const int b = bucketMinutes < 1 ? 60 : bucketMinutes;
  Groups<int> groups;
  for (const auto& t : trades)
    if (t.entryTime) groups.add(bucketOf(zoned(*t.entryTime), b), &t);
  std::vector<HourMetrics> out;
  for (size_t i = 0; i < groups.keys.size(); ++i) {
    GroupValues v = valuesOf(groups.members[i], true);
    // The initializer is positional. The win rate appears twice because it rests on result codes,
    // which are the same for R and money; the money median and top share come before the R ones,
    // unlike the totals and averages.
    out.push_back({groups.keys[i], b, v.tradeCount, v.totalR, v.avgR, v.totalPnl, v.avgPnl, v.winRate,
                   v.winRate, v.pfR, v.pfPnl, v.medianPnl, v.medianR, v.topPnl, v.topR});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& c) { return a.bucketStartMinute < c.bucketStartMinute; });
  return out;
}

std::vector<DayOfWeekMetrics> computeDayOfWeek(const TradeList& trades, const TzConverter& zoned) {
  Groups<int> groups;
  for (const auto& t : trades)
    if (t.exitTime) groups.add(zoned(*t.exitTime).weekday, &t);
  std::vector<DayOfWeekMetrics> out;
  for (size_t i = 0; i < groups.keys.size(); ++i) {
    GroupValues v = valuesOf(groups.members[i], true);
    int wd = groups.keys[i];
    out.push_back({wd, weekdayName(wd), v.tradeCount, v.totalR, v.avgR, v.totalPnl, v.avgPnl, v.winRate,
                   v.winRate, v.pfR, v.pfPnl});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& c) { return a.weekday < c.weekday; });
  return out;
}

std::vector<SessionMetrics> computeSessionPerformance(const TradeList& trades) {
  // Sessions are matched by their exact text, so names that differ in case form separate groups.
  // Trades with no session or an empty one are left out.
  Groups<std::string> groups;
  for (const auto& t : trades)
    if (t.session && !t.session->empty()) groups.add(*t.session, &t);
  std::vector<SessionMetrics> out;
  for (size_t i = 0; i < groups.keys.size(); ++i) {
    GroupValues v = valuesOf(groups.members[i], true);
    out.push_back({groups.keys[i], v.tradeCount, v.totalR, v.avgR, v.totalPnl, v.avgPnl, v.winRate, v.winRate,
                   v.pfR, v.pfPnl, v.medianPnl, v.medianR, v.topPnl, v.topR});
  }
  // Best total R first; being stable, the sort leaves equal totals in order of first appearance.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& c) { return a.totalR > c.totalR; });
  return out;
}

std::vector<HoldTimeSlotMetrics> computeHoldTimeBySlot(const TradeList& trades,
                                                       const TzConverter& zoned, bool money) {
  struct Slot {
    double winSum = 0, lossSum = 0;
    int64_t wins = 0, losses = 0;
  };
  std::map<int, Slot> slots;
  for (const auto& t : trades) {
    auto hold = holdMinutes(t);
    // Trades without both times, or with an exit before the entry, have no usable hold time.
    if (!hold || *hold < 0) continue;
    std::optional<double> metric = money ? std::optional<double>(t.pnlNet) : t.effectiveNetR();
    if (!metric) continue;
    // The slot is created before the sign is tested, so an hour with only zero results still gets
    // a row, with both averages 0. The entry time is present because holdMinutes returned a value.
    Slot& s = slots[zoned(*t.entryTime).hour];
    // Winners and losers are told apart by the sign of the chosen metric here, not by the result
    // code.
    if (*metric > 0) {
      s.winSum += *hold;
      ++s.wins;
    } else if (*metric < 0) {
      s.lossSum += *hold;
      ++s.losses;
    }
  }
  std::vector<HoldTimeSlotMetrics> out;
  for (const auto& [hour, s] : slots) {
    char label[32];
    // The end hour does not wrap: hour 23 is labelled as running to 24.
    std::snprintf(label, sizeof label, "%02d\xE2\x80\x93%02d", hour, hour + 1);
    out.push_back({label, s.wins ? s.winSum / static_cast<double>(s.wins) : 0,
                   s.losses ? s.lossSum / static_cast<double>(s.losses) : 0});
  }
  // Two-digit labels: text order is hour order.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& c) { return a.label < c.label; });
  return out;
}

HoldTimeScatter computeHoldTimeScatter(const TradeList& trades, bool money) {
  HoldTimeScatter out;
  for (const auto& t : trades) {
    auto hold = holdMinutes(t);
    if (!hold || *hold < 0) continue;
    auto r = t.effectiveNetR();
    // Only the metric being plotted must be present; the other one is stored as 0 when absent.
    if (money ? !t.pnlNet : !r) continue;
    out.points.push_back({*hold, r.value_or(0), t.pnlNet.value_or(0), t.tradeResult});
  }
  const size_t n = out.points.size();
  // A line needs two points, so with fewer the trend keeps its default values.
  if (n < 2) return out;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& p : out.points) {
    double y = money ? p.pnlNet : p.rValue;
    sx += p.holdMinutes;
    sy += y;
    sxx += p.holdMinutes * p.holdMinutes;
    sxy += p.holdMinutes * y;
  }
  const double dn = static_cast<double>(n);
  // Least squares over hold time. Points (10, 1) and (20, 3) give d = 2 * 500 - 30 * 30 = 100, a
  // slope of (2 * 70 - 30 * 4) / 100 = 0.2 and an intercept of (4 - 0.2 * 30) / 2 = -1.
  const double d = dn * sxx - sx * sx;
  // d is 0 when all hold times are equal; the line is then flat at the mean result.
  out.trend.slope = d != 0 ? (dn * sxy - sx * sy) / d : 0;
  out.trend.intercept = (sy - out.trend.slope * sx) / dn;
  return out;
}

std::vector<HeatmapCell> computeHeatmap(const TradeList& trades, const TzConverter& zoned,
                                        int bucketMinutes) {
  const int b = bucketMinutes < 1 ? 60 : bucketMinutes;
  struct PairHash {
    size_t operator()(const std::pair<int, int>& k) const {
      // The bucket's minute sits above the low 8 bits and the weekday within them, so different
      // cells give different numbers to hash.
      return std::hash<int64_t>()((int64_t(k.first) << 8) | k.second);
    }
  };
  Groups<std::pair<int, int>, PairHash> groups;
  for (const auto& t : trades) {
    // A trade also needs an entry date to be counted, although its cell comes from the entry time
    // alone.
    if (!t.entryTime || !t.entryDate) continue;
    DateTimeFields z = zoned(*t.entryTime);
    groups.add({bucketOf(z, b), z.weekday}, &t);
  }
  std::vector<HeatmapCell> out;
  for (size_t i = 0; i < groups.keys.size(); ++i) {
    // A cell carries no medians, profit factors or top shares, so the cheaper walk is enough.
    GroupValues v = valuesOf(groups.members[i], false);
    out.push_back({groups.keys[i].first, b, groups.keys[i].second, v.tradeCount, v.totalR, v.avgR, v.avgPnl,
                   v.winRate});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& c) {
    if (a.bucketStartMinute != c.bucketStartMinute) return a.bucketStartMinute < c.bucketStartMinute;
    return a.weekday < c.weekday;
  });
  return out;
}

std::vector<TradeSequenceMetrics> computeTradeSequence(const TradeList& trades,
                                                       const TzConverter& zoned) {
  Groups<int64_t> days;  // civil day of the zoned entry date
  for (const auto& t : trades) {
    if (!t.entryDate || !t.entryTime) continue;
    DateTimeFields d = zoned(*t.entryDate);
    // The entry date picks the day and the entry time only orders trades within it. civilDays
    // folds year, month and day into a single key.
    days.add(civilDays(d.year, d.month, d.day), &t);
  }
  Refs byPosition[5];
  for (auto& day : days.members) {
    // Trades entered at the same time keep their list order, which decides their positions.
    std::stable_sort(day.begin(), day.end(),
                     [](const TradeStats* a, const TradeStats* c) { return *a->entryTime < *c->entryTime; });
    // The fifth trade and all later ones share the last position: the sixth has i = 5, which is
    // capped to 4.
    for (size_t i = 0; i < day.size(); ++i) byPosition[std::min<size_t>(i, 4)].push_back(day[i]);
  }
  static const char* labels[] = {"1st", "2nd", "3rd", "4th", "5th+"};
  std::vector<TradeSequenceMetrics> out;
  for (int p = 0; p < 5; ++p) {
    // Positions that no day reached get no row, so the result can be shorter than five.
    if (byPosition[p].empty()) continue;
    GroupValues v = valuesOf(byPosition[p], false);
    out.push_back({p + 1, labels[p], v.tradeCount, v.totalR, v.avgR, v.totalPnl, v.avgPnl, v.winRate, v.winRate});
  }
  return out;
}

}  // namespace vp
