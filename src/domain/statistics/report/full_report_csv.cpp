/*
 * Builds the full report as rows of cells and encodes them as CSV. buildFullReportRows takes the
 * summary figures from the statistics engine, adds sums and counts of its own in one loop over the
 * trades, and hands finished texts to a Builder. The Builder replaces a value with a hint when the
 * columns behind it are absent. Rows are only ever appended, so the order of the calls is the
 * layout of the file.
 */
#include "domain/statistics/report/full_report_csv.h"

#include <cmath>
#include <cstdio>

#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/report/best_worst_breakdown.h"
#include "domain/statistics/report/drawdown_period.h"
#include "domain/statistics/report/report_formatters.h"
#include "domain/statistics/report/streak_helpers.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/compensated_sum.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

// Stands in a cell for a value that could not be worked out.
const char* kCsvDash = "\xE2\x80\x94";

using Alternatives = std::vector<std::vector<std::string>>;

// "A+B|C": alternatives split by "|", the types of one by "+"; "" needs nothing.
Alternatives needs(std::string_view text) {
  Alternatives out;
  if (text.empty()) return out;
  std::vector<std::string> current;
  std::string word;
  for (char c : text) {
    if (c == '+' || c == '|') {
      current.push_back(word);
      word.clear();
      // Both separators end a word, but only "|" closes the alternative: "A+B|C" gives {{"A",
      // "B"}, {"C"}}.
      if (c == '|') {
        out.push_back(current);
        current.clear();
      }
    } else {
      word += c;
    }
  }
  // No separator follows the last word, so it and its alternative are added after the loop.
  current.push_back(word);
  out.push_back(current);
  return out;
}

// R figures need either the net R column or both net PnL and risk, from which R can be derived.
const char* kRNeeds = "NET_RISK_RESULT|PNL_NET+RISK_DOLLARS";

// Joins without quoting anything. The ", " makes encodeCsvField quote the result later, so a list
// stays in one cell.
std::string joinedCsv(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

// Returns the value as soon as one alternative is fully present; otherwise names the missing
// columns of the alternative that lacks the fewest. With kRNeeds and only PNL_NET present, both
// alternatives lack one column, and the hint names the one for NET_RISK_RESULT because it comes
// first.
std::string resolve(const std::string& value, const Alternatives& alternatives, const std::set<std::string>& present) {
  if (alternatives.empty()) return value;
  std::vector<std::string> shortest;
  bool first = true;
  for (const auto& alt : alternatives) {
    std::vector<std::string> missing;
    for (const auto& type : alt)
      if (!present.count(type)) missing.push_back(semanticTypeDisplayName(type));
    if (missing.empty()) return value;
    // `shortest` starts empty, and no list is shorter than that, so `first` lets the first
    // alternative in. The strict comparison keeps the earlier one on a tie.
    if (first || missing.size() < shortest.size()) shortest = missing;
    first = false;
  }
  return "Add: " + joinedCsv(shortest);
}

std::string optional(const std::optional<double>& v, std::string (*fmt)(double)) { return v ? fmt(*v) : kCsvDash; }

// Fixed English names, so the report text does not change with the system language.
const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string formatMetricValue(BreakdownMetric metric, const std::optional<std::string>& currency, double value) {
  switch (metric) {
    case BreakdownMetric::winRate: return fmtPct(value);
    case BreakdownMetric::netPnl: return fmtMoney(currency, value);
    case BreakdownMetric::totalR: return fmtR(value);
  }
  // Reached by a metric without a case above; the cell is then empty.
  return {};
}

// Collects the rows of the report. It keeps a reference to the input, which must therefore outlive
// it; `rows` is public because the heading rows are pushed directly.
class Builder {
 public:
  explicit Builder(const FullReportInput& in) : _in(in) {}

  void section(const std::string& name) {
    // An empty row is encoded as an empty line, which sets the section apart from the one before.
    rows.push_back({});
    rows.push_back({"# " + name});
    rows.push_back({"Metric", "Value"});
  }

  // The value arrives already formatted, so it is computed even when the hint takes its place. An
  // unmet `needText` changes the text of the cell, never the number of rows.
  void metric(const std::string& label, const std::string& value, std::string_view needText) {
    rows.push_back({label, resolve(value, needs(needText), _in.semanticTypes)});
  }

  // The five headers match the five cells that dimension() writes in every case. The title is
  // written as given, so a caller puts the "# " in itself.
  void block(const std::string& title, const std::string& firstHeader) {
    rows.push_back({});
    rows.push_back({title});
    rows.push_back({firstHeader, "Best item", "Best value", "Worst item", "Worst value"});
  }

  // Here all types in `needed` must be present; there are no alternatives as in metric(). The
  // buckets are built by the caller beforehand, whether or not the columns turn out to be there.
  void dimension(const std::string& label, const std::vector<std::string>& needed, const Buckets& buckets,
                 BreakdownMetric metric) {
    std::vector<std::string> missing;
    for (const auto& type : needed)
      if (!_in.semanticTypes.count(type)) missing.push_back(semanticTypeDisplayName(type));
    if (!missing.empty()) {
      // The names of the missing columns go under "Best item", without the "Add: " of resolve();
      // the other cells stay empty to keep the row at five.
      rows.push_back({label, joinedCsv(missing), "", "", ""});
      return;
    }
    BestWorstRow row = computeBestWorst(buckets, metric);
    // No best keys means that no bucket could be ranked, which differs from a missing column and
    // so gets dashes.
    if (row.bestKeys.empty()) {
      rows.push_back({label, kCsvDash, kCsvDash, kCsvDash, kCsvDash});
      return;
    }
    // The group names come from the trades and are guarded as text. The values are formatted
    // numbers and are left alone, since a leading "-" there is a sign.
    rows.push_back({label, guardCsvText(joinedCsv(row.bestKeys)), formatMetricValue(metric, _in.currency, row.bestValue),
                    guardCsvText(joinedCsv(row.worstKeys)), formatMetricValue(metric, _in.currency, row.worstValue)});
  }

  std::vector<CsvRow> rows;

 private:
  const FullReportInput& _in;
};

}  // namespace

std::string reportDateText(int64_t epochMs) {
  auto f = fieldsAt(epochMs, localZone());
  // Months count from 1, so 12 picks index 11, "Dec".
  return std::string(kMonths[(f.month - 1) % 12]) + " " + std::to_string(f.day) + ", " + std::to_string(f.year);
}

std::vector<CsvRow> buildFullReportRows(const FullReportInput& in, int64_t generatedAtMs) {
  const auto& trades = in.trades;
  const auto& cur = in.currency;
  const SummaryMetrics s = StatisticsEngine::computeSummary(trades);
  const DetailedBreakdown b = StatisticsEngine::computeDetailedBreakdown(trades);
  auto money = [&](double v) { return fmtMoney(cur, v); };

  Builder out(in);
  out.rows.push_back({"Vorn Plix \xE2\x80\x94 Full Report"});
  // The label is free text from the caller, so it goes through the guard like a group name.
  out.rows.push_back({"Period", guardCsvText(in.periodLabel)});
  out.rows.push_back({"Currency", cur ? guardCsvText(*cur) : "mixed"});
  {
    auto f = fieldsAt(generatedAtMs, localZone());
    // "hh:mm" takes five characters and the terminator.
    char hm[8];
    std::snprintf(hm, sizeof hm, "%02d:%02d", f.hour, f.minute);
    out.rows.push_back({"Generated", reportDateText(generatedAtMs) + " " + hm});
  }

  out.section("Overview");
  out.metric("Net PnL", money(s.totalPnlNet), "PNL_NET");
  out.metric("Total R", fmtR(s.totalR), kRNeeds);
  // An empty need has no alternatives, so resolve() returns the count unconditionally.
  out.metric("Total trades", fmtCount(s.tradesCount), "");
  out.metric("WR by Trade Result", fmtPct(s.winRateTrades), "TRADE_RESULT");
  out.metric("WR by Scenario Result", fmtPct(s.winRateScenario), "SCENARIO_RESULT");
  out.metric("Profit Factor", fmtNum(s.profitFactor), kRNeeds);

  out.section("Strategy quality");
  out.metric("Profit Factor (R)", fmtNum(s.profitFactor), kRNeeds);
  out.metric("Profit Factor ($)", fmtNum(s.profitFactorPnl), "PNL_NET");
  out.metric("Expectancy (R)", fmtR(s.expectancy), kRNeeds);
  out.metric("Expectancy ($)", money(s.expectancyPnl), "PNL_NET");
  out.metric("Sharpe Ratio", fmtNum(s.sharpe), kRNeeds);
  out.metric("SQN", optional(s.sqn, fmtNum), kRNeeds);
  // The notation has no brackets, so TRADE_RESULT is repeated in both alternatives: it is needed
  // whichever way R is obtained.
  out.metric("Kelly %", optional(s.kellyPercent, fmtPct), "TRADE_RESULT+NET_RISK_RESULT|TRADE_RESULT+PNL_NET+RISK_DOLLARS");
  out.metric("Payoff Ratio", optional(s.payoffRatio, fmtNum), kRNeeds);
  // A total R of 12 with a drawdown of 4 gives 3. The test for a drawdown above 0 also keeps the
  // division from running on zero.
  out.metric("Recovery Factor", fmtNum(s.totalR > 0 && s.maxDrawdown > 0 ? s.totalR / s.maxDrawdown : 0), kRNeeds);

  CompensatedSum profitSum, lossSum, feeSum;
  // Both start at 0 and move in one direction only, so a period without a losing trade reports a
  // largest loss of 0, not its smallest profit.
  double largestProfit = 0, largestLoss = 0;
  int64_t wins = 0, losses = 0, breakEven = 0, longs = 0, shorts = 0;
  for (const auto& t : trades) {
    if (t.pnlNet) {
      if (*t.pnlNet > 0) profitSum += *t.pnlNet;
      if (*t.pnlNet < 0) lossSum += *t.pnlNet;
      largestProfit = std::max(largestProfit, *t.pnlNet);
      largestLoss = std::min(largestLoss, *t.pnlNet);
    }
    feeSum += t.fee.value_or(0);
    if (StatisticsEngine::isWinResult(t.tradeResult)) ++wins;
    if (StatisticsEngine::isLossResult(t.tradeResult)) ++losses;
    if (StatisticsEngine::isBreakEvenResult(t.tradeResult)) ++breakEven;
    if (t.direction) {
      // A lower-case copy is compared, so "LONG" and "Long" count alike while the trade keeps its
      // text. Only ASCII letters are changed: 'A' is 65 and 'a' is 97, hence the 32.
      std::string d = *t.direction;
      for (auto& c : d)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      // A direction other than these two counts on neither side, so the two counts can add up to
      // less than the total.
      if (d == "long") ++longs;
      if (d == "short") ++shorts;
    }
  }

  const double grossProfit = profitSum.value(), grossLoss = lossSum.value(), fees = feeSum.value();
  out.section("P&L breakdown");
  out.metric("Gross profit", money(grossProfit), "PNL_NET");
  out.metric("Gross loss", money(grossLoss), "PNL_NET");
  out.metric("Largest profit", money(largestProfit), "PNL_NET");
  out.metric("Largest loss", money(largestLoss), "PNL_NET");
  out.metric("Total fees", money(fees), "FEE");
  out.metric("Fee drag", optional(s.feeDrag, fmtPct), "TOTAL_FEE+PNL_NET");
  out.metric("Fee per risk", optional(s.feePerRisk, fmtPct), "TOTAL_FEE+RISK_DOLLARS");

  out.section("Trade counts");
  out.metric("Total trades", fmtCount(static_cast<long long>(trades.size())), "");
  out.metric("Winning trades", fmtCount(wins), "TRADE_RESULT");
  out.metric("Losing trades", fmtCount(losses), "TRADE_RESULT");
  out.metric("Break-even trades", fmtCount(breakEven), "TRADE_RESULT");
  out.metric("Long trades", fmtCount(longs), "DIRECTION");
  out.metric("Short trades", fmtCount(shorts), "DIRECTION");

  out.section("Win rates");
  out.metric("WR by Trade Result", fmtPct(s.winRateTrades), "TRADE_RESULT");
  out.metric("WR by Scenario Result", fmtPct(s.winRateScenario), "SCENARIO_RESULT");
  out.metric("WR 1:1R (One-to-One)", fmtPct(s.oneToOneRate), "ONE_TO_ONE|NET_RISK_RESULT|PNL_NET+RISK_DOLLARS");
  out.metric("WR Long", fmtPct(b.wrLong), "DIRECTION+TRADE_RESULT");
  out.metric("WR Short", fmtPct(b.wrShort), "DIRECTION+TRADE_RESULT");
  out.metric("WR Followed Plan", optional(s.wrFollowedPlan, fmtPct), "FOLLOWED_PLAN+TRADE_RESULT");
  out.metric("TF Alignment WR", optional(s.tfAlignmentWR, fmtPct), "HIGHER_TF_BIAS+TRADE_RESULT");

  const auto dd = computeMaxDrawdownPeriod(trades);
  const auto runUp = computeMaxRunUpPeriod(trades);
  out.section("Drawdown & risk");
  // The size of the drawdown is negated for display. Zero is caught first and shown as a dash.
  out.metric("Max drawdown (R)", s.maxDrawdown == 0 ? kCsvDash : fmtRAbs(-s.maxDrawdown), kRNeeds);
  out.metric("Max drawdown ($)", s.maxDrawdownPnl == 0 ? kCsvDash : money(-s.maxDrawdownPnl), "PNL_NET");
  out.metric("Max DD \xE2\x80\x94 start", dd ? reportDateText(dd->start) : kCsvDash, kRNeeds);
  out.metric("Max DD \xE2\x80\x94 end", dd ? reportDateText(dd->end) : kCsvDash, kRNeeds);
  // 86400000 is the milliseconds in a day, and the division drops the rest: 36 hours are shown as
  // "1 days".
  out.metric("Max DD duration", dd ? std::to_string(dd->duration() / 86400000) + " days" : kCsvDash, kRNeeds);
  out.metric("Max run-up (R)", runUp ? fmtRAbs(runUp->size) : kCsvDash, kRNeeds);
  out.metric("Capture rate %", optional(s.captureRate, fmtPct),
             "MAX_R+NET_RISK_RESULT|MAX_R+PNL_NET+RISK_DOLLARS");
  out.metric("R left on table", optional(s.rLeftOnTable, fmtR), "MAX_R+NET_RISK_RESULT|MAX_R+PNL_NET+RISK_DOLLARS");
  out.metric("Mistakes cost R", optional(s.mistakesCostR, fmtR),
             "MISTAKE_TAGS+NET_RISK_RESULT|MISTAKE_TAGS+PNL_NET+RISK_DOLLARS");
  out.metric("Plan execution %", optional(s.planExecution, fmtPct),
             "PLANNED_RR+NET_RISK_RESULT|PLANNED_RR+PNL_NET+RISK_DOLLARS");

  // The longest winning run comes from this scan, while the longest losing run further down is
  // taken from the summary.
  const TradeStreaks streaks = computeTradeStreaks(trades);
  const DayStreaks& days = streaks.days;
  out.section("Streaks");
  out.metric("Max consecutive wins", fmtCount(streaks.longestWinRun), "TRADE_RESULT");
  out.metric("Max consecutive losses", fmtCount(s.maxLossSequence), "TRADE_RESULT");
  out.metric("Max consecutive wins ($)", money(streaks.maxPnlWins), "PNL_NET");
  out.metric("Max consecutive losses ($)", money(streaks.maxPnlLosses), "PNL_NET");
  out.metric("Max consecutive winning days", fmtCount(days.winningDays), "PNL_NET");
  out.metric("Max consecutive losing days", fmtCount(days.losingDays), "PNL_NET");

  using M = BreakdownMetric;
  // Makes a key function out of a pointer to a text member. The inner lambda copies that pointer,
  // so it stays usable after this one has returned.
  auto key = [](SharedText TradeStats::*field) {
    return [field](const TradeStats& t) { return std::optional<std::string>(t.*field); };
  };
  out.block("# Where's my edge & my hole", "Group");
  out.dimension("By setup", {"SETUP", "TRADE_RESULT"}, groupBy(trades, key(&TradeStats::setup)), M::winRate);
  out.dimension("By emotion", {"EMOTION_BEFORE", "TRADE_RESULT"}, groupBy(trades, key(&TradeStats::emotionBefore)),
                M::winRate);
  out.dimension("By HTF bias", {"HIGHER_TF_BIAS", "DIRECTION", "TRADE_RESULT"}, groupBy(trades, htfAlignedKey),
                M::winRate);
  out.dimension("By entry quality", {"ENTRY_QUALITY", "TRADE_RESULT"},
                groupBy(trades, [](const TradeStats& t) { return entryQualityBucket(t.entryQuality); }), M::winRate);
  out.dimension("By stop type", {"STOP_TYPE", "TRADE_RESULT"}, groupBy(trades, key(&TradeStats::stopType)),
                M::winRate);
  out.dimension("By plan adherence", {"FOLLOWED_PLAN", "TRADE_RESULT"}, groupBy(trades, followedPlanKey), M::winRate);
  // A trade can carry several tags, so the key function returns a list and the trade can count in
  // more than one bucket.
  out.dimension("By mistake tag", {"MISTAKE_TAGS", "TRADE_RESULT"},
                groupByMulti(trades, [](const TradeStats& t) { return parseMultiselectValues(t.mistakeTags); }),
                M::winRate);

  out.block("# Time \xE2\x80\x94 best & worst", "Dimension");
  out.dimension("Day of week", {"TRADE_RESULT"}, groupByDayOfWeek(trades), M::winRate);
  out.dimension("Session", {"SESSION", "TRADE_RESULT"}, groupBy(trades, key(&TradeStats::session)), M::winRate);
  // The flag is the one the report model passes as `use24h`; the CSV fixes it to true.
  out.dimension("Hour bucket", {"TRADE_RESULT"},
                groupByHourBucket(trades, true), M::winRate);

  // The grouping does not depend on the metric, so it is made once and ranked three ways.
  const Buckets byTicker = groupBy(trades, key(&TradeStats::ticker));
  out.block("# Symbols \xE2\x80\x94 best & worst", "Sort by");
  out.dimension("By net PnL", {"TICKER", "PNL_NET"}, byTicker, M::netPnl);
  out.dimension("By win rate", {"TICKER", "TRADE_RESULT"}, byTicker, M::winRate);
  out.dimension("By total R", {"TICKER", "NET_RISK_RESULT"}, byTicker, M::totalR);
  return out.rows;
}

std::string buildFullReportCsv(const FullReportInput& input, int64_t generatedAtMs) {
  return encodeCsv(buildFullReportRows(input, generatedAtMs));
}

std::string fullReportFileName(const std::string& periodLabel) {
  // "Jan 2026" gives vorn_full_report_Jan_2026_, then today's date and ".csv". The date is added
  // after the clean-up, so its hyphens stay.
  return "vorn_full_report_" + safeFileNamePart(periodLabel) + "_" + todayText() + ".csv";
}

}  // namespace vp
