/*
 * Works out, without building a widget, what each section of the page says and whether its view
 * has data. planTimeAnalysis first derives the data flags from the columns and the trades; unless
 * there are no trades, it then appends the sections in page order, gating each on a combination of
 * those flags and listing the columns it lacks. The money switch picks one metric column, net PnL
 * or net R, which every gate and every missing list shares. The label helpers at the end depend on
 * their arguments alone and settle which axis labels appear and with what value.
 */
#include "presentation/screens/time_analysis/time_analysis_sections.h"

#include <cmath>

#include "presentation/widgets/charts/chart_scale.h"

namespace vp {

namespace {

const std::string kEntry = "ENTRY_DATETIME";
const std::string kExit = "EXIT_DATETIME";
const std::string kSession = "SESSION";
const std::string kNetR = "NET_RISK_RESULT";
const std::string kPnl = "PNL_NET";
const std::string kHolding = "HOLDING_TIME";

// Stops at the first match, so a full pass is made only when no trade has the value; an empty list
// gives false.
template <typename Pred>
bool anyTrade(const TradeList& trades, Pred pred) {
  for (const auto& t : trades)
    if (pred(t)) return true;
  return false;
}

QString hourByDayTooltip(bool money) {
  return QStringLiteral(
             "Do my losses follow a pattern I haven’t noticed — and am I overtrading in the hours that are "
             "already working against me?\n\nLook for hours where Total ") +
         (money ? QStringLiteral("PnL") : QStringLiteral("Risk")) +
         QStringLiteral(" + Win % + Volume light all line up — that’s your trading window.");
}

}  // namespace

// A code without an entry here comes back unchanged, so a newly listed column still gets a
// readable badge, just with its raw code as the text.
QString _dn(const std::string& code) {
  if (code == kEntry) return QStringLiteral("Entry Date, Time");
  if (code == kNetR) return QStringLiteral("Net R");
  if (code == kPnl) return QStringLiteral("Net PnL");
  if (code == kHolding) return QStringLiteral("Holding Time");
  if (code == kSession) return QStringLiteral("Session");
  return QString::fromStdString(code);
}

TimeAnalysisDataFlags timeAnalysisDataFlags(const std::set<std::string>& columns, const TradeList& trades,
                                            bool money) {
  auto has = [&](const std::string& code) { return columns.count(code) > 0; };
  TimeAnalysisDataFlags f;
  // The column test comes first: values on trades do not count when the template lacks the column,
  // and the scan is then skipped. Entry time and entry date share one column but are tested apart,
  // so trades with dates and no times set only hasEntryDate.
  f.hasEntryTime = has(kEntry) && anyTrade(trades, [](const TradeStats& t) { return t.entryTime.has_value(); });
  f.hasEntryDate = has(kEntry) && anyTrade(trades, [](const TradeStats& t) { return t.entryDate.has_value(); });
  f.hasExitTime = has(kExit) && anyTrade(trades, [](const TradeStats& t) { return t.exitTime.has_value(); });
  // A blank session name counts as no value, so trades that all have empty sessions leave the flag
  // false.
  f.hasSession =
      has(kSession) && anyTrade(trades, [](const TradeStats& t) { return t.session && !t.session->empty(); });
  f.hasNetR = has(kNetR) && anyTrade(trades, [](const TradeStats& t) { return t.effectiveNetR().has_value(); });
  f.hasPnl = has(kPnl) && anyTrade(trades, [](const TradeStats& t) { return t.pnlNet.has_value(); });
  // Follows the mode alone: in money mode, trades with R values but no PnL have no metric, and
  // every section's gate closes.
  f.hasMetric = money ? f.hasPnl : f.hasNetR;
  return f;
}

TimeAnalysisPlan planTimeAnalysis(const std::set<std::string>& columns, const TradeList& trades, bool money) {
  TimeAnalysisPlan plan;
  plan.noTrades = trades.empty();
  plan.flags = timeAnalysisDataFlags(columns, trades, money);
  // The flags are already set at this point, all of them false because there was no trade to
  // match.
  if (plan.noTrades) return plan;
  const auto& f = plan.flags;
  // Both arms are named constants, so the reference binds to one of them without a copy, and
  // &metric below is the address of that constant.
  const std::string& metric = money ? kPnl : kNetR;
  // Only groups none of whose codes the template has are named.
  auto missing = [&](std::initializer_list<const std::string*> groups) {
    // Each absent code becomes a group of its own. With only ENTRY_DATETIME in the template and
    // money on, the pair entry and metric yields the single group "Net PnL". A column that is
    // present but has no values adds nothing here, so a section can lack data and still have an
    // empty list.
    std::vector<QStringList> out;
    for (const auto* code : groups)
      if (!columns.count(*code)) out.push_back(QStringList{_dn(*code)});
    return out;
  };
  auto add = [&](TimeAnalysisSection s, QString title, QString tooltip, bool hasData,
                 std::vector<QStringList> groups) {
    plan.sections.push_back({s, std::move(title), std::move(tooltip), hasData, std::move(groups)});
  };
  using S = TimeAnalysisSection;
  add(S::hourlyPerformance, QStringLiteral("Hourly Performance"),
      QStringLiteral("Which hours of the day are putting money in my account — and which ones am I just paying "
                     "tuition?"),
      f.hasEntryTime && f.hasMetric, missing({&kEntry, &metric}));
  // The grid needs both the hour and the day of entry, yet both come from one column, so one badge
  // covers them.
  add(S::hourByDay, QStringLiteral("Hour × Day"), hourByDayTooltip(money),
      f.hasEntryTime && f.hasEntryDate && f.hasMetric, missing({&kEntry, &metric}));
  add(S::dayOfWeek, QStringLiteral("Day of Week"),
      QStringLiteral("Are there days of the week I should simply not open my platform — because the data says I "
                     "always lose on them?"),
      f.hasEntryDate && f.hasMetric, missing({&kEntry, &metric}));
  add(S::totalByDay, money ? QStringLiteral("Total PnL by Day") : QStringLiteral("Total Risk by Day"), QString(),
      f.hasEntryDate && f.hasMetric, missing({&kEntry, &metric}));
  add(S::tradeDuration, QStringLiteral("Trade Duration — Avg Hold Time"),
      QStringLiteral("Am I cutting losers fast and letting winners run — or am I doing the opposite and hoping the "
                     "market comes back?"),
      f.hasEntryTime && f.hasExitTime && f.hasMetric, missing({&kHolding, &metric, &kEntry}));
  add(S::holdTimeScatter, money ? QStringLiteral("Hold Time vs PnL") : QStringLiteral("Hold Time vs Risk"),
      QStringLiteral("Is there a point in time where my trades stop working — and if I had exited there, would my "
                     "results look different?"),
      f.hasEntryTime && f.hasExitTime && f.hasMetric, missing({&kHolding, &metric}));
  add(S::sessionPerformance, QStringLiteral("Session Performance"),
      QStringLiteral("Which session gives me a real edge — and which one am I trading out of habit or FOMO?"),
      f.hasSession && f.hasMetric, missing({&kSession, &metric}));
  add(S::tradeSequence, QStringLiteral("Trade Sequence — Tilt Analysis"),
      QStringLiteral("Would I have made more money this month if I had simply stopped trading after my second "
                     "trade each day?"),
      f.hasEntryDate && f.hasEntryTime && f.hasMetric, missing({&kEntry, &metric}));
  return plan;
}

std::optional<double> scatterLeftLabelValue(double tick, double axisMin, double axisMax, double interval,
                                            double smallest, double largest) {
  return charts::leftLabelValue(tick, axisMin, axisMax, interval, smallest, largest, false);
}

std::optional<double> durationLeftLabelValue(double tick, double axisMax, double interval, double largest) {
  // The tolerance scales with the axis but never drops below 1e-9, so a top tick that is off by
  // rounding still counts as the top. The second test keeps the label at 0 when the axis itself
  // ends at 0.
  const double eps = std::max(std::abs(axisMax), 1.0) * 1e-9;
  if (std::abs(tick - axisMax) <= eps && std::abs(tick) > eps) return std::nullopt;
  // With interval 60 and largest 130, the tick at 120 is 10 away, under the limit of 18, so it
  // reads 130; the tick at 60 keeps its own value. An interval of 0 skips this step.
  if (interval > 0 && std::abs(tick - largest) < 0.3 * interval) return largest;
  return tick;
}

bool durationSlotLabelShown(int index, int slotCount) {
  // Returning here for small counts also keeps k below from being 0, which the modulo could not
  // take.
  if (slotCount < 13) return true;
  // Integer form of rounding count / 8 up, which leaves at most eight labels, starting with slot
  // 0. For 13 slots k is 20 / 8 = 2, so slots 0, 2, up to 12 are labelled; for 24 slots k is 3.
  const int k = (slotCount + 7) / 8;
  return index % k == 0;
}

QString wholeMinutesLabel(double minutes) {
  // NaN and infinity become "0m", as llround has no defined result for them. Halves round away
  // from zero: 2.5 gives "3m".
  return QString::number(static_cast<long long>(std::llround(std::isfinite(minutes) ? minutes : 0))) +
         QStringLiteral("m");
}

}  // namespace vp
