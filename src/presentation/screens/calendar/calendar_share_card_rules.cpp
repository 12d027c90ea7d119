/*
 * Turns a month's sums, metrics and days into values ready to paint: texts, units, colours and
 * pixel sizes. The isPnl flag runs through the tiles and the day and week cells and decides
 * whether money or R leads; the switches then add or drop the rest. cardMetricTiles builds the
 * metric row and passes every label through cardMetricLabel on its way out. For the grid,
 * cardWeekSummaries groups the days by displayed row into the summaries that cardWeekCell takes,
 * while cardDayCell works on a single day. Nothing is kept between calls except constant tables
 * and colours.
 */
#include "presentation/screens/calendar/calendar_share_card_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "domain/utils/number_formatters.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/dashboard/dashboard_calendar_model.h"

namespace vp::calendar {

namespace {

// -0.0 reads as 0, so it never prints "-0".
double calendarShareCardRulesClean(double v) { return v == 0 ? 0.0 : v; }

// A missing currency and an empty code become the same thing here, so callers need to test for
// empty alone.
std::string calendarShareCardRulesCode(const std::optional<std::string>& currency) { return currency ? *currency : std::string(); }

// Takes the colour by value, so the shared palette colour passed in keeps its own alpha.
QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

// The weaker green and red of the week figures; the day cells use the same base colours at full
// strength for their text.
const QColor kGreen55 = withAlpha(color::positive, 0.55);
const QColor kRed55 = withAlpha(color::negative, 0.55);

// The tile's money text: the symbol inside the text, or a code without one as the unit.
std::pair<std::string, std::optional<std::string>> moneyTile(double value, const std::optional<std::string>& currency) {
  const std::string c = calendarShareCardRulesCode(currency);
  // An empty code takes this branch too, so no empty unit is ever handed on. A code without a
  // symbol falls through: the number is formatted with no currency and the code travels separately
  // as the unit.
  if (c.empty() || currencyIcon(c)) return {formatMoneyFull(c, calendarShareCardRulesClean(value)), std::nullopt};
  return {formatMoneyFull({}, calendarShareCardRulesClean(value)), c};
}

CardKpi moneyKpi(const std::string& label, double value, const QColor& color,
                 const std::optional<std::string>& currency) {
  auto [text, unit] = moneyTile(value, currency);
  return {label, text, color, unit};
}

CardKpi rKpi(const std::string& label, double value, const QColor& color) {
  return {label, cardSignedR(value), color, std::string("R")};
}

// A day's or week's value with its unit: "+1.5R", "+$1,234", "+1,234" with "CHF" apart.
UnitText richValue(double value, bool money, const std::optional<std::string>& currency) {
  return dayValueWithUnit(calendarShareCardRulesClean(value), money, currency);
}

// Infinity needs its own text because it is no number to format. Other values get at most two
// decimals, so 1.50 reads "1.5".
std::string pfText(double pf) {
  if (std::isinf(pf) && pf > 0) return "\u221E";
  return stripTrailingZeros(2, pf);
}

// The break-even point is 1, not 0: 1.2 is green and 0.8 red. Exactly 1 and exactly 0 both fall
// through to grey, and infinity counts as above 1.
QColor pfColor(double pf) {
  if (pf > 1) return color::positive;
  if (pf > 0 && pf < 1) return color::negative;
  return color::neutral;
}

}  // namespace

// ---- formats ----

const std::array<CardAspect, 3>& cardAspectSizes() {
  // The order matters twice: the dialog builds its format chips from it, and cardSize falls back
  // to the first entry.
  static const std::array<CardAspect, 3> kSizes = {{{"4:3", 640, 480}, {"1:1", 640, 640}, {"4:5", 640, 800}}};
  return kSizes;
}

QSize cardSize(const QString& aspect) {
  for (const auto& a : cardAspectSizes())
    if (aspect == QLatin1String(a.key)) return {a.width, a.height};
  return {cardAspectSizes()[0].width, cardAspectSizes()[0].height};
}

bool cardIs4x3(const QString& aspect) { return aspect == QLatin1String("4:3"); }

// ---- switches ----

int CardMetricSwitches::enabledCount() const {
  // A new switch must be added to this list as well, or it would not count towards the metric
  // limit.
  int n = 0;
  for (bool b : {totalR, netPnl, trades, tradingDays, avgPerDay, winRate, profitFactor, expectancy, avgWin, avgLoss,
                 maxDrawdown})
    n += b ? 1 : 0;
  return n;
}

int CardCellSwitches::enabledCount() const { return int(r) + int(pnl) + int(trades) + int(winRate); }

int maxCardMetrics(const QString& aspect) { return cardIs4x3(aspect) ? 9 : 7; }

// With the default switches 9 are on, which is the limit of "4:3", so the two that start off stay
// locked until another is cleared. At 9 on and a limit of 7, the count must drop to 6 before an
// off row opens again.
bool metricRowEnabled(bool on, int enabledCount, int maxMetrics) { return on || enabledCount < maxMetrics; }

// ---- colours ----

QColor cardSignColor(double monthValue) { return monthValue >= 0 ? color::positive : color::negative; }

QColor cardThreeWayColor(double value) {
  if (value > 0) return color::positive;
  if (value < 0) return color::negative;
  return color::neutral;
}

double cardWatermarkOpacity(double totalR) { return totalR >= 0 ? 0.05 : 0.04; }

// ---- texts ----

std::string cardSignedR(double value) {
  // Cleaning comes first, then the sign is written by hand and the magnitude formatted without
  // one. -1.5 gives "-" and "1.5"; both 0 and -0.0 get a "+".
  value = calendarShareCardRulesClean(value);
  return std::string(value >= 0 ? "+" : "-") + formatPnl(std::fabs(value));
}

std::string calendarMonthTitle(int64_t monthStartMs, ResolvedDateFormat order) {
  const DateTimeFields f = fieldsAt(monthStartMs, localZone());
  // Months count from 1 and the name table from 0, so March is index 2. The clamp keeps the index
  // inside the table for any month number.
  const std::string month = monthNames()[static_cast<size_t>(std::clamp(f.month, 1, 12) - 1)];
  const std::string year = std::to_string(f.year);
  return order == ResolvedDateFormat::yyyymmdd ? year + " " + month : month + " " + year;
}

std::string calendarCardFileName(int64_t monthStartMs) {
  const DateTimeFields f = fieldsAt(monthStartMs, localZone());
  char buf[32];
  // The zero padding makes the file names of successive months sort in calendar order: "2025-09"
  // comes before "2025-10".
  std::snprintf(buf, sizeof buf, "%04d-%02d", f.year, f.month);
  return std::string("vorn-plix-calendar-") + buf + ".png";
}

std::string calendarHeaderTitle(const state::SelectedRangeView& view, int64_t selectedMonth,
                                ResolvedDateFormat order) {
  // Every kind but the single month returns from inside the switch; that one breaks out to the
  // plain month title below. Reading *view.months relies on viewKind giving the two multi kinds
  // only to a view whose months are set.
  switch (dashboard::viewKind(view)) {
    case dashboard::CalendarViewKind::year: return std::to_string(fieldsAt(selectedMonth, localZone()).year);
    case dashboard::CalendarViewKind::quarter: return dashboard::quarterTitle(selectedMonth);
    case dashboard::CalendarViewKind::multiMonths:
    case dashboard::CalendarViewKind::multiYear: return dashboard::yearsTitle(*view.months);
    case dashboard::CalendarViewKind::singleMonth: break;
  }
  return calendarMonthTitle(selectedMonth, order);
}

// ---- the metric row ----

std::string cardMetricLabel(const std::string& label, bool is4x3) {
  if (is4x3) return label;
  // The long names must match the labels written in cardMetricTiles letter for letter. A label
  // missing from this table, such as "Max DD" or "Trades", stays as it is in every format.
  static const std::pair<const char*, const char*> kShort[] = {
      {"Win Rate", "WR"}, {"Profit F.", "PF"}, {"Avg Win", "Avg W"},       {"Avg Loss", "Avg L"},
      {"Expectancy", "Exp"}, {"Avg R/Day", "Avg R/D"}};
  for (const auto& [longName, shortName] : kShort)
    if (label == longName) return shortName;
  return label;
}

// Builds the tiles in display order: totals, counts, the average per day, then the figures that
// need trades. A switch that is on does not guarantee a tile, since some are left out when their
// value is zero or their divisor is missing, so the result can be shorter than enabledCount.
std::vector<CardKpi> cardMetricTiles(const state::MonthSummary& s, const SummaryMetrics& m,
                                     const CardMetricSwitches& on, bool isPnl,
                                     const std::optional<std::string>& currency, bool is4x3) {
  std::vector<CardKpi> out;
  // The one way into the result, so the short labels apply to each tile without every branch
  // having to ask for them.
  const auto add = [&](CardKpi k) {
    k.label = cardMetricLabel(k.label, is4x3);
    out.push_back(std::move(k));
  };
  const int64_t trades = s.tradeCount;
  const double monthValue = isPnl ? s.totalPnlNet : s.totalR;
  // Trades none of which has an R have no R figures: "—" rather than a coloured zero.
  const bool noR = m.tradesCount > 0 && m.tradesWithRCount == 0;
  // Hides the function of the same name for the rest of this method, so each R tile gets the dash
  // when there are no R figures. The call inside must be qualified, because the bare name there
  // would mean this lambda itself.
  const auto rKpi = [noR](const std::string& label, double value, const QColor& color) {
    return noR ? CardKpi{label, "\u2014", color::neutral, std::nullopt} : vp::calendar::rKpi(label, value, color);
  };
  if (isPnl) {
    // In money mode the total leads the row whatever the switches say. Total R follows only if it
    // is switched on and not zero.
    add(moneyKpi("Total PnL", s.totalPnlNet, cardThreeWayColor(s.totalPnlNet), currency));
    if (on.totalR && s.totalR != 0) add(rKpi("Total R", s.totalR, cardThreeWayColor(s.totalR)));
  } else {
    // In R mode the R total shows even at zero, while the money total is dropped at zero.
    if (on.totalR) add(rKpi("Total R", s.totalR, cardThreeWayColor(s.totalR)));
    if (on.netPnl && s.totalPnlNet != 0)
      add(moneyKpi("Net PnL", s.totalPnlNet, cardThreeWayColor(s.totalPnlNet), currency));
  }
  if (on.trades) add({"Trades", std::to_string(trades), color::neutral, std::nullopt});
  if (on.tradingDays) add({"Days", std::to_string(s.tradingDays), color::neutral, std::nullopt});
  // The check on trading days guards the division. A month of 6R over 4 trading days gives "+1.5"
  // here.
  if (on.avgPerDay && s.tradingDays > 0) {
    const double days = static_cast<double>(s.tradingDays);
    if (isPnl) {
      const double avg = s.totalPnlNet / days;
      add(moneyKpi("Avg PnL/Day", avg, cardThreeWayColor(avg), currency));
    } else {
      const double avg = s.totalR / days;
      add(rKpi("Avg R/Day", avg, cardThreeWayColor(avg)));
    }
  }
  // The remaining tiles describe trades, so a month without any ends after the totals and counts.
  if (trades <= 0) return out;
  if (on.winRate) {
    const double rate = isPnl ? m.winRatePnl : m.winRateTrades;
    // The colour follows the month's result, not the rate: a 40% win rate in a month with a gain
    // is green. A rate of 0 is grey even when the month lost.
    add({"Win Rate", stripTrailingZeros(1, calendarShareCardRulesClean(rate)), rate == 0 ? color::neutral : cardThreeWayColor(monthValue),
         std::string("%")});
  }
  if (on.profitFactor) {
    const double pf = isPnl ? m.profitFactorPnl : m.profitFactor;
    // This tile carries no R unit and so bypasses the rKpi lambda, which is why the dash for
    // missing R figures is repeated here.
    if (!isPnl && noR) add({"Profit F.", "\u2014", color::neutral, std::nullopt});
    else add({"Profit F.", pfText(pf), pfColor(pf), std::nullopt});
  }
  if (on.expectancy) {
    if (isPnl)
      add(moneyKpi("Expectancy", m.expectancyPnl, cardThreeWayColor(m.expectancyPnl), currency));
    else
      add(rKpi("Expectancy", m.expectancy, cardThreeWayColor(m.expectancy)));
  }
  if (on.avgWin) {
    if (isPnl)
      add(moneyKpi("Avg Win", m.avgWinPnl, color::positive, currency));
    else
      add(rKpi("Avg Win", m.avgWin, color::positive));
  }
  if (on.avgLoss) {
    if (isPnl)
      add(moneyKpi("Avg Loss", m.avgLossPnl, color::negative, currency));
    else
      add(rKpi("Avg Loss", m.avgLoss, color::negative));
  }
  // In R in both modes: the drawdown is kept in R only.
  if (on.maxDrawdown) add(rKpi("Max DD", -m.maxDrawdown, color::negative));
  return out;
}

// ---- the grid ----

std::array<std::string, 7> cardWeekdayLabels(int firstDayOfWeek, bool is4x3) {
  static const std::array<const char*, 7> kLong = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const std::array<const char*, 7> kShort = {"M", "T", "W", "T", "F", "S", "S"};
  std::array<std::string, 7> out;
  for (int i = 0; i < 7; ++i) {
    // Day 1 is Monday. With 7 as the first day, slot 0 gives index 6, "Sun", and slot 1 wraps to
    // index 0, "Mon".
    const int at = floorMod(firstDayOfWeek + i - 1, 7);
    out[static_cast<size_t>(i)] = is4x3 ? kLong[static_cast<size_t>(at)] : kShort[static_cast<size_t>(at)];
  }
  return out;
}

int cardWinRate(int64_t wins, int64_t losses) {
  const int64_t decided = wins + losses;
  // Trades that are neither won nor lost do not enter the rate, so a day can have trades and still
  // nothing to divide by.
  if (decided < 1) return 0;
  // 2 wins and 1 loss give 66.67 and so 67; a half rounds up, so 1 win in 8 gives 13.
  return static_cast<int>(std::lround(static_cast<double>(wins) / static_cast<double>(decided) * 100));
}

CardDayCell cardDayCell(const CalendarDay* day, bool showColorCoding, const CardCellSwitches& cells, bool isPnl,
                        const std::optional<std::string>& currency) {
  CardDayCell out;
  // A null day and a day without trades are treated alike: plain background, grey number and no
  // lines.
  out.hasTrades = day && day->tradesCount > 0;
  out.background = color::cellBackground;
  out.numberColor = out.hasTrades ? color::primaryText : color::neutral;
  if (!out.hasTrades) return out;
  const double pnl = calendarShareCardRulesClean(day->totalPnlNet), r = calendarShareCardRulesClean(day->totalR);
  // The tint follows the leading figure of the mode. A day with +1R but -$20 net is tinted green
  // in R mode and red in money mode; exactly zero keeps the plain background.
  const double value = isPnl ? pnl : r;
  if (showColorCoding && value > 0) out.background = withAlpha(color::positive, 0.16);
  if (showColorCoding && value < 0) out.background = withAlpha(color::negative, 0.16);

  const auto big = [](double v, UnitText t) { return CardLine{std::move(t), cardSignColor(v), 9, true}; };
  const auto small = [](UnitText t) { return CardLine{std::move(t), color::neutral, 7, false}; };
  if (isPnl) {
    // In money mode a net of zero leaves out the R line too, so a small line never stands without
    // a big one above it.
    if (pnl != 0) {
      out.values.push_back(big(pnl, richValue(pnl, true, currency)));
      if (cells.r && r != 0) out.values.push_back(small(richValue(r, false, currency)));
    }
  } else if (cells.r || (cells.pnl && pnl != 0)) {
    if (cells.r)
      out.values.push_back(big(r, richValue(r, false, currency)));
    else
      out.values.push_back(big(pnl, richValue(pnl, true, currency)));
    if (cells.r && cells.pnl && pnl != 0) out.values.push_back(small(richValue(pnl, true, currency)));
  }
  const bool bottom = cells.trades || cells.winRate;
  // With no value lines above it, the bottom line needs this flag to be kept at the foot of the
  // cell.
  out.pushesBottomDown = out.values.empty() && bottom;
  if (bottom) {
    if (cells.trades) out.bottomLine = std::to_string(day->tradesCount) + "t";
    if (cells.winRate) {
      if (!out.bottomLine.empty()) out.bottomLine += " \u00B7 ";
      out.bottomLine += std::to_string(cardWinRate(day->winCount, day->lossCount)) + "%";
    }
  }
  return out;
}

CardWeekCell cardWeekCell(const state::WeekSummary& week, const CardCellSwitches& cells, bool isPnl,
                          const std::optional<std::string>& currency) {
  CardWeekCell out;
  out.hasTrades = week.tradeCount > 0;
  out.badge = std::to_string(out.hasTrades ? week.tradingDays : 0) + "d";
  const double pnl = calendarShareCardRulesClean(week.totalPnlNet), r = calendarShareCardRulesClean(week.totalR);
  if (!out.hasTrades) {
    // A week without trades still shows a zero in the unit of the mode, whatever the cell switches
    // say, along with the badge "0d".
    out.values.push_back({richValue(0, isPnl, currency), color::neutral, 10, true});
    return out;
  }
  const auto threeWay = [](double v) { return v > 0 ? kGreen55 : v < 0 ? kRed55 : color::neutral; };
  const auto small = [](UnitText t) { return CardLine{std::move(t), color::neutral, 7, false}; };
  if (isPnl) {
    out.values.push_back({richValue(pnl, true, currency), threeWay(pnl), 10, true});
    if (cells.r && r != 0) out.values.push_back(small(richValue(r, false, currency)));
  } else {
    if (cells.r)
      out.values.push_back({richValue(r, false, currency), threeWay(r), 10, true});
    else if (cells.pnl && pnl != 0)
      out.values.push_back({richValue(pnl, true, currency), pnl > 0 ? kGreen55 : kRed55, 10, true});
    // Needs cells.r, so the small money line appears only beneath an R line; with R off, money has
    // already taken the big line above.
    if (cells.r && cells.pnl && pnl != 0) out.values.push_back(small(richValue(pnl, true, currency)));
  }
  if (cells.winRate) out.winRate = std::to_string(cardWinRate(week.winCount, week.lossCount)) + "%";
  return out;
}

std::vector<state::WeekSummary> cardWeekSummaries(int64_t monthStartMs, const state::MonthDays& days,
                                                  int firstDayOfWeek) {
  const DateTimeFields f = fieldsAt(monthStartMs, localZone());
  const MonthLayout layout = monthLayout(f.year, f.month, firstDayOfWeek);
  std::vector<state::WeekSummary> out;
  for (int row = 0; row < layout.rows; ++row) {
    std::vector<CalendarDay> traded;
    for (int slot = 0; slot < 7; ++slot) {
      const int d = layout.dayAt(row, slot);
      // dayAt gives 0 for a slot that lies outside the month, such as those before day 1 in the
      // first row.
      if (d == 0) continue;
      if (auto it = days.find(d); it != days.end() && it->second.tradesCount > 0) traded.push_back(it->second);
    }
    // Every row adds a summary, even one without trades, so entry 0 always belongs to the first
    // displayed row and the list can be matched to the grid by index.
    out.push_back(state::summarizeWeek(row + 1, traded));
  }
  return out;
}

}  // namespace vp::calendar
