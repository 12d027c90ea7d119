/*
 * Builds the report page as sections of finished texts, colours and names of missing columns.
 * buildFullReportModel cuts the work into tasks, lets runAll spread them over threads and puts the
 * results together; the section functions can also be called one by one. When the caller gives no
 * summary, computing it is a task of a first round, and the sections that print it run in a
 * second. The tasks hold references to the trades and columns, and cells are found by a trade's
 * address, so these inputs must stay in place and unchanged until the tasks are done.
 */
#include "domain/statistics/report/full_report_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <string_view>
#include <unordered_set>

#include <date/date.h>

#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/report/drawdown_period.h"
#include "domain/statistics/report/full_report_csv.h"
#include "domain/statistics/report/report_formatters.h"
#include "domain/statistics/report/streak_helpers.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/stats_internal.h"
#include "domain/utils/compensated_sum.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

// Stands in for a value that is absent or has nothing to be computed from.
const char* kModelDash = "\xE2\x80\x94";

// shortestMissing returns an empty list for this one whatever columns exist, so its rows never
// report a missing column.
const Requirement kAlways{{}};
// The outer list holds alternatives, the inner lists the columns needed together: net R itself, or
// net PnL and risk to derive it from.
const Requirement kRColumns{{"NET_RISK_RESULT"}, {"PNL_NET", "RISK_DOLLARS"}};
// A requirement with a single alternative, in which all the given types are needed together.
Requirement one(std::initializer_list<std::string> types) { return {std::vector<std::string>(types)}; }

std::string joinedNames(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

// Compares without regard to ASCII case and without making a copy. Only the letters of `text` are
// lowered, so `want` has to be lower case already. Absent text matches nothing.
bool isLower(const SharedText& text, std::string_view want) {
  // Equal sizes are settled first, which keeps the index into `text` within range in the loop.
  if (!text || text->size() != want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    char c = (*text)[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != want[i]) return false;
  }
  return true;
}
bool isLong(const TradeStats& t) { return isLower(t.direction, "long"); }
bool isShort(const TradeStats& t) { return isLower(t.direction, "short"); }
bool isWinTrade(const TradeStats& t) { return StatisticsEngine::isWinResult(t.tradeResult); }
bool isLossTrade(const TradeStats& t) { return StatisticsEngine::isLossResult(t.tradeResult); }

std::string orDash(const std::optional<double>& v, std::string (*fmt)(double)) { return v ? fmt(*v) : kModelDash; }

// `kind` is left at its default here; breakdown() and sectionLongShort set theirs.
ReportSectionModel table(std::string title, std::vector<ReportRow> rows) {
  ReportSectionModel s;
  s.title = std::move(title);
  s.rows = std::move(rows);
  return s;
}

ReportSectionModel breakdown(std::string title, std::vector<BreakdownRow> rows) {
  ReportSectionModel s;
  s.title = std::move(title);
  s.kind = ReportSectionModel::Kind::breakdown;
  s.breakdown = std::move(rows);
  return s;
}

// Returns the first row with exactly this label. It hands out a reference into `rows`, so there is
// no empty result to return and an unknown label throws; the reference lasts as long as the rows
// are left unchanged.
template <class Row>
const Row& byLabel(const std::vector<Row>& rows, const std::string& label) {
  for (const auto& r : rows)
    if (r.label == label) return r;
  throw std::out_of_range("no row " + label);
}

// Turns a ranking into texts and colours. Several groups can share the best or the worst place and
// are then listed together, separated by ", ".
BreakdownRow filled(const std::string& label, const BestWorstRow& bw, BreakdownMetric metric,
                    const std::optional<std::string>& currency) {
  BreakdownRow row;
  row.label = label;
  // Nothing was ranked: the row keeps its label, and the other fields keep their defaults.
  if (bw.bestKeys.empty()) return row;
  row.bestGroups = joinedNames(bw.bestKeys);
  row.bestValue = fmtForMetric(metric, currency, bw.bestValue);
  row.bestColor = colorForMetric(metric, bw.bestValue);
  row.worstGroups = joinedNames(bw.worstKeys);
  row.worstValue = fmtForMetric(metric, currency, bw.worstValue);
  row.worstColor = colorForMetric(metric, bw.worstValue);
  return row;
}

// The cell values of one template column, trade by trade. The key functions are called on
// elements of `trades` itself, so a trade finds its cell map by its place in the list.
class ColumnCells {
 public:
  // Keeps references to `trades` and `maps` and a pointer to the id inside `columnIdByType`, so
  // all three must outlive this object and its copies. `type` is used for the lookup only.
  ColumnCells(const std::vector<TradeStats>& trades, const std::vector<CellsRef>& maps, const std::string& type,
              const std::map<std::string, std::string>& columnIdByType)
      : _trades(trades), _maps(maps) {
    auto column = columnIdByType.find(type);
    // For a type without a column the pointer stays null, and of() answers null for every trade.
    if (column != columnIdByType.end()) _columnId = &column->second;
  }
  // Null without a column, a map or an entry.
  const Json* of(const TradeStats& trade) const {
    if (!_columnId) return nullptr;
    // std::less orders any two pointers, also ones from different arrays, where the built-in <
    // gives no dependable answer.
    const std::less<const TradeStats*> before;
    const TradeStats* first = _trades.data();
    if (before(&trade, first) || !before(&trade, first + _trades.size())) return nullptr;  // not of this list
    // The distance from the first element is the index: the fourth trade gives 3 and so uses
    // _maps[3]. Pointer subtraction is defined only within one array, which is why the range check
    // comes first.
    const auto i = static_cast<size_t>(&trade - first);
    // Covers a list of maps shorter than the trades, and trades for which cellMapsOf found no
    // cells.
    if (i >= _maps.size() || !_maps[i].is_object()) return nullptr;
    return _maps[i].get(*_columnId);
  }

 private:
  const std::vector<TradeStats>& _trades;
  const std::vector<CellsRef>& _maps;
  const std::string* _columnId = nullptr;
};

// Runs the tasks on up to one thread per core (the caller's among them) and returns when
// all are done; the first failure is thrown again here. Each task writes only its own slot.
void runAll(const std::vector<std::function<void()>>& tasks) {
  // hardware_concurrency may return 0 when the number is unknown; the maximum turns that into 1.
  // The value is worked out on the first call and kept.
  static const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  // The smallest of cores, tasks and 8. Five tasks on 16 cores give 5: this thread and four new
  // ones. Without tasks it is 0, no thread starts, and work() returns at once.
  const size_t workers = std::min({cores, tasks.size(), size_t(8)});
  std::atomic<size_t> next{0};
  // One slot per task, made before any thread starts. The vector does not grow afterwards, so
  // threads can write to different slots without a lock.
  std::vector<std::exception_ptr> errors(tasks.size());
  auto work = [&] {
    // The atomic counter gives out each index once. A thread takes the next index when it has
    // finished a task, so slow tasks do not hold up the others.
    for (size_t i = next++; i < tasks.size(); i = next++) {
      try {
        tasks[i]();
      } catch (...) {
        // An exception that left the function of a thread would end the program, so it is stored
        // for the caller. The remaining tasks still run.
        errors[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  // Counts from 1 because the calling thread is one of the workers.
  for (size_t i = 1; i < workers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the rest
    }
  }
  work();
  // The threads use `next`, `errors` and `tasks` by reference, so they must have ended before this
  // function is left. Joining also makes what they wrote visible to the caller.
  for (auto& t : threads) t.join();
  // The errors are gone through in task order, so with several failures the one with the lowest
  // index is thrown, not the one that happened first.
  for (const auto& e : errors)
    if (e) std::rethrow_exception(e);
}

using RowTask = std::function<BreakdownRow()>;

// The results come back in the order of `rows`, whichever finishes first, because each task writes
// to the element of its own index.
std::vector<BreakdownRow> runRows(const std::vector<RowTask>& rows) {
  std::vector<BreakdownRow> out(rows.size());
  std::vector<std::function<void()>> tasks;
  // `i` is copied into the task; by reference, the task would use a loop variable that has changed
  // or is gone.
  for (size_t i = 0; i < rows.size(); ++i) tasks.push_back([&, i] { out[i] = rows[i](); });
  runAll(tasks);
  return out;
}

// Local calendar day as year * 10000 + month * 100 + day.
int64_t dayKey(stats_detail::LocalDays& localDays, int64_t epochMs) {
  // The number from LocalDays is taken as days since 1970-01-01 and turned into a calendar date. 5
  // March 2026 gives 20260000 + 300 + 5 = 20260305.
  const date::year_month_day ymd{date::sys_days{date::days{localDays.of(epochMs)}}};
  return int64_t(int(ymd.year())) * 10000 + int64_t(unsigned(ymd.month())) * 100 + int64_t(unsigned(ymd.day()));
}

}  // namespace

// Returns the types missing from the alternative that is closest to complete. An empty result
// means that the requirement is met, which also holds for one without alternatives. With no
// columns at all, kRColumns lacks one type in its first alternative and two in its second, so
// NET_RISK_RESULT is returned.
std::vector<std::string> shortestMissing(const Requirement& requirement, const SemanticTypes& available) {
  std::vector<std::string> shortest;
  bool first = true;
  for (const auto& alternative : requirement) {
    std::vector<std::string> missing;
    for (const auto& type : alternative)
      if (!available.count(type)) missing.push_back(type);
    // One complete alternative is enough, so shortfalls noted for earlier ones no longer matter.
    if (missing.empty()) return {};
    // `first` is needed because the empty starting list would beat any other. On equal length the
    // earlier alternative stays, so their order in a requirement decides what the user is told.
    if (first || missing.size() < shortest.size()) shortest = std::move(missing);
    first = false;
  }
  return shortest;
}

// The same list as shortestMissing, but with the names shown to the user in place of the type
// identifiers.
std::vector<std::string> missingColumnNames(const Requirement& requirement, const SemanticTypes& available) {
  std::vector<std::string> names;
  for (const auto& type : shortestMissing(requirement, available)) names.push_back(semanticTypeDisplayName(type));
  return names;
}

ReportColor signedColor(std::optional<double> value) {
  // Absent values, NaN and zero, negative zero included, get no colour. Infinity is above 0 and
  // turns green, as for a recovery factor without a drawdown.
  if (!value || std::isnan(*value) || *value == 0) return std::nullopt;
  return *value > 0 ? kReportGreen : kReportRed;
}

// The text is stored even when columns are missing; the names of those columns travel beside it in
// the same cell.
ReportRow metricRow(const SemanticTypes& available, const std::string& label, const Requirement& requirement,
                    const std::string& text) {
  return {label, {text, requirement, std::nullopt, missingColumnNames(requirement, available)}};
}

// Here the text comes before the label, the other way round from metricRow. Both are strings, so
// swapped arguments would compile. The colour follows `value`, not the text, so a dash with a
// value of 0 stays uncoloured.
ReportRow signedMetricRow(const SemanticTypes& available, const std::string& text, const std::string& label,
                          std::optional<double> value, const Requirement& requirement) {
  return {label, {text, requirement, signedColor(value), missingColumnNames(requirement, available)}};
}

// ---- best and worst rows ----

std::vector<std::string> resolveMissing(const std::vector<std::string>& required, const SemanticTypes& available) {
  // Every type in `required` is needed here, without alternatives, and the names come out in the
  // order given.
  std::vector<std::string> out;
  for (const auto& type : required)
    if (!available.count(type)) out.push_back(semanticTypeDisplayName(type));
  return out;
}

std::string fmtForMetric(BreakdownMetric metric, const std::optional<std::string>& currency, double value) {
  switch (metric) {
    case BreakdownMetric::winRate: return fmtPctRaw(value);
    // A missing currency is passed on as an empty string, since this formatter takes no optional.
    case BreakdownMetric::netPnl: return formatMoneyFull(currency.value_or(std::string()), value);
    case BreakdownMetric::totalR: return fmtRRaw(value);
  }
  return {};
}

ReportColor colorForMetric(BreakdownMetric metric, double value) {
  // signedColor would paint any win rate above 0 green, a poor one too, so this metric is left
  // without a colour.
  if (metric == BreakdownMetric::winRate) return std::nullopt;
  return signedColor(value);
}

// The columns are checked before the trades are grouped, so a row with missing columns costs no
// pass over the trades. `asset` is passed on as the currency and matters for net PnL only.
BreakdownRow buildBreakdownRow(const SemanticTypes& available, const std::string& label, const BucketKeyFn& keyOf,
                               BreakdownMetric metric, const std::vector<std::string>& required,
                               const std::vector<TradeStats>& trades, const std::optional<std::string>& asset) {
  BreakdownRow row;
  row.label = label;
  row.missingColumns = resolveMissing(required, available);
  if (!row.missingColumns.empty()) return row;
  return filled(label, computeBestWorst(groupBy(trades, keyOf), metric), metric, asset);
}

// The same as buildBreakdownRow for keys that come as a list, so one trade can count in several
// groups. The metric is fixed to the win rate, which needs no currency.
BreakdownRow buildMultiBreakdownRow(const SemanticTypes& available, const std::string& label,
                                    const BucketKeysFn& keysOf, const std::vector<std::string>& required,
                                    const std::vector<TradeStats>& trades) {
  BreakdownRow row;
  row.label = label;
  row.missingColumns = resolveMissing(required, available);
  if (!row.missingColumns.empty()) return row;
  const auto metric = BreakdownMetric::winRate;
  return filled(label, computeBestWorst(groupByMulti(trades, keysOf), metric), metric, std::nullopt);
}

// Takes finished buckets because these are not made from a key per trade. It is up to the caller
// to skip that work when the column is missing, as timeRowTasks does.
BreakdownRow buildBucketsBreakdownRow(const SemanticTypes& available, const Buckets& buckets) {
  const std::string label = "Trade sequence";
  BreakdownRow row;
  row.label = label;
  row.missingColumns = resolveMissing({"TRADE_RESULT"}, available);
  // With missing columns the row carries their names; with empty buckets it carries the label
  // alone.
  if (!row.missingColumns.empty() || buckets.empty()) return row;
  const auto metric = BreakdownMetric::winRate;
  return filled(label, computeBestWorst(buckets, metric), metric, std::nullopt);
}

// ---- sections ----

const ReportRow& ReportSectionModel::row(const std::string& label) const { return byLabel(rows, label); }
const BreakdownRow& ReportSectionModel::breakdownRow(const std::string& label) const {
  return byLabel(breakdown, label);
}
const LongShortRow& ReportSectionModel::longShortRow(const std::string& label) const {
  return byLabel(longShort, label);
}

// Uses nothing but the summary, so it must run after the summary has been filled.
ReportSectionModel sectionOverview(const SummaryMetrics& s, const SemanticTypes& a,
                                   const std::optional<std::string>& currency) {
  return table("Overview",
               {
                   signedMetricRow(a, fmtMoney(currency, s.totalPnlNet), "Net PnL", s.totalPnlNet, one({"PNL_NET"})),
                   signedMetricRow(a, fmtR(s.totalR), "Total R", s.totalR, kRColumns),
                   metricRow(a, "Total trades", kAlways, fmtCount(s.tradesCount)),
                   metricRow(a, "WR by Trade Result", one({"TRADE_RESULT"}), fmtPct(s.winRateTrades)),
                   metricRow(a, "WR by Scenario Result", one({"SCENARIO_RESULT"}), fmtPct(s.winRateScenario)),
                   metricRow(a, "Profit Factor", kRColumns, fmtNum(s.profitFactor)),
               });
}

// The checks for result and direction are independent of each other. A trade with an unknown
// result or direction still counts in the total, so the parts need not add up to it.
ReportSectionModel sectionTradeCounts(const std::vector<TradeStats>& trades, const SemanticTypes& a) {
  int64_t wins = 0, losses = 0, breakEven = 0, longs = 0, shorts = 0;
  for (const auto& t : trades) {
    if (isWinTrade(t)) ++wins;
    if (isLossTrade(t)) ++losses;
    if (StatisticsEngine::isBreakEvenResult(t.tradeResult)) ++breakEven;
    if (isLong(t)) ++longs;
    if (isShort(t)) ++shorts;
  }
  const auto result = one({"TRADE_RESULT"});
  const auto direction = one({"DIRECTION"});
  return table("Trade counts", {
                                   metricRow(a, "Total trades", kAlways, fmtCount(static_cast<long long>(trades.size()))),
                                   metricRow(a, "Winning trades", result, fmtCount(wins)),
                                   metricRow(a, "Losing trades", result, fmtCount(losses)),
                                   metricRow(a, "Break-even trades", result, fmtCount(breakEven)),
                                   metricRow(a, "Long trades", direction, fmtCount(longs)),
                                   metricRow(a, "Short trades", direction, fmtCount(shorts)),
                               });
}

ReportSectionModel sectionStrategyQuality(const SummaryMetrics& s, const SemanticTypes& a,
                                          const std::optional<std::string>& currency) {
  // A total R of 12 over a drawdown of 4 gives 3. A profit without any drawdown counts as
  // infinite, and anything else without a drawdown as 0, so nothing is divided by zero.
  const double recovery = s.maxDrawdown > 0 ? s.totalR / s.maxDrawdown
                          : s.totalR > 0    ? std::numeric_limits<double>::infinity()
                                            : 0.0;
  const auto pnl = one({"PNL_NET"});
  // TRADE_RESULT stands in both alternatives because it is needed whichever way R is obtained.
  const Requirement kelly{{"TRADE_RESULT", "NET_RISK_RESULT"}, {"TRADE_RESULT", "PNL_NET", "RISK_DOLLARS"}};
  return table("Strategy quality",
               {
                   signedMetricRow(a, fmtNum(s.profitFactor), "Profit Factor (R)", s.profitFactor, kRColumns),
                   signedMetricRow(a, fmtNum(s.profitFactorPnl), "Profit Factor ($)", s.profitFactorPnl, pnl),
                   signedMetricRow(a, fmtR(s.expectancy), "Expectancy (R)", s.expectancy, kRColumns),
                   signedMetricRow(a, fmtMoney(currency, s.expectancyPnl), "Expectancy ($)", s.expectancyPnl, pnl),
                   signedMetricRow(a, fmtNum(s.sharpe), "Sharpe Ratio", s.sharpe, kRColumns),
                   signedMetricRow(a, orDash(s.sqn, fmtNum), "SQN", s.sqn, kRColumns),
                   signedMetricRow(a, orDash(s.kellyPercent, fmtPct), "Kelly %", s.kellyPercent, kelly),
                   signedMetricRow(a, orDash(s.payoffRatio, fmtNum), "Payoff Ratio", s.payoffRatio, kRColumns),
                   signedMetricRow(a, fmtNum(recovery), "Recovery Factor", recovery, kRColumns),
               });
}

ReportSectionModel sectionWinRates(const SummaryMetrics& s, const DetailedBreakdown& b,
                                   const std::vector<TradeStats>& trades, const SemanticTypes& a) {
  int64_t oneToOne = 0, brokeWins = 0, brokeLosses = 0;
  for (const auto& t : trades) {
    // A recorded answer takes precedence: a trade marked false is not counted even at 2 R. Without
    // an answer, a net R of 1.0 or more counts, and an absent R is taken as 0.
    if (t.oneToOne ? *t.oneToOne : t.effectiveNetR().value_or(0) >= 1.0) ++oneToOne;
    // Comparing with false leaves out trades without an answer, which a plain ! would count as
    // broken plans.
    if (t.followedPlan == false) {
      if (isWinTrade(t)) ++brokeWins;
      else if (isLossTrade(t)) ++brokeLosses;
    }
  }
  // Only wins and losses enter the divisor: 3 wins, 1 loss and 2 break-even trades give 75 %. With
  // neither a win nor a loss the rate is undefined and a dash is shown.
  const std::string broke =
      brokeWins + brokeLosses == 0 ? kModelDash : fmtPct(double(brokeWins) / double(brokeWins + brokeLosses) * 100);
  const Requirement oneToOneNeeds{{"ONE_TO_ONE"}, {"NET_RISK_RESULT"}, {"PNL_NET", "RISK_DOLLARS"}};
  const auto plan = one({"FOLLOWED_PLAN", "TRADE_RESULT"});
  const auto side = one({"DIRECTION", "TRADE_RESULT"});
  return table("Win rates", {
                                metricRow(a, "WR by Trade Result", one({"TRADE_RESULT"}), fmtPct(s.winRateTrades)),
                                metricRow(a, "WR by Scenario Result", one({"SCENARIO_RESULT"}), fmtPct(s.winRateScenario)),
                                metricRow(a, "WR 1:1R (One-to-One)", oneToOneNeeds, fmtPct(s.oneToOneRate)),
                                metricRow(a, "1:1R count", oneToOneNeeds, fmtCount(oneToOne)),
                                metricRow(a, "Long WR", side, fmtPct(b.wrLong)),
                                metricRow(a, "Short WR", side, fmtPct(b.wrShort)),
                                metricRow(a, "WR Followed Plan", plan, orDash(s.wrFollowedPlan, fmtPct)),
                                metricRow(a, "WR Broke Plan", plan, broke),
                                metricRow(a, "TF Alignment WR", one({"HIGHER_TF_BIAS", "TRADE_RESULT"}),
                                          orDash(s.tfAlignmentWR, fmtPct)),
                            });
}

ReportSectionModel sectionPnlBreakdown(const SummaryMetrics& s, const std::vector<TradeStats>& trades,
                                       const SemanticTypes& a, const std::optional<std::string>& currency) {
  CompensatedSum profitSum, lossSum, feeSum;
  // Starting from 0 means that the largest profit is never negative and the largest loss never
  // positive; a period without the one or the other shows 0.
  double largestProfit = 0, largestLoss = 0;
  for (const auto& t : trades) {
    if (t.pnlNet) {
      if (*t.pnlNet > 0) profitSum += *t.pnlNet;
      if (*t.pnlNet < 0) lossSum += *t.pnlNet;
      if (*t.pnlNet > largestProfit) largestProfit = *t.pnlNet;
      if (*t.pnlNet < largestLoss) largestLoss = *t.pnlNet;
    }
    // The total fee takes precedence and `fee` is the fallback, so one trade never adds both.
    if (t.totalFee) feeSum += *t.totalFee;
    else if (t.fee) feeSum += *t.fee;
  }
  const double grossProfit = profitSum.value(), grossLoss = lossSum.value(), fees = feeSum.value();
  auto money = [&](double v) { return fmtMoney(currency, v); };
  const auto pnl = one({"PNL_NET"});
  return table("P&L breakdown",
               {
                   signedMetricRow(a, money(grossProfit), "Gross profit", grossProfit, pnl),
                   signedMetricRow(a, money(grossLoss), "Gross loss", grossLoss, pnl),
                   signedMetricRow(a, money(largestProfit), "Largest profit", largestProfit, pnl),
                   signedMetricRow(a, money(largestLoss), "Largest loss", largestLoss, pnl),
                   metricRow(a, "Total fees", one({"TOTAL_FEE"}), money(fees)),
                   metricRow(a, "Fee drag", one({"TOTAL_FEE", "PNL_NET"}), orDash(s.feeDrag, fmtPct)),
                   metricRow(a, "Fee per risk", one({"TOTAL_FEE", "RISK_DOLLARS"}), orDash(s.feePerRisk, fmtPct)),
               });
}

// Averages planned R and holding times, each over the trades that have the data. A trade can
// therefore count in one average and not in another.
ReportSectionModel sectionAverages(const SummaryMetrics& s, const std::vector<TradeStats>& trades,
                                   const SemanticTypes& a) {
  double plannedSum = 0;
  int64_t plannedCount = 0;
  int64_t holdAll = 0, holdWins = 0, holdLosses = 0;  // microseconds
  int64_t nAll = 0, nWins = 0, nLosses = 0;
  for (const auto& t : trades) {
    if (t.plannedRr) {
      plannedSum += *t.plannedRr;
      ++plannedCount;
    }
    // This comes after the planned R has been added, because `continue` skips the rest of the
    // trade. Trades lacking a time, or with an exit before the entry, are left out; a holding time
    // of zero counts.
    if (!t.entryTime || !t.exitTime || *t.exitTime < *t.entryTime) continue;
    // The times are in milliseconds, so 1500 ms become 1500000 microseconds, the unit that mean()
    // hands to the formatter.
    const int64_t held = (*t.exitTime - *t.entryTime) * 1000;
    holdAll += held;
    ++nAll;
    if (isWinTrade(t)) {
      holdWins += held;
      ++nWins;
    } else if (isLossTrade(t)) {
      holdLosses += held;
      ++nLosses;
    }
  }
  // Integer division, so fractions of a microsecond are dropped. No trades give a duration of 0
  // instead of a division by zero.
  auto mean = [](int64_t sum, int64_t n) { return std::chrono::microseconds(n ? sum / n : 0); };
  // Without planned values this is 0, so the dash printed below gets no colour.
  const double planned = plannedCount ? plannedSum / double(plannedCount) : 0;
  const auto rNeeds = kRColumns;
  const auto hold = one({"ENTRY_DATETIME", "EXIT_DATETIME"});
  const auto holdByResult = one({"ENTRY_DATETIME", "EXIT_DATETIME", "TRADE_RESULT"});
  return table("Averages",
               {
                   signedMetricRow(a, fmtR(s.avgWin), "Avg win", s.avgWin, rNeeds),
                   signedMetricRow(a, fmtR(s.avgLoss), "Avg loss", s.avgLoss, rNeeds),
                   signedMetricRow(a, plannedCount ? fmtNum(planned) : kModelDash, "Avg planned R", planned,
                                   one({"PLANNED_RR"})),
                   metricRow(a, "Avg hold time (all)", hold, fmtDuration(mean(holdAll, nAll))),
                   metricRow(a, "Avg hold time (winners)", holdByResult, fmtDuration(mean(holdWins, nWins))),
                   metricRow(a, "Avg hold time (losers)", holdByResult, fmtDuration(mean(holdLosses, nLosses))),
               });
}

ReportSectionModel sectionTradingDays(const std::vector<TradeStats>& trades, const SemanticTypes& a,
                                      const std::optional<std::string>& currency) {
  struct Day {
    int64_t wins = 0, losses = 0, breakEven = 0;
    CompensatedSum pnl;
    // Tells a day whose PnL adds up to 0 from a day on which no trade has a PnL.
    bool hasPnl = false;
  };
  std::unordered_map<int64_t, Day> days;
  stats_detail::LocalDays localDays(localZone());
  // Trades of one day come together: the last day's entry is reused without a lookup
  // (node references stay valid as the map grows).
  int64_t lastKey = 0;
  // Null until the first trade with an exit time, so the initial lastKey is not mistaken for a day
  // already looked up.
  Day* last = nullptr;
  for (const auto& t : trades) {
    // A trade belongs to the day of its exit; without an exit time it belongs to no day.
    if (!t.exitTime) continue;
    const int64_t key = dayKey(localDays, *t.exitTime);
    if (!last || key != lastKey) {
      last = &days[key];
      lastKey = key;
    }
    Day& d = *last;
    if (t.pnlNet) {
      d.pnl += *t.pnlNet;
      d.hasPnl = true;
    }
    if (isWinTrade(t)) ++d.wins;
    else if (isLossTrade(t)) ++d.losses;
    else if (StatisticsEngine::isBreakEvenResult(t.tradeResult)) ++d.breakEven;
  }
  int64_t winning = 0, losing = 0, even = 0, winningDays = 0, losingDays = 0;
  CompensatedSum totalSum, winningTotal, losingTotal;
  for (const auto& [key, d] : days) {
    // Here the day is judged by the number of trades, not by money: two small wins and one large
    // loss make a winning day even if its PnL is negative. Days without any known result are left
    // out of the three counts.
    if (d.wins + d.losses + d.breakEven > 0) {
      if (d.wins > d.losses) ++winning;
      else if (d.losses > d.wins) ++losing;
      else ++even;
    }
    if (!d.hasPnl) continue;
    const double pnl = d.pnl.value();
    totalSum += pnl;
    // This second tally goes by money and serves the averages only. A day at exactly 0 is in
    // neither group.
    if (pnl > 0) {
      winningTotal += pnl;
      ++winningDays;
    } else if (pnl < 0) {
      losingTotal += pnl;
      ++losingDays;
    }
  }
  const double total = totalSum.value(), winningSum = winningTotal.value(), losingSum = losingTotal.value();
  const auto n = static_cast<int64_t>(days.size());
  const double perDay = n ? double(trades.size()) / double(n) : 0;
  // Divides by all days, those without a PnL included, while the next two averages divide by their
  // own days. Days of 100, -40 and one without PnL give 60 / 3 = 20 per day, 100 per winning day
  // and -40 per losing day.
  const double avgDaily = n ? total / double(n) : 0;
  const double avgWinning = winningDays ? winningSum / double(winningDays) : 0;
  const double avgLosing = losingDays ? losingSum / double(losingDays) : 0;
  auto money = [&](double v) { return fmtMoney(currency, v); };
  const auto result = one({"TRADE_RESULT"});
  const auto pnl = one({"PNL_NET"});
  return table("Trading days",
               {
                   metricRow(a, "Total trading days", kAlways, fmtCount(n)),
                   metricRow(a, "Winning days", result, fmtCount(winning)),
                   metricRow(a, "Losing days", result, fmtCount(losing)),
                   metricRow(a, "Break-even days", result, fmtCount(even)),
                   metricRow(a, "Avg trades per day", kAlways, perDay == 0 ? kModelDash : fmtNum(perDay)),
                   signedMetricRow(a, money(avgDaily), "Avg daily P&L", avgDaily, pnl),
                   signedMetricRow(a, money(avgWinning), "Avg winning day P&L", avgWinning, pnl),
                   signedMetricRow(a, money(avgLosing), "Avg losing day P&L", avgLosing, pnl),
               });
}

ReportSectionModel sectionStreaks(const SummaryMetrics& s, const std::vector<TradeStats>& trades,
                                  const SemanticTypes& a, const std::optional<std::string>& currency) {
  // One scan supplies the runs of trades, of money and of days. The longest losing run is the
  // exception and comes from the summary.
  const TradeStreaks streaks = computeTradeStreaks(trades);
  const DayStreaks& days = streaks.days;
  const double pnlWins = streaks.maxPnlWins;
  const double pnlLosses = streaks.maxPnlLosses;
  const auto result = one({"TRADE_RESULT"});
  const auto pnl = one({"PNL_NET"});
  return table("Streaks",
               {
                   metricRow(a, "Max consecutive wins", result, fmtCount(streaks.longestWinRun)),
                   metricRow(a, "Max consecutive losses", result, fmtCount(s.maxLossSequence)),
                   signedMetricRow(a, fmtMoney(currency, pnlWins), "Max consecutive wins ($)", pnlWins, pnl),
                   signedMetricRow(a, fmtMoney(currency, pnlLosses), "Max consecutive losses ($)", pnlLosses, pnl),
                   metricRow(a, "Max consecutive winning days", pnl, fmtCount(days.winningDays)),
                   metricRow(a, "Max consecutive losing days", pnl, fmtCount(days.losingDays)),
                   metricRow(a, "Avg consecutive wins", result, fmtNum(streaks.avgWins)),
                   metricRow(a, "Avg consecutive losses", result, fmtNum(streaks.avgLosses)),
               });
}

ReportSectionModel sectionDrawdownRisk(const SummaryMetrics& s, const std::vector<TradeStats>& trades,
                                       const SemanticTypes& a, const std::optional<std::string>& currency) {
  // These two give the dates, the duration and the size of the run-up. The size of the drawdown
  // printed below is the summary's, so a size can appear with dashes for its dates when the drop
  // began at the starting level.
  const auto dd = computeMaxDrawdownPeriod(trades);
  const auto runUp = computeMaxRunUpPeriod(trades);
  double mfeSum = 0, riskSum = 0;
  int64_t mfeCount = 0, riskCount = 0;
  for (const auto& t : trades) {
    // Trades without the value are left out of both the sum and the count, so a gap does not pull
    // the average towards 0.
    if (t.maxR) {
      mfeSum += *t.maxR;
      ++mfeCount;
    }
    if (t.riskDollars) {
      riskSum += *t.riskDollars;
      ++riskCount;
    }
  }
  // Serves both ends of both periods; a period that does not exist gives a dash.
  auto date = [](const std::optional<DrawdownPeriod>& p, bool start) {
    return p ? reportDateText(start ? p->start : p->end) : std::string(kModelDash);
  };
  // Negated so that signedColor turns a drawdown red. Without a drawdown this is negative zero,
  // which still equals 0 and so gives a dash without colour.
  const double ddR = -s.maxDrawdown;
  const double ddPnl = -s.maxDrawdownPnl;
  const double mfe = mfeCount ? mfeSum / double(mfeCount) : 0;
  const double risk = riskCount ? riskSum / double(riskCount) : 0;
  // The first column is needed in any case, so in each of these three it is repeated in both
  // alternatives, next to the two ways of obtaining R.
  const Requirement mfeNeeds{{"MAX_R", "NET_RISK_RESULT"}, {"MAX_R", "PNL_NET", "RISK_DOLLARS"}};
  const Requirement mistakeNeeds{{"MISTAKE_TAGS", "NET_RISK_RESULT"}, {"MISTAKE_TAGS", "PNL_NET", "RISK_DOLLARS"}};
  const Requirement planNeeds{{"PLANNED_RR", "NET_RISK_RESULT"}, {"PLANNED_RR", "PNL_NET", "RISK_DOLLARS"}};
  return table(
      "Drawdown & risk",
      {
          signedMetricRow(a, ddR == 0 ? kModelDash : fmtRAbs(ddR), "Max drawdown (R)", ddR, kRColumns),
          signedMetricRow(a, ddPnl == 0 ? kModelDash : fmtMoney(currency, ddPnl), "Max drawdown ($)", ddPnl,
                          one({"PNL_NET"})),
          metricRow(a, "Max DD \xE2\x80\x94 start", kRColumns, date(dd, true)),
          metricRow(a, "Max DD \xE2\x80\x94 end", kRColumns, date(dd, false)),
          metricRow(a, "Max DD duration", kRColumns,
                    dd ? std::to_string(dd->duration() / 86'400'000) + " days" : std::string(kModelDash)),
          signedMetricRow(a, runUp ? fmtRAbs(runUp->size) : kModelDash, "Max run-up (R)", runUp ? runUp->size : 0,
                          kRColumns),
          metricRow(a, "Max run-up \xE2\x80\x94 start", kRColumns, date(runUp, true)),
          metricRow(a, "Max run-up \xE2\x80\x94 end", kRColumns, date(runUp, false)),
          signedMetricRow(a, mfeCount ? fmtRAbs(mfe) : kModelDash, "MFE average (Max R reached)", mfe, one({"MAX_R"})),
          metricRow(a, "Risk per trade (avg)", one({"RISK_DOLLARS"}), riskCount ? fmtMoney(currency, risk) : kModelDash),
          metricRow(a, "Capture rate %", mfeNeeds, orDash(s.captureRate, fmtPct)),
          signedMetricRow(a, orDash(s.rLeftOnTable, fmtR), "R left on table (total)", s.rLeftOnTable, mfeNeeds),
          signedMetricRow(a, orDash(s.mistakesCostR, fmtR), "Mistakes cost (R total)", s.mistakesCostR,
                          mistakeNeeds),
          metricRow(a, "Plan execution %", planNeeds, orDash(s.planExecution, fmtPct)),
      });
}

ReportSectionModel sectionLongShort(const std::vector<TradeStats>& trades, const SemanticTypes& a,
                                    const std::optional<std::string>& currency) {
  // Totals of one direction, index 0 for long and 1 for short. lossR adds up the losses as
  // positive amounts, so that the profit factor comes out positive.
  struct Side {
    int64_t count = 0, wins = 0, losses = 0;
    CompensatedSum pnl;
    double winR = 0, lossR = 0, totalR = 0;
  } sides[2];
  for (const auto& t : trades) {
    const int i = isLong(t) ? 0 : isShort(t) ? 1 : -1;
    // Trades with neither direction are skipped and show up in no row of this section.
    if (i < 0) continue;
    Side& s = sides[i];
    ++s.count;
    if (t.pnlNet) s.pnl += *t.pnlNet;
    if (auto r = t.effectiveNetR()) {
      if (*r > 0) s.winR += *r;
      if (*r < 0) s.lossR += -*r;
      s.totalR += *r;
    }
    if (isWinTrade(t)) ++s.wins;
    else if (isLossTrade(t)) ++s.losses;
  }
  auto pf = [](const Side& s) {
    // Gains of 6 R and losses of 2 R give 3. Gains without a loss give infinity, and a side with
    // neither gives 0.
    if (s.lossR != 0) return s.winR / s.lossR;
    return s.winR > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  };
  auto wr = [](const Side& s) {
    // Break-even trades are not in the divisor. The conditional covers a side without a decided
    // trade, which gets 0.
    return s.wins + s.losses ? double(s.wins) / double(s.wins + s.losses) * 100 : 0.0;
  };
  const Side &l = sides[0], &sh = sides[1];
  ReportSectionModel out;
  out.title = "Long vs Short";
  out.kind = ReportSectionModel::Kind::longShort;
  out.hasDirection = a.count("DIRECTION") > 0;
  // Without the column the section has its title and kind but no rows, so longShortRow throws for
  // any label.
  if (!out.hasDirection) return out;
  // Each row holds the label, then the text and colour for long, then the text and colour for
  // short.
  out.longShort = {
      {"Count", fmtCount(l.count), std::nullopt, fmtCount(sh.count), std::nullopt},
      {"Net PnL", fmtMoney(currency, l.pnl.value()), signedColor(l.pnl.value()), fmtMoney(currency, sh.pnl.value()),
       signedColor(sh.pnl.value())},
      {"Total R", fmtR(l.totalR), signedColor(l.totalR), fmtR(sh.totalR), signedColor(sh.totalR)},
      {"Profit factor", fmtNum(pf(l)), std::nullopt, fmtNum(pf(sh)), std::nullopt},
      {"Win rate", fmtPct(wr(l)), std::nullopt, fmtPct(wr(sh)), std::nullopt},
  };
  return out;
}

namespace {

// The seventeen rows, each one task; `maps` holds each trade's cell map and must outlive
// the tasks.
std::vector<RowTask> edgeRowTasks(const std::vector<TradeStats>& trades, const SemanticTypes& a,
                                  const std::vector<CellsRef>& maps,
                                  const std::map<std::string, std::string>& columnIdByType) {
  // Besides `maps`, the tasks refer to `trades`, `a` and the ids in `columnIdByType`, so these
  // must outlive them as well. The helper lambdas end with this function; what the tasks need from
  // them is copied or moved in.
  auto column = [&](const char* type) { return ColumnCells(trades, maps, type, columnIdByType); };
  // A key function for a column whose value is read from the trade's cells. A missing cell gives
  // no key, so the trade has no group in this row.
  auto single = [&](const char* type) -> BucketKeyFn {
    return [c = column(type)](const TradeStats& t) -> std::optional<std::string> {
      const Json* v = c.of(t);
      return v ? toStringOrNull(*v) : std::nullopt;
    };
  };
  auto multi = [&](const char* type) -> BucketKeysFn {
    return [c = column(type)](const TradeStats& t) -> std::vector<std::string> {
      const Json* v = c.of(t);
      // No cell means an empty list of keys, so the trade joins no group.
      return v ? multiselectFromData(*v) : std::vector<std::string>();
    };
  };
  auto yesNo = [&](const char* type) -> BucketKeyFn {
    return [c = column(type)](const TradeStats& t) -> std::optional<std::string> {
      const Json* v = c.of(t);
      if (!v) return std::nullopt;
      auto b = toBoolOrNull(*v);
      // A cell that cannot be read as yes or no gives no key, so it is not counted under "No".
      if (!b) return std::nullopt;
      return *b ? "Yes" : "No";
    };
  };
  // For values that TradeStats holds itself; the cell maps are not consulted.
  auto field = [](SharedText TradeStats::*member) -> BucketKeyFn {
    return [member](const TradeStats& t) { return std::optional<std::string>(t.*member); };
  };
  const auto wr = BreakdownMetric::winRate;
  auto row = [&](const char* label, BucketKeyFn key, std::vector<std::string> types) -> RowTask {
    // The rows are ranked by win rate, so the trade result is needed on top of a row's own
    // columns. Adding it here keeps it out of the list below.
    types.push_back("TRADE_RESULT");
    // `label` is captured as a plain pointer. That works because the labels are string literals,
    // which exist for the whole run; a temporary string would not do.
    return [&a, &trades, label, key = std::move(key), types, wr] {
      return buildBreakdownRow(a, label, key, wr, types, trades);
    };
  };
  auto multiRow = [&](const char* label, BucketKeysFn keys, const char* type) -> RowTask {
    return [&a, &trades, label, keys = std::move(keys), type] {
      return buildMultiBreakdownRow(a, label, keys, {type, "TRADE_RESULT"}, trades);
    };
  };
  return {
          row("By setup", field(&TradeStats::setup), {"SETUP"}),
          row("By emotion", field(&TradeStats::emotionBefore), {"EMOTION_BEFORE"}),
          multiRow("By trigger", multi("TRIGGERS"), "TRIGGERS"),
          multiRow("By entry level", multi("ENTRY_LEVEL"), "ENTRY_LEVEL"),
          row("By HTF bias", htfAlignedKey, {"HIGHER_TF_BIAS", "DIRECTION"}),
          row("By entry quality", [](const TradeStats& t) { return entryQualityBucket(t.entryQuality); },
              {"ENTRY_QUALITY"}),
          row("By market condition", single("MARKET_CONDITION"), {"MARKET_CONDITION"}),
          row("By trade type", single("TRADE_TYPE"), {"TRADE_TYPE"}),
          row("By timeframe", single("TIMEFRAME"), {"TIMEFRAME"}),
          row("By stop type", field(&TradeStats::stopType), {"STOP_TYPE"}),
          row("By exit reason", single("EXIT_REASON"), {"EXIT_REASON"}),
          row("By confidence",
              [c = column("CONFIDENCE")](const TradeStats& t) -> std::optional<std::string> {
                const Json* v = c.of(t);
                // The number is turned into a range by confidenceBucket, so the groups are ranges
                // and not single values.
                return v ? confidenceBucket(toIntOrNull(*v)) : std::nullopt;
              },
              {"CONFIDENCE"}),
          row("By plan adherence", followedPlanKey, {"FOLLOWED_PLAN"}),
          row("By right level", yesNo("RIGHT_LEVEL"), {"RIGHT_LEVEL"}),
          row("By right bias", yesNo("RIGHT_BIAS"), {"RIGHT_BIAS"}),
          row("By right execution", yesNo("RIGHT_SETUP"), {"RIGHT_SETUP"}),
          multiRow("By mistake tag", [](const TradeStats& t) { return parseMultiselectValues(t.mistakeTags); },
                   "MISTAKE_TAGS"),
  };
}

// The result runs parallel to the trades: maps[i] belongs to trades[i], which is what ColumnCells
// relies on. A trade without cells keeps a default entry, so the positions do not shift.
std::vector<CellsRef> cellMapsOf(const std::vector<TradeStats>& trades, const TradeCellsById& cells) {
  std::vector<CellsRef> maps(trades.size());
  for (size_t i = 0; i < trades.size(); ++i) {
    auto found = cells.find(trades[i].tradeId);
    if (found != cells.end() && found->second.is_object()) maps[i] = found->second;
  }
  return maps;
}

}  // namespace

ReportSectionModel sectionEdgeVsHole(const std::vector<TradeStats>& trades, const SemanticTypes& a,
                                     const TradeCellsById& cells,
                                     const std::map<std::string, std::string>& columnIdByType) {
  // The tasks refer to this local list. runRows returns only after they have all finished, so it
  // lives long enough.
  const auto maps = cellMapsOf(trades, cells);
  return breakdown("Where's my edge & my hole", runRows(edgeRowTasks(trades, a, maps, columnIdByType)));
}

namespace {

// A row over buckets made only when its columns are there.
template <class BucketsOf>
BreakdownRow bucketsRow(const SemanticTypes& a, const std::string& label, const std::vector<std::string>& required,
                        BreakdownMetric metric, BucketsOf&& bucketsOf,
                        const std::optional<std::string>& currency = std::nullopt) {
  BreakdownRow row;
  row.label = label;
  row.missingColumns = resolveMissing(required, a);
  if (!row.missingColumns.empty()) return row;
  // Called only once the columns are known to be there. The const reference suits both kinds of
  // callers: it keeps a returned temporary alive until the end of the function, and avoids a copy
  // when the shared buckets of symbolRows are returned.
  const Buckets& buckets = bucketsOf();
  return filled(label, computeBestWorst(buckets, metric), metric, currency);
}

// The tasks keep references to `trades` and `a`, which must outlive them; `use24h` and the metric
// are copied.
std::vector<RowTask> timeRowTasks(const std::vector<TradeStats>& trades, const SemanticTypes& a, bool use24h) {
  const auto wr = BreakdownMetric::winRate;
  return {
      [&a, &trades, wr] {
        return bucketsRow(a, "Day of week", {"TRADE_RESULT"}, wr, [&] { return groupByDayOfWeek(trades); });
      },
      [&a, &trades, wr] {
        return buildBreakdownRow(
            a, "Session", [](const TradeStats& t) { return std::optional<std::string>(t.session); }, wr, {"SESSION", "TRADE_RESULT"}, trades);
      },
      [&a, &trades, wr, use24h] {
        return bucketsRow(a, "Hour bucket", {"TRADE_RESULT"}, wr, [&] { return groupByHourBucket(trades, use24h); });
      },
      [&a, &trades] {
        // Without the column nothing is computed, the quartiles included.
        return buildBucketsBreakdownRow(a, a.count("TRADE_RESULT") ? chronologicalQuartiles(trades) : Buckets());
      },
  };
}

// The three rows share one grouping by ticker: it is the costly part.
std::vector<BreakdownRow> symbolRows(const std::vector<TradeStats>& trades, const SemanticTypes& a,
                                     const std::optional<std::string>& currency) {
  std::optional<Buckets> byTicker;
  auto buckets = [&]() -> const Buckets& {
    // Filled by the first row whose columns are present and reused by the later ones; without
    // TICKER the grouping is never made. The three rows are built one after the other on one
    // thread, so no lock is needed here.
    if (!byTicker) byTicker = groupBy(trades, [](const TradeStats& t) { return std::optional<std::string>(t.ticker); });
    return *byTicker;
  };
  return {
      bucketsRow(a, "By net PnL", {"TICKER", "PNL_NET"}, BreakdownMetric::netPnl, buckets, currency),
      bucketsRow(a, "By win rate", {"TICKER", "TRADE_RESULT"}, BreakdownMetric::winRate, buckets),
      bucketsRow(a, "By total R", {"TICKER", "NET_RISK_RESULT"}, BreakdownMetric::totalR, buckets),
  };
}

// The titles are shared by the single section functions and the full model, and
// FullReportModel::section looks a section up by exactly this text.
const char* kTimeTitle = "Time \xE2\x80\x94 best & worst";
const char* kSymbolsTitle = "Symbols \xE2\x80\x94 best & worst";

}  // namespace

ReportSectionModel sectionTime(const std::vector<TradeStats>& trades, const SemanticTypes& a, bool use24h) {
  return breakdown(kTimeTitle, runRows(timeRowTasks(trades, a, use24h)));
}

ReportSectionModel sectionSymbols(const std::vector<TradeStats>& trades, const SemanticTypes& a,
                                  const std::optional<std::string>& currency) {
  // These rows are not split into tasks, because they share one grouping that is made on demand.
  return breakdown(kSymbolsTitle, symbolRows(trades, a, currency));
}

namespace {

// Calls back with each distinct trimmed, non-empty ticker until told to stop. Tickers
// repeat, so each distinct raw text is trimmed once.
template <class OnSymbol>
void forEachSymbol(const std::vector<TradeStats>& trades, OnSymbol&& onSymbol) {
  // Holds views into the texts of the trades, not copies, so the trades must not change during the
  // walk. "ES" and " ES" are two entries here but one in `seen`.
  std::unordered_set<std::string_view> raw;
  std::unordered_set<std::string> seen;
  for (const auto& t : trades) {
    // insert reports false for a text seen before, which skips the trimming for it.
    if (!t.ticker || !raw.insert(*t.ticker).second) continue;
    std::string s = trimUtf8(*t.ticker);
    // The order of the tests matters: the callback runs only for a name that is not empty and is
    // new, and by then seen.size() includes it. A false from the callback ends the walk.
    if (!s.empty() && seen.insert(std::move(s)).second && !onSymbol(seen.size())) return;
  }
}

bool hasTwoSymbols(const std::vector<TradeStats>& trades) {
  bool two = false;
  // The assignment inside the condition is intended: it records the answer, and its negation stops
  // the walk at the second symbol instead of going through all trades.
  forEachSymbol(trades, [&](size_t count) { return !(two = count >= 2); });
  return two;
}

}  // namespace

size_t distinctSymbolCount(const std::vector<TradeStats>& trades) {
  size_t count = 0;
  forEachSymbol(trades, [&](size_t n) {
    // The running number passed last is the total. Without a usable ticker the callback is never
    // called and 0 remains.
    count = n;
    return true;
  });
  return count;
}

// ---- the page ----

std::vector<std::pair<std::vector<const ReportSectionModel*>, std::vector<const ReportSectionModel*>>>
FullReportModel::pageRows() const {
  // The pointers lead into this model, so the result must not be used after the model has been
  // moved or destroyed. The symbols section joins the left side of the last row only when it was
  // made.
  std::vector<const ReportSectionModel*> sixth{&time};
  if (symbols) sixth.push_back(&*symbols);
  return {
      {{&overview}, {&tradeCounts}},    {{&strategyQuality}, {&winRates}}, {{&pnlBreakdown}, {&averages}},
      {{&tradingDays}, {&streaks}},     {{&drawdownRisk}, {&edgeVsHole}}, {sixth, {&longShort}},
  };
}

const ReportSectionModel& FullReportModel::section(const std::string& title) const {
  // Goes through the page, so a symbols section that was left out is not found and its title
  // throws. The list of rows is temporary, but the sections it points to belong to the model, so
  // the returned reference stays good.
  for (const auto& [left, right] : pageRows()) {
    for (const auto* s : left)
      if (s->title == title) return *s;
    for (const auto* s : right)
      if (s->title == title) return *s;
  }
  throw std::out_of_range("no section " + title);
}

FullReportModel buildFullReportModel(const FullReportInputs& in) {
  static const std::vector<TradeStats> kNoTrades;
  static const TradeCellsById kNoCells;
  const auto& trades = in.trades ? *in.trades : kNoTrades;
  const auto& cells = in.cells ? *in.cells : kNoCells;
  const auto& a = in.available;
  const auto& cur = in.currency;
  // Filled by a task when the caller gave no summary, and otherwise left unused.
  SummaryMetrics own;
  // The maps and the two lists of row tasks are made before anything runs and live until the end
  // of the function, since the tasks started below refer to them.
  const std::vector<CellsRef> maps = cellMapsOf(trades, cells);
  const std::vector<RowTask> edgeRows = edgeRowTasks(trades, a, maps, in.columnIdByType);
  const std::vector<RowTask> timeRows = timeRowTasks(trades, a, in.use24h);
  // With a single symbol the best and the worst would be the same one, so the section is made from
  // two upwards.
  const bool withSymbols = hasTwoSymbols(trades);
  // `edge` and `time` get their full size now, so tasks can write to different elements at the
  // same time without the storage moving. `symbols` is assigned as a whole by one task.
  std::vector<BreakdownRow> edge(edgeRows.size()), time(timeRows.size()), symbols;

  FullReportModel m;
  // Every section and every breakdown row is a task of its own; none writes what another
  // reads. Without a summary given, the sections that print it wait for it.
  std::vector<std::function<void()>> independent{
      [&] { m.tradeCounts = sectionTradeCounts(trades, a); },
      [&] { m.tradingDays = sectionTradingDays(trades, a, cur); },
      [&] { m.longShort = sectionLongShort(trades, a, cur); },
  };
  auto addRows = [&](const std::vector<RowTask>& rows, std::vector<BreakdownRow>& out) {
    // `rows` and `out` are references to lists of the caller, and those lists are what the tasks
    // use after addRows has returned. `i` is copied because it changes with the loop.
    for (size_t i = 0; i < rows.size(); ++i) independent.push_back([&rows, &out, i] { out[i] = rows[i](); });
  };
  addRows(edgeRows, edge);
  addRows(timeRows, time);
  if (withSymbols) independent.push_back([&] { symbols = symbolRows(trades, a, cur); });
  // May refer to `own` before it has been filled. That is fine because `s` is read inside the
  // tasks of `withSummary`, and these run after the summary is ready.
  const SummaryMetrics& s = in.summary ? *in.summary : own;
  std::vector<std::function<void()>> withSummary{
      [&] {
        m.overview = sectionOverview(s, a, cur);
        m.strategyQuality = sectionStrategyQuality(s, a, cur);
        m.winRates = sectionWinRates(s, StatisticsEngine::computeDetailedBreakdown(trades), trades, a);
      },
      [&] { m.pnlBreakdown = sectionPnlBreakdown(s, trades, a, cur); },
      [&] { m.averages = sectionAverages(s, trades, a); },
      [&] { m.streaks = sectionStreaks(s, trades, a, cur); },
      [&] { m.drawdownRisk = sectionDrawdownRisk(s, trades, a, cur); },
  };
  // With a summary at hand nothing has to wait, so all tasks go into one round and share the
  // threads.
  if (in.summary) {
    for (auto& task : withSummary) independent.push_back(std::move(task));
    runAll(independent);
  } else {
    independent.push_back([&] { own = StatisticsEngine::computeSummary(trades); });
    // Returns after every task of the first round has ended, computeSummary among them, and throws
    // if one failed. The second round therefore starts only with a complete `own`.
    runAll(independent);
    runAll(withSummary);
  }
  // The rows are moved into the model only now that no task can still be writing to them.
  m.edgeVsHole = breakdown("Where's my edge & my hole", std::move(edge));
  m.time = breakdown(kTimeTitle, std::move(time));
  // Otherwise m.symbols stays empty, and pageRows leaves the section out.
  if (withSymbols) m.symbols = breakdown(kSymbolsTitle, std::move(symbols));
  return m;
}

}  // namespace vp
