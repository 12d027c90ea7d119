#include "domain/statistics/statistics_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <string_view>

#include <date/tz.h>

#include "domain/statistics/stats_internal.h"
#include "domain/utils/compensated_sum.h"
#include "domain/utils/json.h"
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
  for (const auto* t : trades)
    if (t->exitTime) out.push_back(t);
  std::sort(out.begin(), out.end(), [](const TradeStats* a, const TradeStats* b) {
    if (*a->exitTime != *b->exitTime) return *a->exitTime < *b->exitTime;
    return a->tradeId < b->tradeId;
  });
  return out;
}

bool isWin(const std::optional<std::string>& code) {
  if (!code) return false;
  return matchesLower<"take">(*code) || matchesLower<"manual_tp">(*code) || matchesLower<"trailed">(*code);
}

bool isLoss(const std::optional<std::string>& code) {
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
  if (grossLoss == 0) return grossWin > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return grossWin / grossLoss;
}

int64_t civilDays(int year, int month, int day) {
  // Howard Hinnant's days_from_civil.
  int64_t y = year - (month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

namespace {
int64_t floorDivBy(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

LocalDays::LocalDays(const date::time_zone* zone) : _zone(zone ? zone : utcZone()) {}

int64_t LocalDays::offsetMs(int64_t epochMs) {
  const int64_t s = floorDivBy(epochMs, 1000);
  if (!_hasPeriod || s < _beginS || s >= _endS) {
    const date::sys_info info = _zone->get_info(date::sys_seconds(std::chrono::seconds(s)));
    _beginS = info.begin.time_since_epoch().count();
    _endS = info.end.time_since_epoch().count();
    _offsetMs = std::chrono::duration_cast<std::chrono::milliseconds>(info.offset).count();
    _hasPeriod = true;
  }
  return _offsetMs;
}

int64_t LocalDays::of(int64_t epochMs) { return floorDivBy(epochMs + offsetMs(epochMs), 86'400'000); }

DayTotals::DayTotals(const date::time_zone* zone, size_t expected)
    : _localDays(zone), _maxSpan(4 * expected + 4096) {}

void DayTotals::addToNewRun(int64_t instantMs, double value) {
  const int64_t day = _haveLast && instantMs == _lastInstant ? _lastDay : _localDays.of(instantMs);
  _haveLast = true;
  _lastInstant = instantMs;
  _lastDay = day;
  if (!_scattered && !widen(day)) scatter();
  if (_scattered) {
    _byDay[day] += value;
    return;
  }
  _lastSlot = static_cast<size_t>(day - _lo);
  _sums[_lastSlot] += value;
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
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
  if (span > _maxSpan) return false;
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
  _scattered = true;
}

std::vector<DaySum> DayTotals::days() const {
  std::vector<DaySum> out;
  if (_scattered) {
    out.reserve(_byDay.size());
    for (const auto& [day, sum] : _byDay) out.push_back({day, sum});
    std::sort(out.begin(), out.end(), [](const DaySum& a, const DaySum& b) { return a.day < b.day; });
    return out;
  }
  for (size_t slot = 0; slot < _sums.size(); ++slot)
    if (_seen[slot]) out.push_back({_lo + static_cast<int64_t>(slot), _sums[slot]});
  return out;
}

std::vector<DaySum> sumByLocalDay(const std::vector<int64_t>& instantsMs, const std::vector<double>& values,
                                  const date::time_zone* zone) {
  const size_t n = std::min(instantsMs.size(), values.size());
  DayTotals totals(zone, n);
  for (size_t i = 0; i < n; ++i) totals.add(instantsMs[i], values[i]);
  return totals.days();
}

}  // namespace stats_detail

using namespace stats_detail;

namespace {

using List = StatisticsEngine::List;

// The fields the metrics read, extracted once per trade into a compact, contiguous
// record: the summary makes some thirty passes, and the full records are large.
struct Row {
  const TradeStats* src = nullptr;
  std::optional<double> r, pnlNet, maxR, maeR, plannedRr, cost, pnlGross, riskDollars;
  std::optional<int64_t> entryDate, exitTime, entryQuality;
  std::optional<bool> oneToOne, followedPlan;
  int8_t result = 0;     // 1 win code, -1 loss code, 0 anything else
  int8_t direction = 0;  // 1 long, -1 short
  bool scenarioWin = false;
  bool tfAligned = false;
  std::optional<double> effectiveNetR() const { return r; }
};

using RowRefs = std::vector<const Row*>;

// `direction` is the trade's own, told once by the caller: 1 long, -1 short, 0 other.
bool alignedWithBias(const TradeStats& t, int8_t direction) {
  if (!t.higherTfBias || t.higherTfBias->empty() || !t.direction) return false;
  const std::string& bias = *t.higherTfBias;
  if ((direction == 1 && matchesLower<"bullish">(bias)) || (direction == -1 && matchesLower<"bearish">(bias)))
    return true;
  const std::string& dir = *t.direction;
  if (bias.size() != dir.size()) return false;
  for (size_t i = 0; i < bias.size(); ++i)
    if (asciiLower(bias[i]) != asciiLower(dir[i])) return false;
  return true;
}

Row rowOf(const TradeStats& t) {
  Row row;
  row.src = &t;
  row.r = t.effectiveNetR();
  row.pnlNet = t.pnlNet;
  row.maxR = t.maxR;
  row.maeR = t.maeR;
  row.plannedRr = t.plannedRr;
  row.cost = t.totalFee ? t.totalFee : t.fee;
  row.pnlGross = t.pnlGross;
  row.riskDollars = t.riskDollars;
  row.entryDate = t.entryDate;
  row.exitTime = t.exitTime;
  row.entryQuality = t.entryQuality;
  row.oneToOne = t.oneToOne;
  row.followedPlan = t.followedPlan;
  row.result = isWin(t.tradeResult) ? 1 : isLoss(t.tradeResult) ? -1 : 0;
  if (t.direction) row.direction = matchesLower<"long">(*t.direction) ? 1 : matchesLower<"short">(*t.direction) ? -1 : 0;
  row.scenarioWin = t.scenarioResult && matchesLower<"win">(*t.scenarioResult);
  row.tfAligned = alignedWithBias(t, row.direction);
  return row;
}

struct View {
  std::vector<Row> rows;
  RowRefs refs;
};

View viewOf(const List& trades) {
  View v;
  v.rows.reserve(trades.size());
  for (const auto& t : trades) v.rows.push_back(rowOf(t));
  v.refs.reserve(v.rows.size());
  for (const auto& row : v.rows) v.refs.push_back(&row);
  return v;
}

RowRefs chronologicalRows(const RowRefs& rows) {
  // Sort compact keys rather than chasing pointers; ids only break ties.
  struct Key {
    int64_t exit;
    const Row* row;
  };
  std::vector<Key> keys;
  keys.reserve(rows.size());
  for (const auto* r : rows)
    if (r->exitTime) keys.push_back({*r->exitTime, r});
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.exit != b.exit) return a.exit < b.exit;
    return a.row->src->tradeId < b.row->src->tradeId;
  });
  RowRefs out;
  out.reserve(keys.size());
  for (const auto& k : keys) out.push_back(k.row);
  return out;
}

double winRateOf(const RowRefs& rows) {
  int64_t wins = 0, losses = 0;
  for (const auto* r : rows) {
    if (r->result > 0) ++wins;
    if (r->result < 0) ++losses;
  }
  if (wins + losses == 0) return 0;
  return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
}

double sumROf(const RowRefs& rows) {
  return compensatedSum(rows, [](const Row* r) { return r->r.value_or(0); });
}

double sumPnlOf(const RowRefs& rows) {
  return compensatedSum(rows, [](const Row* r) { return r->pnlNet.value_or(0); });
}


RowRefs filterRefs(const RowRefs& trades, const std::function<bool(const Row&)>& keep) {
  RowRefs out;
  for (const auto* t : trades)
    if (keep(*t)) out.push_back(t);
  return out;
}

// Summary metrics over pointer lists.
double winRateScenarioOf(const RowRefs& trades) {
  if (trades.empty()) return 0;
  int64_t wins = 0;
  for (const auto* t : trades) {
    if (t->scenarioWin) ++wins;
  }
  return static_cast<double>(wins) / static_cast<double>(trades.size()) * 100.0;
}

bool anyOneToOneFlag(const RowRefs& trades) {
  for (const auto* t : trades)
    if (t->oneToOne) return true;
  return false;
}

double oneToOneRateOf(const RowRefs& trades) {
  if (trades.empty()) return 0;
  int64_t hits = 0;
  if (anyOneToOneFlag(trades)) {
    for (const auto* t : trades)
      if (t->oneToOne.value_or(false)) ++hits;
  } else {
    for (const auto* t : trades)
      if (t->effectiveNetR().value_or(0) > 0) ++hits;
  }
  return static_cast<double>(hits) / static_cast<double>(trades.size()) * 100.0;
}

double rslt1k1Of(const RowRefs& trades) {
  double out = 0;
  if (anyOneToOneFlag(trades)) {
    for (const auto* t : trades)
      if (t->oneToOne.value_or(false)) out += 1;
    return out;
  }
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (!r || *r == 0) continue;
    out += *r > 0 ? 1 : -1;
  }
  return out;
}

struct SignedStats {
  CompensatedSum winSum, lossSum, allSum;  // lossSum as a positive amount
  int64_t present = 0, wins = 0, losses = 0;
  double grossWin() const { return winSum.value(); }
  double grossLoss() const { return lossSum.value(); }
  double pf() const { return profitFactorOf(grossWin(), grossLoss()); }
  double mean() const { return present ? allSum.value() / static_cast<double>(present) : 0; }
  double avgWin() const { return wins ? grossWin() / static_cast<double>(wins) : 0; }
  double avgLoss() const { return losses ? -grossLoss() / static_cast<double>(losses) : 0; }
  // Forced inline: the summary's pass adds two per trade.
  [[gnu::always_inline]] void add(const std::optional<double>& v) {
    if (!v) return;
    ++present;
    allSum += *v;
    if (*v > 0) {
      winSum += *v;
      ++wins;
    } else if (*v < 0) {
      lossSum += -*v;
      ++losses;
    }
  }
};

SignedStats rStats(const RowRefs& trades) {
  SignedStats s;
  for (const auto* t : trades) s.add(t->effectiveNetR());
  return s;
}

SignedStats pnlStats(const RowRefs& trades) {
  SignedStats s;
  for (const auto* t : trades) s.add(t->pnlNet);
  return s;
}

int64_t maxLossSequenceChrono(const RowRefs& chrono) {
  int64_t best = 0, run = 0;
  for (const auto* t : chrono) {
    if (t->result < 0) {
      best = std::max(best, ++run);
    } else {
      run = 0;
    }
  }
  return best;
}

int64_t maxWinSequenceChrono(const RowRefs& chrono) {
  int64_t best = 0, run = 0;
  for (const auto* t : chrono) {
    if (t->effectiveNetR().value_or(0) > 0) {
      best = std::max(best, ++run);
    } else {
      run = 0;
    }
  }
  return best;
}

// The peak starts at the first running sum, not at 0: a first loss is no drawdown.
template <typename ValueOf>
double maxDrawdownChrono(const RowRefs& chrono, ValueOf valueOf) {
  CompensatedSum sum;
  double running = 0, peak = 0, worst = 0;
  bool first = true;
  for (const auto* t : chrono) {
    sum += valueOf(*t);
    running = sum.value();
    if (first || running > peak) peak = running;
    first = false;
    worst = std::max(worst, peak - running);
  }
  return worst;
}

// The annualised Sharpe ratio of R summed per day: 0 with fewer than two days or no spread.
double sharpeOfDays(const std::vector<DaySum>& byDay) {
  if (byDay.size() < 2) return 0;
  const double n = static_cast<double>(byDay.size());
  double mean = 0;
  for (const auto& d : byDay) mean += d.sum;
  mean /= n;
  double sq = 0;
  for (const auto& d : byDay) sq += (d.sum - mean) * (d.sum - mean);
  double sd = std::sqrt(sq / n);
  if (sd == 0) return 0;
  double span = std::max<double>(1, static_cast<double>(byDay.back().day - byDay.front().day));
  double daysPerYear = std::min(252.0, n / (span / 365.25));
  return mean / sd * std::sqrt(daysPerYear);
}

double sharpeOf(const RowRefs& trades) {
  // R summed per local entry date, in trade order within a day.
  std::vector<int64_t> instants;
  std::vector<double> values;
  instants.reserve(trades.size());
  values.reserve(trades.size());
  for (const auto* t : trades) {
    if (!t->entryDate) continue;
    instants.push_back(*t->entryDate);
    values.push_back(t->effectiveNetR().value_or(0));
  }
  return sharpeOfDays(sumByLocalDay(instants, values, localZone()));
}

BestFixedR bestFixedROf(const RowRefs& trades) {
  std::vector<std::pair<double, double>> usable;  // (R, maxR)
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (r && t->maxR) usable.emplace_back(*r, *t->maxR);
  }
  if (usable.empty()) return {};
  BestFixedR best;
  bool haveBest = false;
  for (int step = 1; step <= 10; ++step) {
    double target = step * 0.5;
    double result = 0;
    for (const auto& [r, maxR] : usable) result += maxR >= target ? target : r;
    if (!haveBest || result > best.totalResult) {
      best.optimalR = target;
      best.totalResult = result;
      haveBest = true;
    }
  }
  best.tradesUsed = static_cast<int64_t>(usable.size());
  return best;
}

std::optional<double> optionalWinRate(const RowRefs& trades) {
  int64_t wins = 0, losses = 0;
  for (const auto* t : trades) {
    if (t->result > 0) ++wins;
    if (t->result < 0) ++losses;
  }
  if (wins + losses == 0) return std::nullopt;
  return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
}

std::optional<double> wrFollowedPlanOf(const RowRefs& trades) {
  return optionalWinRate(filterRefs(trades, [](const Row& t) { return t.followedPlan == true; }));
}

std::optional<double> mistakesCostROf(const RowRefs& trades) {
  auto kept = filterRefs(trades, [](const Row& t) { return t.followedPlan == false; });
  if (kept.empty()) return std::nullopt;
  return sumROf(kept);
}

std::optional<double> captureRateOf(const RowRefs& trades) {
  double sum = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (r && *r > 0 && t->maxR && *t->maxR > 0) {
      sum += *r / *t->maxR;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n) * 100.0;
}

std::optional<double> rLeftOnTableOf(const RowRefs& trades) {
  double sum = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (r && *r > 0 && t->maxR && *t->maxR > 0) {
      sum += *t->maxR - *r;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return sum;
}

std::optional<double> planExecutionOf(const RowRefs& trades) {
  double sum = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    auto r = t->effectiveNetR();
    if (r && t->plannedRr && *t->plannedRr > 0) {
      sum += *r / *t->plannedRr;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n) * 100.0;
}

std::optional<double> payoffOf(const SignedStats& r) {
  double w = r.avgWin(), l = r.avgLoss();
  if (w == 0 || l == 0) return std::nullopt;
  return w / std::fabs(l);
}

std::optional<double> sqnOf(const RowRefs& trades) {
  std::vector<double> values;
  for (const auto* t : trades)
    if (auto r = t->effectiveNetR()) values.push_back(*r);
  const size_t n = values.size();
  if (n < 2) return std::nullopt;
  double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<double>(n);
  double sq = 0;
  for (double v : values) sq += (v - mean) * (v - mean);
  double sd = std::sqrt(sq / static_cast<double>(n - 1));
  if (sd == 0) return std::nullopt;
  return mean / sd * std::sqrt(static_cast<double>(std::min<size_t>(n, 100)));
}

std::optional<double> kellyOf(const SignedStats& r) {
  auto payoff = payoffOf(r);
  if (!payoff || *payoff == 0) return std::nullopt;
  if (r.wins + r.losses == 0) return std::nullopt;
  double w = static_cast<double>(r.wins) / static_cast<double>(r.wins + r.losses);
  if (w == 0) return std::nullopt;
  return (w - (1 - w) / *payoff) * 100.0;
}


std::optional<double> feeDragOf(const RowRefs& trades) {
  double cost = 0, gross = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    const auto& c = t->cost;
    if (c && t->pnlGross) {
      cost += *c;
      gross += std::fabs(*t->pnlGross);
      ++n;
    }
  }
  if (n == 0 || gross == 0) return std::nullopt;
  return cost / gross * 100.0;
}

std::optional<double> feePerRiskOf(const RowRefs& trades) {
  double cost = 0, risk = 0;
  int64_t n = 0;
  for (const auto* t : trades) {
    const auto& c = t->cost;
    if (c && t->riskDollars && *t->riskDollars > 0) {
      cost += *c;
      risk += *t->riskDollars;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return cost / risk * 100.0;
}

std::optional<double> tfAlignmentOf(const RowRefs& trades) {
  return optionalWinRate(filterRefs(trades, [](const Row& t) { return t.tfAligned; }));
}

std::optional<double> avgMaeROf(const RowRefs& trades) {
  double sum = 0;
  int64_t n = 0;
  for (const auto* t : trades)
    if (t->maeR) {
      sum += *t->maeR;
      ++n;
    }
  if (n == 0) return std::nullopt;
  return sum / static_cast<double>(n);
}

double winRatePnlOf(const SignedStats& p) {
  if (p.wins + p.losses == 0) return 0;
  return static_cast<double>(p.wins) / static_cast<double>(p.wins + p.losses) * 100.0;
}

double directionSum(const RowRefs& trades, int dir, bool money) {
  CompensatedSum sum;
  for (const auto* t : trades)
    if (t->direction == dir) sum += money ? t->pnlNet.value_or(0) : t->effectiveNetR().value_or(0);
  return sum.value();
}

GroupMetrics groupMetricsOf(std::string key, const RowRefs& group) {
  GroupMetrics g;
  g.key = std::move(key);
  g.tradesCount = static_cast<int64_t>(group.size());
  g.winRate = winRateOf(group);
  g.totalR = sumROf(group);
  g.totalPnlNet = sumPnlOf(group);
  SignedStats r = rStats(group);
  g.grossWinR = r.grossWin();
  g.grossLossR = -r.grossLoss();
  g.profitFactor = r.pf();
  g.expectancy = r.mean();
  return g;
}

// Groups in order of each key's first occurrence.
struct Grouping {
  std::vector<std::string> keys;
  std::vector<RowRefs> members;
};

void addToGroup(Grouping& g, std::unordered_map<std::string, size_t>& index, const std::string& key,
                const Row* row) {
  auto it = index.find(key);
  if (it == index.end()) {
    it = index.emplace(key, g.keys.size()).first;
    g.keys.push_back(key);
    g.members.emplace_back();
  }
  g.members[it->second].push_back(row);
}

// Only a text starting with "[" can decode to an array of keys.
bool mayBeArray(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string::npos && text[first] == '[';
}

template <typename KeyOf>
Grouping groupRefsBy(const RowRefs& trades, KeyOf keyOf) {
  Grouping g;
  std::unordered_map<std::string, size_t> index;
  for (const auto* t : trades) {
    decltype(auto) text = keyOf(*t->src);
    if (!text || text->empty()) continue;
    if (!mayBeArray(*text)) {
      addToGroup(g, index, *text, t);
      continue;
    }
    for (const auto& key : expandKeyValues(text)) addToGroup(g, index, key, t);
  }
  return g;
}

template <typename KeyOf>
GroupedMetrics groupByRefs(const RowRefs& trades, const std::string& label, KeyOf keyOf) {
  GroupedMetrics out;
  out.label = label;
  Grouping g = groupRefsBy(trades, keyOf);
  out.groups.reserve(g.keys.size());
  for (size_t i = 0; i < g.keys.size(); ++i) out.groups.push_back(groupMetricsOf(g.keys[i], g.members[i]));
  return out;
}

const std::optional<std::string>& sessionKey(const TradeStats& t) { return t.session; }
const std::optional<std::string>& styleKey(const TradeStats& t) { return t.style; }

std::vector<SessionBreakdown> sessionBreakdownsOf(const RowRefs& trades) {
  Grouping g = groupRefsBy(trades, sessionKey);
  std::vector<SessionBreakdown> out;
  for (size_t i = 0; i < g.keys.size(); ++i)
    out.push_back({g.keys[i], winRateOf(g.members[i]), sumROf(g.members[i])});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

std::vector<EntryPointBreakdown> entryPointBreakdownsOf(const RowRefs& trades) {
  std::map<int64_t, RowRefs> byGrade;
  for (const auto* t : trades)
    if (t->entryQuality) byGrade[*t->entryQuality].push_back(t);
  std::vector<EntryPointBreakdown> out;
  for (const auto& [grade, group] : byGrade)
    out.push_back({std::to_string(grade), winRateOf(group), static_cast<int64_t>(group.size()),
                   sumROf(group)});
  return out;
}

std::vector<StyleBreakdown> styleBreakdownsOf(const RowRefs& trades) {
  Grouping g = groupRefsBy(trades, styleKey);
  std::vector<StyleBreakdown> out;
  for (size_t i = 0; i < g.keys.size(); ++i)
    out.push_back({g.keys[i], winRateOf(g.members[i]), static_cast<int64_t>(g.members[i].size()),
                   sumROf(g.members[i])});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

bool presentText(const std::optional<std::string>& s) { return s && !s->empty(); }

std::optional<std::vector<GroupMetrics>> wrByEmotionOf(const RowRefs& trades) {
  auto kept = filterRefs(trades, [](const Row& t) { return presentText(t.src->emotionBefore); });
  if (kept.empty()) return std::nullopt;
  auto grouped = groupByRefs(kept, "Emotion", [](const TradeStats& t) -> const std::optional<std::string>& { return t.emotionBefore; });
  if (grouped.groups.empty()) return std::nullopt;
  return std::move(grouped.groups);
}

std::optional<std::vector<GroupMetrics>> ddByMistakeOf(const RowRefs& trades) {
  auto kept = filterRefs(trades, [](const Row& t) { return presentText(t.src->mistakeTags); });
  if (kept.empty()) return std::nullopt;
  auto grouped = groupByRefs(kept, "Mistakes", [](const TradeStats& t) -> const std::optional<std::string>& { return t.mistakeTags; });
  if (grouped.groups.empty()) return std::nullopt;
  std::stable_sort(grouped.groups.begin(), grouped.groups.end(),
                   [](const auto& a, const auto& b) { return a.totalR < b.totalR; });
  return std::move(grouped.groups);
}

std::optional<GroupedMetrics> rBySetupOf(const RowRefs& trades) {
  auto kept = filterRefs(trades, [](const Row& t) { return presentText(t.src->setup); });
  if (kept.empty()) return std::nullopt;
  auto grouped = groupByRefs(kept, "Setup", [](const TradeStats& t) -> const std::optional<std::string>& { return t.setup; });
  if (grouped.groups.empty()) return std::nullopt;
  return grouped;
}

std::optional<std::vector<GroupMetrics>> boolBucketOf(const RowRefs& trades, const BoolByTradeId* map) {
  if (!map || map->empty()) return std::nullopt;
  RowRefs kept;
  for (const auto* t : trades) {
    auto it = map->find(t->src->tradeId);
    if (it != map->end() && it->second) kept.push_back(t);
  }
  if (kept.empty()) return std::nullopt;
  auto grouped = groupByRefs(kept, "Bool", [map](const TradeStats& t) -> std::optional<std::string> {
    return *map->at(t.tradeId) ? "Yes" : "No";
  });
  if (grouped.groups.empty()) return std::nullopt;
  return std::move(grouped.groups);
}

double directionWinRate(const RowRefs& trades, int dir) {
  return winRateOf(filterRefs(trades, [dir](const Row& t) { return t.direction == dir; }));
}

}  // namespace

std::vector<std::string> expandKeyValues(const std::optional<std::string>& text) {
  if (!text || text->empty()) return {};
  // Only a text starting with "[" can decode to an array; skip the parse otherwise.
  size_t first = text->find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (*text)[first] == '[') {
    if (auto parsed = parseJson(*text); parsed && parsed->is_array()) {
      std::vector<std::string> keys;
      // Keys are texts; numbers and booleans are kept in their text form, other
      // items (null, lists, objects) name no group.
      for (const auto& item : *parsed)
        if (auto key = jsonText(item)) keys.push_back(*key);
      return keys;
    }
  }
  return {*text};
}

const SummaryMetrics& SummaryMetrics::empty() {
  static const SummaryMetrics value{};
  return value;
}

const DetailedBreakdown& DetailedBreakdown::empty() {
  static const DetailedBreakdown value{};
  return value;
}

bool StatisticsEngine::isWinResult(const std::optional<std::string>& code) { return isWin(code); }
bool StatisticsEngine::isLossResult(const std::optional<std::string>& code) { return isLoss(code); }
bool StatisticsEngine::isBreakEvenResult(const std::optional<std::string>& code) {
  if (!code) return false;
  return matchesLower<"breakeven">(*code) || matchesLower<"be">(*code) || matchesLower<"break-even">(*code) ||
         matchesLower<"break even">(*code);
}

StatisticsEngine::List StatisticsEngine::chronological(const List& trades) {
  List out;
  const View view = viewOf(trades);
  for (const auto* r : chronologicalRows(view.refs)) out.push_back(*r->src);
  return out;
}

namespace {

// A result code as rowOf reads it (1 win, -1 loss, 0 anything else), told by the text's
// length first: most trades need one comparison.
int8_t resultCodeOf(const std::optional<std::string>& code) {
  if (!code) return 0;
  const std::string& c = *code;
  switch (c.size()) {
    case 4: return matchesLower<"take">(c) ? 1 : matchesLower<"stop">(c) ? -1 : 0;
    case 7: return matchesLower<"trailed">(c) ? 1 : 0;
    case 9: return matchesLower<"manual_tp">(c) ? 1 : matchesLower<"manual_sl">(c) ? -1 : 0;
    default: return 0;
  }
}

int8_t directionOf(const std::optional<std::string>& direction) {
  if (!direction) return 0;
  return matchesLower<"long">(*direction) ? 1 : matchesLower<"short">(*direction) ? -1 : 0;
}

// Wins and losses by result code; the rate is none without either.
struct WinLoss {
  int64_t wins = 0, losses = 0;
  void add(int8_t result) {
    if (result > 0) ++wins;
    if (result < 0) ++losses;
  }
  std::optional<double> rate() const {
    if (wins + losses == 0) return std::nullopt;
    return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
  }
};

// Every total of the summary, added up in one pass over the trades in list order. Each is
// added in that order from the same values as a pass of its own would add, so the figures
// are exactly those of the separate passes; every money and R sum of the summary is here.
// A trade with an exit, for the figures read in exit order.
// The passes read a dozen fields spread over each large record, so they wait on memory
// more than they compute: the record some trades ahead is asked for while this one is added.
constexpr size_t kPrefetchAhead = 4;
inline void prefetchRecord(const std::vector<TradeStats>& trades, size_t i) {
  if (i >= trades.size()) return;
  const char* p = reinterpret_cast<const char*>(&trades[i]);
  for (size_t off = 0; off < sizeof(TradeStats); off += 64) __builtin_prefetch(p + off);
}

struct SummaryExit {
  int64_t exit;
  uint32_t index;
  int8_t result;
  double r, pnl;  // absent counts 0
};

// The summary's per-trade arrays, kept per thread between calls: at 100,000 trades they
// hold some megabytes, and touching that many fresh pages on every call costs more than
// the pass itself. A very long list's arrays are let go afterwards.
struct SummaryScratch {
  static constexpr size_t kKeepAtMost = 1 << 20;
  std::vector<double> presentR;
  std::vector<SummaryExit> exits;

  static SummaryScratch& forThisThread(size_t n) {
    thread_local SummaryScratch scratch;
    scratch.presentR.clear();
    scratch.exits.clear();
    scratch.presentR.reserve(n);
    scratch.exits.reserve(n);
    return scratch;
  }
  void release() {
    if (exits.capacity() <= kKeepAtMost) return;
    presentR = {};
    exits = {};
  }
};

struct SummaryPass {
  static constexpr int kFixedTargets = 10;  // best fixed R: 0.5R to 5R in halves
  // The targets as a table, so the per-trade loop is one the compiler runs in vector lanes.
  static constexpr double kTargets[kFixedTargets] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0};
  using Exit = SummaryExit;

  WinLoss all, followedPlan, aligned;
  int64_t scenarioWins = 0;
  bool anyOneToOneFlag = false;
  int64_t oneToOneFlagged = 0, positiveR = 0;
  double rslt1k1ByR = 0;
  CompensatedSum rLong, rShort, pnlLong, pnlShort;
  SignedStats r, pnl;
  SummaryScratch& scratch;
  std::vector<double>& presentR;  // for the SQN's spread
  DayTotals dayR;                 // R by local entry day, for the Sharpe ratio
  double fixedResult[kFixedTargets] = {};
  int64_t fixedTrades = 0;
  int64_t offPlan = 0;
  double offPlanR = 0;
  double capture = 0, leftOnTable = 0;
  int64_t captured = 0;
  double planExecution = 0;
  int64_t planned = 0;
  double feeCost = 0, feeGross = 0;
  int64_t feeTrades = 0;
  double riskCost = 0, risk = 0;
  int64_t riskTrades = 0;
  double mae = 0;
  int64_t maeTrades = 0;
  std::vector<Exit>& exits;

  explicit SummaryPass(size_t n)
      : scratch(SummaryScratch::forThisThread(n)),
        presentR(scratch.presentR),
        dayR(localZone(), n),
        exits(scratch.exits) {}
  ~SummaryPass() { scratch.release(); }
  SummaryPass(const SummaryPass&) = delete;
  SummaryPass& operator=(const SummaryPass&) = delete;

  void add(const TradeStats& t, uint32_t index) {
    const std::optional<double> rv = t.effectiveNetR();
    const int8_t result = resultCodeOf(t.tradeResult);
    const int8_t direction = directionOf(t.direction);
    const double rz = rv.value_or(0);
    const double pz = t.pnlNet.value_or(0);
    all.add(result);
    if (t.scenarioResult && matchesLower<"win">(*t.scenarioResult)) ++scenarioWins;
    if (t.oneToOne) anyOneToOneFlag = true;
    if (t.oneToOne.value_or(false)) ++oneToOneFlagged;
    if (rz > 0) ++positiveR;
    if (rv && *rv != 0) rslt1k1ByR += *rv > 0 ? 1 : -1;
    if (direction == 1) {
      rLong += rz;
      pnlLong += pz;
    } else if (direction == -1) {
      rShort += rz;
      pnlShort += pz;
    }
    r.add(rv);
    pnl.add(t.pnlNet);
    if (rv) presentR.push_back(*rv);
    if (t.entryDate) dayR.add(*t.entryDate, rz);
    if (rv && t.maxR) {
      const double maxR = *t.maxR, rValue = *rv;
      for (int k = 0; k < kFixedTargets; ++k) fixedResult[k] += maxR >= kTargets[k] ? kTargets[k] : rValue;
      ++fixedTrades;
    }
    if (t.followedPlan == true) followedPlan.add(result);
    if (t.followedPlan == false) {
      ++offPlan;
      offPlanR += rz;
    }
    if (rv && *rv > 0 && t.maxR && *t.maxR > 0) {
      capture += *rv / *t.maxR;
      leftOnTable += *t.maxR - *rv;
      ++captured;
    }
    if (rv && t.plannedRr && *t.plannedRr > 0) {
      planExecution += *rv / *t.plannedRr;
      ++planned;
    }
    const std::optional<double>& cost = t.totalFee ? t.totalFee : t.fee;
    if (cost && t.pnlGross) {
      feeCost += *cost;
      feeGross += std::fabs(*t.pnlGross);
      ++feeTrades;
    }
    if (cost && t.riskDollars && *t.riskDollars > 0) {
      riskCost += *cost;
      risk += *t.riskDollars;
      ++riskTrades;
    }
    if (alignedWithBias(t, direction)) aligned.add(result);
    if (t.maeR) {
      mae += *t.maeR;
      ++maeTrades;
    }
    if (t.exitTime) exits.push_back({*t.exitTime, index, result, rz, pz});
  }

  BestFixedR bestFixedR() const {
    if (fixedTrades == 0) return {};
    BestFixedR best;
    for (int step = 1; step <= kFixedTargets; ++step) {
      if (step == 1 || fixedResult[step - 1] > best.totalResult) {
        best.optimalR = step * 0.5;
        best.totalResult = fixedResult[step - 1];
      }
    }
    best.tradesUsed = fixedTrades;
    return best;
  }

  std::optional<double> sqn() const {
    const size_t n = presentR.size();
    if (n < 2) return std::nullopt;
    const double mean = r.allSum.value() / static_cast<double>(n);
    double sq = 0;
    for (double v : presentR) sq += (v - mean) * (v - mean);
    const double sd = std::sqrt(sq / static_cast<double>(n - 1));
    if (sd == 0) return std::nullopt;
    return mean / sd * std::sqrt(static_cast<double>(std::min<size_t>(n, 100)));
  }

  double sharpe() const { return sharpeOfDays(dayR.days()); }

  // Exit order, ties by trade id, then the streak and both drawdowns in that order.
  void exitOrderFigures(const List& trades, SummaryMetrics& s) {
    const auto before = [&](const Exit& a, const Exit& b) {
      if (a.exit != b.exit) return a.exit < b.exit;
      return trades[a.index].tradeId < trades[b.index].tradeId;
    };
    if (!std::is_sorted(exits.begin(), exits.end(), before)) std::sort(exits.begin(), exits.end(), before);
    int64_t run = 0;
    double runningR = 0, peakR = 0, runningPnl = 0, peakPnl = 0;
    bool first = true;
    // The peak starts at the first running sum, not at 0: a first loss is no drawdown.
    for (const Exit& e : exits) {
      if (e.result < 0) {
        s.maxLossSequence = std::max(s.maxLossSequence, ++run);
      } else {
        run = 0;
      }
      runningR += e.r;
      runningPnl += e.pnl;
      if (first || runningR > peakR) peakR = runningR;
      if (first || runningPnl > peakPnl) peakPnl = runningPnl;
      first = false;
      s.maxDrawdown = std::max(s.maxDrawdown, peakR - runningR);
      s.maxDrawdownPnl = std::max(s.maxDrawdownPnl, peakPnl - runningPnl);
    }
  }
};

}  // namespace

SummaryMetrics StatisticsEngine::computeSummary(const List& trades) {
  if (trades.empty()) return SummaryMetrics::empty();
  SummaryPass pass(trades.size());
  for (size_t i = 0; i < trades.size(); ++i) {
    prefetchRecord(trades, i + kPrefetchAhead);
    pass.add(trades[i], static_cast<uint32_t>(i));
  }
  const double n = static_cast<double>(trades.size());
  SummaryMetrics s;
  s.tradesCount = static_cast<int64_t>(trades.size());
  s.winRateScenario = static_cast<double>(pass.scenarioWins) / n * 100.0;
  s.winRateTrades = pass.all.rate().value_or(0);
  s.decidedTradesCount = pass.all.wins + pass.all.losses;
  s.tradesWithRCount = static_cast<int64_t>(pass.presentR.size());
  s.oneToOneRate =
      static_cast<double>(pass.anyOneToOneFlag ? pass.oneToOneFlagged : pass.positiveR) / n * 100.0;
  // Adding 0 for an absent value leaves a compensated sum as it was (it never holds -0),
  // so the totals with absent values as 0 are the sums of the present ones.
  s.totalR = pass.r.allSum.value();
  s.totalPnlNet = pass.pnl.allSum.value();
  s.rLong = pass.rLong.value();
  s.rShort = pass.rShort.value();
  s.rslt1k1 = pass.anyOneToOneFlag ? static_cast<double>(pass.oneToOneFlagged) : pass.rslt1k1ByR;
  const SignedStats& r = pass.r;
  const SignedStats& p = pass.pnl;
  s.profitFactor = r.pf();
  s.expectancy = r.mean();
  s.avgWin = r.avgWin();
  s.avgLoss = r.avgLoss();
  pass.exitOrderFigures(trades, s);
  s.sharpe = pass.sharpe();
  s.bestFixedR = pass.bestFixedR();
  s.wrFollowedPlan = pass.followedPlan.rate();
  if (pass.offPlan > 0) s.mistakesCostR = pass.offPlanR;
  if (pass.captured > 0) {
    s.captureRate = pass.capture / static_cast<double>(pass.captured) * 100.0;
    s.rLeftOnTable = pass.leftOnTable;
  }
  if (pass.planned > 0) s.planExecution = pass.planExecution / static_cast<double>(pass.planned) * 100.0;
  s.payoffRatio = payoffOf(r);
  s.sqn = pass.sqn();
  s.kellyPercent = kellyOf(r);
  if (pass.feeTrades > 0 && pass.feeGross != 0) s.feeDrag = pass.feeCost / pass.feeGross * 100.0;
  if (pass.riskTrades > 0) s.feePerRisk = pass.riskCost / pass.risk * 100.0;
  s.tfAlignmentWR = pass.aligned.rate();
  if (pass.maeTrades > 0) s.avgMaeR = pass.mae / static_cast<double>(pass.maeTrades);
  s.mfeCaptureRatio = s.captureRate;
  s.winRatePnl = winRatePnlOf(p);
  s.profitFactorPnl = p.pf();
  s.expectancyPnl = p.mean();
  s.avgWinPnl = p.avgWin();
  s.avgLossPnl = p.avgLoss();
  s.pnlLong = pass.pnlLong.value();
  s.pnlShort = pass.pnlShort.value();
  return s;
}

int64_t StatisticsEngine::tradesCount(const List& t) { return static_cast<int64_t>(t.size()); }
double StatisticsEngine::winRateScenario(const List& t) { return winRateScenarioOf(viewOf(t).refs); }
double StatisticsEngine::winRateTrades(const List& t) { return winRateOf(viewOf(t).refs); }
double StatisticsEngine::oneToOneRate(const List& t) { return oneToOneRateOf(viewOf(t).refs); }
double StatisticsEngine::totalR(const List& t) { return sumROf(viewOf(t).refs); }
double StatisticsEngine::rLong(const List& t) { return directionSum(viewOf(t).refs, 1, false); }
double StatisticsEngine::rShort(const List& t) { return directionSum(viewOf(t).refs, -1, false); }
double StatisticsEngine::rslt1k1(const List& t) { return rslt1k1Of(viewOf(t).refs); }
double StatisticsEngine::profitFactor(const List& t) { return rStats(viewOf(t).refs).pf(); }
double StatisticsEngine::expectancy(const List& t) { return rStats(viewOf(t).refs).mean(); }
double StatisticsEngine::avgWin(const List& t) { return rStats(viewOf(t).refs).avgWin(); }
double StatisticsEngine::avgLoss(const List& t) { return rStats(viewOf(t).refs).avgLoss(); }
int64_t StatisticsEngine::maxLossSequence(const List& t) {
  return maxLossSequenceChrono(chronologicalRows(viewOf(t).refs));
}
int64_t StatisticsEngine::maxWinSequence(const List& t) {
  return maxWinSequenceChrono(chronologicalRows(viewOf(t).refs));
}
double StatisticsEngine::maxDrawdown(const List& t) {
  return maxDrawdownChrono(chronologicalRows(viewOf(t).refs),
                           [](const Row& x) { return x.r.value_or(0); });
}
double StatisticsEngine::maxDrawdownPnl(const List& t) {
  return maxDrawdownChrono(chronologicalRows(viewOf(t).refs),
                           [](const Row& x) { return x.pnlNet.value_or(0); });
}
double StatisticsEngine::sharpe(const List& t) { return sharpeOf(viewOf(t).refs); }
BestFixedR StatisticsEngine::bestFixedR(const List& t) { return bestFixedROf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::wrFollowedPlan(const List& t) { return wrFollowedPlanOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::mistakesCostR(const List& t) { return mistakesCostROf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::captureRate(const List& t) { return captureRateOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::rLeftOnTable(const List& t) { return rLeftOnTableOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::planExecution(const List& t) { return planExecutionOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::payoffRatio(const List& t) { return payoffOf(rStats(viewOf(t).refs)); }
std::optional<double> StatisticsEngine::sqn(const List& t) { return sqnOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::kellyPercent(const List& t) { return kellyOf(rStats(viewOf(t).refs)); }
std::optional<double> StatisticsEngine::feeDrag(const List& t) { return feeDragOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::feePerRisk(const List& t) { return feePerRiskOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::tfAlignmentWR(const List& t) { return tfAlignmentOf(viewOf(t).refs); }
std::optional<double> StatisticsEngine::avgMaeR(const List& t) { return avgMaeROf(viewOf(t).refs); }
double StatisticsEngine::winRatePnl(const List& t) { return winRatePnlOf(pnlStats(viewOf(t).refs)); }
double StatisticsEngine::profitFactorPnl(const List& t) { return pnlStats(viewOf(t).refs).pf(); }
double StatisticsEngine::expectancyPnl(const List& t) { return pnlStats(viewOf(t).refs).mean(); }
double StatisticsEngine::avgWinPnl(const List& t) { return pnlStats(viewOf(t).refs).avgWin(); }
double StatisticsEngine::avgLossPnl(const List& t) { return pnlStats(viewOf(t).refs).avgLoss(); }
double StatisticsEngine::pnlLong(const List& t) { return directionSum(viewOf(t).refs, 1, true); }
double StatisticsEngine::pnlShort(const List& t) { return directionSum(viewOf(t).refs, -1, true); }
std::pair<double, double> StatisticsEngine::grossSplitR(const List& t) {
  SignedStats r = rStats(viewOf(t).refs);
  return {r.grossWin(), -r.grossLoss()};
}

GroupedMetrics StatisticsEngine::winRateBySession(const List& trades) {
  return groupBy(trades, "Session", sessionKey);
}
GroupedMetrics StatisticsEngine::winRateByDirection(const List& trades) {
  return groupBy(trades, "Direction", [](const TradeStats& t) { return t.direction; });
}
GroupedMetrics StatisticsEngine::winRateByEntryQuality(const List& trades) {
  return groupBy(trades, "Entry Quality", [](const TradeStats& t) -> std::optional<std::string> {
    if (!t.entryQuality) return std::nullopt;
    return std::to_string(*t.entryQuality);
  });
}

namespace {

// One pass over the trades feeds every breakdown. Each group keeps running totals, added
// in trade order, so its sums come out exactly as a pass over the group's members would.
struct Sample {
  std::optional<double> r, pnlNet;
  int8_t result = 0;  // 1 win code, -1 loss code, 0 anything else
};

struct GroupTotals {
  int64_t count = 0, wins = 0, losses = 0;
  CompensatedSum sumR, sumPnl;
  SignedStats r;
  void add(const Sample& s) {
    ++count;
    if (s.result > 0) ++wins;
    if (s.result < 0) ++losses;
    sumR += s.r.value_or(0);
    sumPnl += s.pnlNet.value_or(0);
    r.add(s.r);
  }
  double winRate() const {
    if (wins + losses == 0) return 0;
    return static_cast<double>(wins) / static_cast<double>(wins + losses) * 100.0;
  }
  GroupMetrics metrics(std::string key) const {
    GroupMetrics g;
    g.key = std::move(key);
    g.tradesCount = count;
    g.winRate = winRate();
    g.totalR = sumR.value();
    g.totalPnlNet = sumPnl.value();
    g.grossWinR = r.grossWin();
    g.grossLossR = -r.grossLoss();
    g.profitFactor = r.pf();
    g.expectancy = r.mean();
    return g;
  }
};

// Groups keyed by a text field, in order of each key's first occurrence. A field text
// maps to its groups once; later trades with the same text reuse that (few distinct
// texts, many trades). The texts are viewed in place: the trades outlive the pass.
class TextGroups {
 public:
  void add(const std::optional<std::string>& text, const Sample& s) {
    if (!text || text->empty()) return;
    for (uint32_t g : targetsOf(*text, false)) totals[g].add(s);
  }
  // For a text that does not outlive the call (a key made per trade): a new one is kept.
  void addCopied(const std::optional<std::string>& text, const Sample& s) {
    if (!text || text->empty()) return;
    for (uint32_t g : targetsOf(*text, true)) totals[g].add(s);
  }

  std::vector<GroupMetrics> metrics() const {
    std::vector<GroupMetrics> out;
    out.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) out.push_back(totals[i].metrics(keys[i]));
    return out;
  }

  std::vector<std::string> keys;
  std::vector<GroupTotals> totals;

 private:
  struct Entry {
    std::string_view text;
    std::vector<uint32_t> groups;
    std::string copy;  // the text, when it is not viewed in place
  };
  static constexpr size_t kLinearLimit = 8;  // below this a scan beats hashing

  const std::vector<uint32_t>& targetsOf(const std::string& text, bool copied) {
    const std::string_view view(text);
    if (textIndex_.empty()) {
      for (const auto& e : entries_)
        if (e.text == view) return e.groups;
    } else if (auto it = textIndex_.find(view); it != textIndex_.end()) {
      return entries_[it->second].groups;
    }
    Entry e{view, {}, {}};
    if (!mayBeArray(text)) {
      e.groups.push_back(groupOf(text));
    } else {
      for (const auto& key : expandKeyValues(text)) e.groups.push_back(groupOf(key));
    }
    entries_.push_back(std::move(e));
    if (copied) {
      // Viewed where the deque keeps it: its elements never move.
      entries_.back().copy = text;
      entries_.back().text = entries_.back().copy;
    }
    if (!textIndex_.empty()) {
      textIndex_.emplace(entries_.back().text, entries_.size() - 1);
    } else if (entries_.size() > kLinearLimit) {
      for (size_t i = 0; i < entries_.size(); ++i) textIndex_.emplace(entries_[i].text, i);
    }
    return entries_.back().groups;
  }

  uint32_t groupOf(const std::string& key) {
    auto it = keyIndex_.find(key);
    if (it != keyIndex_.end()) return it->second;
    const auto g = static_cast<uint32_t>(keys.size());
    keyIndex_.emplace(key, g);
    keys.push_back(key);
    totals.emplace_back();
    return g;
  }

  std::deque<Entry> entries_;  // stable: targetsOf hands out references
  std::unordered_map<std::string_view, size_t> textIndex_;
  std::unordered_map<std::string, uint32_t> keyIndex_;
};

// "Yes"/"No" groups from a per-trade flag map, in order of first occurrence.
class FlagGroups {
 public:
  explicit FlagGroups(const BoolByTradeId* map) : map_(map && !map->empty() ? map : nullptr) {}

  void add(const TradeStats& t, const Sample& s) {
    if (!map_) return;
    auto it = map_->find(t.tradeId);
    if (it == map_->end() || !it->second) return;
    const int slot = *it->second ? 0 : 1;
    if (order_[slot] < 0) order_[slot] = seen_++;
    totals_[slot].add(s);
  }

  std::optional<std::vector<GroupMetrics>> metrics() const {
    if (seen_ == 0) return std::nullopt;
    std::vector<GroupMetrics> out(static_cast<size_t>(seen_));
    if (order_[0] >= 0) out[static_cast<size_t>(order_[0])] = totals_[0].metrics("Yes");
    if (order_[1] >= 0) out[static_cast<size_t>(order_[1])] = totals_[1].metrics("No");
    return out;
  }

 private:
  const BoolByTradeId* map_;
  GroupTotals totals_[2];
  int order_[2] = {-1, -1};
  int seen_ = 0;
};

template <typename Breakdown>
std::vector<Breakdown> sortedByName(std::vector<Breakdown> out) {
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace

DetailedBreakdown StatisticsEngine::computeDetailedBreakdown(const List& trades,
                                                             const BoolByTradeId* rightBiasByTradeId,
                                                             const BoolByTradeId* rightLevelByTradeId,
                                                             const BoolByTradeId* rightSetupByTradeId) {
  if (trades.empty()) return DetailedBreakdown::empty();
  GroupTotals longs, shorts;
  TextGroups sessions, styles, emotions, mistakes, setups;
  std::map<int64_t, GroupTotals> grades;
  FlagGroups rightLevel(rightLevelByTradeId), rightBias(rightBiasByTradeId),
      rightSetup(rightSetupByTradeId);
  for (size_t i = 0; i < trades.size(); ++i) {
    prefetchRecord(trades, i + kPrefetchAhead);
    const TradeStats& t = trades[i];
    Sample s;
    s.r = t.effectiveNetR();
    s.pnlNet = t.pnlNet;
    s.result = isWin(t.tradeResult) ? 1 : isLoss(t.tradeResult) ? -1 : 0;
    if (t.direction) {
      if (matchesLower<"long">(*t.direction))
        longs.add(s);
      else if (matchesLower<"short">(*t.direction))
        shorts.add(s);
    }
    sessions.add(t.session, s);
    if (t.entryQuality) grades[*t.entryQuality].add(s);
    styles.add(t.style, s);
    emotions.add(t.emotionBefore, s);
    mistakes.add(t.mistakeTags, s);
    setups.add(t.setup, s);
    rightLevel.add(t, s);
    rightBias.add(t, s);
    rightSetup.add(t, s);
  }

  DetailedBreakdown b;
  b.wrLong = longs.winRate();
  b.wrShort = shorts.winRate();
  {
    std::vector<SessionBreakdown> out;
    out.reserve(sessions.keys.size());
    for (size_t i = 0; i < sessions.keys.size(); ++i)
      out.push_back({sessions.keys[i], sessions.totals[i].winRate(), sessions.totals[i].sumR.value()});
    b.sessionBreakdowns = sortedByName(std::move(out));
  }
  for (const auto& [grade, g] : grades)
    b.entryPointBreakdowns.push_back({std::to_string(grade), g.winRate(), g.count, g.sumR.value()});
  {
    std::vector<StyleBreakdown> out;
    out.reserve(styles.keys.size());
    for (size_t i = 0; i < styles.keys.size(); ++i)
      out.push_back(
          {styles.keys[i], styles.totals[i].winRate(), styles.totals[i].count, styles.totals[i].sumR.value()});
    b.styleBreakdowns = sortedByName(std::move(out));
  }
  if (!emotions.keys.empty()) b.wrByEmotion = emotions.metrics();
  if (!mistakes.keys.empty()) {
    auto groups = mistakes.metrics();
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.totalR < b.totalR; });
    b.ddByMistake = std::move(groups);
  }
  if (!setups.keys.empty()) b.rBySetup = GroupedMetrics{"Setup", setups.metrics()};
  b.wrRightLevel = rightLevel.metrics();
  b.wrRightBias = rightBias.metrics();
  b.wrRightSetup = rightSetup.metrics();
  return b;
}

GroupedMetrics StatisticsEngine::groupBy(const List& trades, const std::string& label,
                                         const TradeKeyFn& keyOf) {
  // One pass: each group keeps running totals in trade order, as a pass over its members
  // would add them; a key text maps to its groups once.
  TextGroups groups;
  for (const auto& t : trades) {
    Sample s;
    s.r = t.effectiveNetR();
    s.pnlNet = t.pnlNet;
    s.result = resultCodeOf(t.tradeResult);
    groups.addCopied(keyOf(t), s);
  }
  GroupedMetrics out;
  out.label = label;
  out.groups = groups.metrics();
  return out;
}

double StatisticsEngine::wrLongByResult(const List& t) { return directionWinRate(viewOf(t).refs, 1); }
double StatisticsEngine::wrShortByResult(const List& t) { return directionWinRate(viewOf(t).refs, -1); }
std::vector<SessionBreakdown> StatisticsEngine::sessionBreakdowns(const List& t) {
  return sessionBreakdownsOf(viewOf(t).refs);
}
std::vector<EntryPointBreakdown> StatisticsEngine::entryPointBreakdowns(const List& t) {
  return entryPointBreakdownsOf(viewOf(t).refs);
}
std::vector<StyleBreakdown> StatisticsEngine::styleBreakdowns(const List& t) {
  return styleBreakdownsOf(viewOf(t).refs);
}
std::optional<std::vector<GroupMetrics>> StatisticsEngine::wrByEmotion(const List& t) {
  return wrByEmotionOf(viewOf(t).refs);
}
std::optional<std::vector<GroupMetrics>> StatisticsEngine::ddByMistake(const List& t) {
  return ddByMistakeOf(viewOf(t).refs);
}
std::optional<GroupedMetrics> StatisticsEngine::rBySetup(const List& t) { return rBySetupOf(viewOf(t).refs); }
std::optional<std::vector<GroupMetrics>> StatisticsEngine::wrByBooleanBucket(const List& t,
                                                                             const BoolByTradeId* map) {
  return boolBucketOf(viewOf(t).refs, map);
}

std::vector<EquityCurvePoint> StatisticsEngine::computeEquityCurve(const List& trades) {
  std::vector<EquityCurvePoint> out;
  CompensatedSum cumR, cumPnl;
  int64_t index = 0;
  // By exit time, ties by trade id; trades without an exit are left out.
  std::vector<std::pair<int64_t, uint32_t>> order;
  order.reserve(trades.size());
  for (size_t i = 0; i < trades.size(); ++i)
    if (trades[i].exitTime) order.emplace_back(*trades[i].exitTime, static_cast<uint32_t>(i));
  const auto before = [&](const std::pair<int64_t, uint32_t>& a, const std::pair<int64_t, uint32_t>& b) {
    if (a.first != b.first) return a.first < b.first;
    return trades[a.second].tradeId < trades[b.second].tradeId;
  };
  if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
  out.reserve(order.size());
  for (const auto& [exit, at] : order) {
    const TradeStats* t = &trades[at];
    EquityCurvePoint p;
    p.tradeIndex = index++;
    p.tradeId = t->tradeId;
    p.exitTime = *t->exitTime;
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
  const auto* zone = displayZone ? displayZone : utcZone();
  struct DayTotals {
    CalendarDay day;
    CompensatedSum r, pnl;
  };
  std::map<int64_t, DayTotals> byDay;  // civil day number -> aggregate
  for (const auto& t : trades) {
    if (!t.exitTime) continue;
    DateTimeFields f = fieldsAt(*t.exitTime, zone);
    auto [it, inserted] = byDay.try_emplace(civilDays(f.year, f.month, f.day));
    CalendarDay& d = it->second.day;
    if (inserted) {
      DateTimeFields midnight;
      midnight.year = f.year;
      midnight.month = f.month;
      midnight.day = f.day;
      d.date = epochMsFromFields(midnight, localZone());
    }
    ++d.tradesCount;
    if (isWin(t.tradeResult)) ++d.winCount;
    if (isLoss(t.tradeResult)) ++d.lossCount;
    it->second.r += t.effectiveNetR().value_or(0);
    it->second.pnl += t.pnlNet.value_or(0);
  }
  std::vector<CalendarDay> out;
  out.reserve(byDay.size());
  for (auto& [day, value] : byDay) {
    value.day.totalR = value.r.value();
    value.day.totalPnlNet = value.pnl.value();
    out.push_back(std::move(value.day));
  }
  return out;
}

}  // namespace vp
