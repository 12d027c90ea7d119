/*
 * Turns the calendar's day, week and month totals into ready texts and colours, so that a widget
 * has just to paint them. Small helpers clean negative zero, add the sign and split a currency
 * code off a money text; the day, week and month builders are put together from them. Display
 * settings choose which figures appear, the money flag chooses which one leads, and for a day the
 * template's columns decide between a figure and a dash. The month layout and tile sizes are plain
 * arithmetic that the year view uses too.
 */
#include "presentation/screens/calendar/calendar_view_rules.h"

#include <cmath>

#include "domain/utils/number_formatters.h"
#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"

namespace vp::calendar {

namespace {

constexpr const char* kDash = "\u2014";

// -0.0 reads as 0 everywhere below, so it never prints "-0".
double calendarViewRulesClean(double v) { return v == 0 ? 0.0 : v; }

// The sign is written here and formatPnl gets the magnitude, so there is just one sign. Zero
// counts as positive and reads "+0".
std::string rText(double v) {
  v = calendarViewRulesClean(v);
  return std::string(v >= 0 ? "+" : "-") + formatPnl(std::fabs(v));
}

std::string calendarViewRulesCode(const std::optional<std::string>& currency) { return currency ? *currency : std::string(); }

// Splits " CHF" off a money text when the code has no symbol.
UnitText splitCode(std::string text, const std::optional<std::string>& currency) {
  const std::string c = calendarViewRulesCode(currency);
  // A code that has a symbol stays as the formatter wrote it, with no separate unit.
  if (c.empty() || currencyIcon(c)) return {std::move(text), {}};
  const std::string tail = " " + c;
  // The code is cut where the text ends in it: "+1,234 CHF" becomes "+1,234" with "CHF" as the
  // unit.
  if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
    text.resize(text.size() - tail.size());
  return {std::move(text), c};
}

CellValue primaryValue(double value, bool money, bool hasColumn, const std::optional<std::string>& currency) {
  value = calendarViewRulesClean(value);
  if (!hasColumn || value == 0) return {{kDash, {}}, color::neutral};
  return {dayValueWithUnit(value, money, currency), value > 0 ? color::positive : color::negative};
}

CellValue secondaryValue(double value, bool money, bool hasColumn, const std::optional<std::string>& currency) {
  value = calendarViewRulesClean(value);
  if (!hasColumn || value == 0) return {{kDash, {}}, color::neutral};
  return {dayValueWithUnit(value, money, currency), color::neutral};
}

}  // namespace

// In C++ the result of % takes the sign of `a`, so -1 % 7 is -1 and needs `n` added to give 6. `n`
// must be positive.
int floorMod(int a, int n) {
  const int m = a % n;
  return m < 0 ? m + n : m;
}

// Years are counted from March, which puts the leap day last and keeps the month offsets equal in
// every year. Traced for 2024-03-01: era 5, yoe 24, doy 0, doe 8766, days 19783, wd 4, so the
// result is 5, a Friday.
int weekdayOf(int year, int month, int day) {
  // Days since 1970-01-01 (a Thursday), from the civil calendar.
  const int y = year - (month <= 2 ? 1 : 0);
  // Integer division truncates towards zero; the shift by 399 makes negative years round down,
  // which keeps yoe in 0..399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
  // Dates before 1970 leave a negative remainder, which + 7 lifts. The + 3 is there because day 0
  // was a Thursday, index 3 counted from Monday.
  const long long wd = ((days % 7) + 7 + 3) % 7;  // 0 = Monday
  return static_cast<int>(wd) + 1;
}

int MonthLayout::dayAt(int row, int slot) const {
  // With 4 leading blanks, row 0 slot 4 gives 0 + 4 - 4 + 1 = 1, while slot 3 gives 0, a blank.
  const int d = row * 7 + slot - leadingBlanks + 1;
  return d >= 1 && d <= daysInMonth ? d : 0;
}

MonthLayout monthLayout(int year, int month, int firstDayOfWeek) {
  static const std::array<const char*, 7> kNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  MonthLayout l;
  l.daysInMonth = daysInMonth(year, month);
  l.weekdayOfFirst = weekdayOf(year, month, 1);
  // March 2024 starts on a Friday (5): with Monday first that is 5 - 1 = 4 blanks, with Sunday
  // stored as 7 it is -2, wrapped to 5.
  l.leadingBlanks = floorMod(l.weekdayOfFirst - firstDayOfWeek, 7);
  // Adding 6 rounds up to whole weeks: 4 blanks and 31 days give 41 / 7 = 5 rows, 5 blanks give 42
  // / 7 = 6.
  l.rows = (l.leadingBlanks + l.daysInMonth + 6) / 7;
  for (int i = 0; i < 7; ++i) l.headerLabels[i] = kNames[floorMod(firstDayOfWeek + i - 1, 7)];
  return l;
}

std::array<std::string, 7> miniWeekdayInitials(int firstDayOfWeek) {
  static const std::array<const char*, 7> kInitials = {"M", "T", "W", "T", "F", "S", "S"};
  std::array<std::string, 7> out;
  // Must rotate exactly as the header labels in monthLayout do, or the initials stand over the
  // wrong columns.
  for (int i = 0; i < 7; ++i) out[i] = kInitials[floorMod(firstDayOfWeek + i - 1, 7)];
  return out;
}

UnitText dayValueWithUnit(double value, bool money, const std::optional<std::string>& currency) {
  value = calendarViewRulesClean(value);
  if (!money) return {rText(value) + "R", {}};
  return splitCode(formatMoneyCalendar(calendarViewRulesCode(currency), value), currency);
}

UnitText weekValueWithUnit(double value, bool money, const std::optional<std::string>& currency) {
  value = calendarViewRulesClean(value);
  if (value == 0) return {kDash, {}};
  if (!money) return {rText(value) + "R", {}};
  return splitCode(formatMoneyFull(calendarViewRulesCode(currency), value), currency);
}

UnitText moneyText(double value, const std::optional<std::string>& currency) {
  // Zero is formatted as an amount here, whereas weekValueWithUnit replaces it with a dash.
  return splitCode(formatMoneyFull(calendarViewRulesCode(currency), calendarViewRulesClean(value)), currency);
}

std::string signedRText(double value) { return rText(value); }

// Trades neither won nor lost stay out of the divisor: 2 wins and 1 loss give 66.7 however many
// trades there were. A sum below 1 skips the division.
std::string winRateText(int64_t wins, int64_t losses) {
  const int64_t decided = wins + losses;
  double rate = decided < 1 ? 0 : static_cast<double>(wins) / static_cast<double>(decided) * 100;
  if (rate < 0) rate = 0;
  return stripTrailingZeros(1, rate);
}

std::string dayBottomLine(int64_t trades, int64_t wins, int64_t losses, bool showTradeCount, bool showWinRate) {
  std::string out;
  if (showTradeCount) out = std::to_string(trades) + "t";
  if (showWinRate) {
    if (!out.empty()) out += " \u00B7 ";
    out += winRateText(wins, losses) + "%";
  }
  return out;
}

std::string daysBadgeText(int64_t tradingDays) {
  return std::to_string(tradingDays) + (tradingDays == 1 ? " day" : " days");
}

QColor signColor(double value) {
  if (value > 0) return color::positive;
  if (value < 0) return color::negative;
  return color::neutral;
}

bool hasResultColumn(const std::set<std::string>& columns, bool money) {
  return columns.count(money ? "PNL_NET" : "NET_RISK_RESULT") > 0;
}

DayCellContent dayCellContent(const CalendarDay* data, const state::CalendarDisplaySettings& s, bool money,
                              const std::set<std::string>& columns, const std::optional<std::string>& currency) {
  DayCellContent c;
  c.hasTrades = data && data->tradesCount > 0;
  if (!c.hasTrades) return c;
  const bool hasPnl = columns.count("PNL_NET") > 0;
  const bool hasR = columns.count("NET_RISK_RESULT") > 0;
  const double r = calendarViewRulesClean(data->totalR);
  const double pnl = calendarViewRulesClean(data->totalPnlNet);
  const double value = money ? pnl : r;
  // The tint follows the displayed mode, even if the values themselves are switched off. A zero
  // result keeps the default background.
  if (s.showColorCoding && (money ? hasPnl : hasR)) {
    if (value > 0) c.background = colors::withOpacity(color::positive, 0.16);
    else if (value < 0) c.background = colors::withOpacity(color::negative, 0.16);
  }
  if (s.showTotalR || s.showPnl) {
    if (money) {
      // In money mode PnL leads when either switch is on, so showTotalR alone is enough to bring
      // it up.
      c.primary = primaryValue(pnl, true, hasPnl, currency);
      // A zero R is left out if the template has the column; without the column the line stays, as
      // a dash.
      if (s.showTotalR && !(r == 0 && hasR)) c.secondary = secondaryValue(r, false, hasR, currency);
    } else {
      if (s.showTotalR) c.primary = primaryValue(r, false, hasR, currency);
      if (s.showPnl && !(pnl == 0 && hasPnl)) {
        // PnL takes the first line when R is switched off. For r = 1.5 and pnl = 200, both
        // switches on give a coloured R with grey PnL below; showPnl alone gives coloured PnL
        // first.
        if (!s.showTotalR) c.primary = primaryValue(pnl, true, hasPnl, currency);
        else c.secondary = secondaryValue(pnl, true, hasPnl, currency);
      }
    }
  }
  if (s.showTradeCount || s.showWinRate)
    c.bottomLine = dayBottomLine(data->tradesCount, data->winCount, data->lossCount, s.showTradeCount, s.showWinRate);
  return c;
}

WeekCellContent weekCellContent(const std::optional<state::WeekSummary>& summary,
                                const state::CalendarDisplaySettings& s, bool money,
                                const std::optional<std::string>& currency) {
  WeekCellContent c;
  c.hasTrades = summary && summary->tradeCount > 0;
  if (!c.hasTrades) {
    c.daysBadge = daysBadgeText(0);
    return c;
  }
  const double r = calendarViewRulesClean(summary->totalR);
  const double pnl = calendarViewRulesClean(summary->totalPnlNet);
  auto large = [](double v) { return v >= 0 ? color::positive : color::negative; };
  if (money) {
    // Unlike in the day cell, this line does not depend on any switch; the small R line below
    // needs showTotalR and a nonzero R.
    c.lines.push_back({{weekValueWithUnit(pnl, true, currency), large(pnl)}, true});
    if (s.showTotalR && r != 0) c.lines.push_back({{weekValueWithUnit(r, false, currency), color::neutral}, false});
  } else {
    if (s.showTotalR) c.lines.push_back({{weekValueWithUnit(r, false, currency), large(r)}, true});
    if (s.showPnl && pnl != 0) {
      if (!s.showTotalR) c.lines.push_back({{weekValueWithUnit(pnl, true, currency), large(pnl)}, true});
      else c.lines.push_back({{weekValueWithUnit(pnl, true, currency), color::neutral}, false});
    }
  }
  if (s.showWinRate) c.winRate = winRateText(summary->winCount, summary->lossCount) + "%";
  c.daysBadge = daysBadgeText(summary->tradingDays);
  return c;
}

std::vector<KpiData> monthSummaryKpis(const state::CalendarDisplaySettings& s, const SummaryMetrics& m,
                                      const state::MonthSummary& sum, bool money,
                                      const std::optional<std::string>& currency) {
  std::vector<KpiData> out;
  const double r = calendarViewRulesClean(sum.totalR);
  const double pnl = calendarViewRulesClean(sum.totalPnlNet);
  auto money_ = [&](const char* label, double v, const QColor& c) {
    UnitText t = moneyText(v, currency);
    out.push_back({label, t.text, c, t.smallUnit});
  };
  // Trades none of which has an R have no R figures: "—" rather than a coloured zero.
  const bool noR = m.tradesCount > 0 && m.tradesWithRCount == 0;
  auto r_ = [&](const char* label, double v, const QColor& c) {
    if (noR) out.push_back({label, kDash, color::neutral, {}});
    else out.push_back({label, rText(v), c, "R"});
  };

  if (money) money_("Total PnL", pnl, signColor(pnl));
  else if (s.showTotalR) r_("Total R", r, signColor(r));
  else if (!s.showPnl) out.push_back({"Trades", std::to_string(sum.tradeCount) + " trades", color::primaryText, {}});
  else money_("Net PnL", pnl, signColor(pnl));

  // The metric that does not lead follows as a chip if it is nonzero. In R mode both switches must
  // be on, because with showTotalR off PnL is already the lead.
  if (money && r != 0) r_("Total R", r, signColor(r));
  if (!money && s.showTotalR && s.showPnl && pnl != 0) money_("Net PnL", pnl, signColor(pnl));
  out.push_back({"Trades", std::to_string(sum.tradeCount), color::chipText, {}});
  out.push_back({"Trading Days", std::to_string(sum.tradingDays), color::chipText, {}});
  if (sum.tradingDays > 0) {
    const double days = static_cast<double>(sum.tradingDays);
    if (money) money_("Avg PnL/Day", pnl / days, signColor(pnl / days));
    else r_("Avg R/Day", r / days, signColor(r / days));
  }
  // The remaining figures describe trades, so a month with none ends here.
  if (sum.tradeCount <= 0) return out;
  if (s.showWinRate) {
    const double wr = m.winRateTrades;
    // The colour is the sign of the displayed total, not of the rate: 60% with a PnL of -50 is
    // red.
    out.push_back({"Win Rate", stripTrailingZeros(1, calendarViewRulesClean(wr)), wr == 0 ? color::neutral : signColor(money ? pnl : r),
                   "%"});
  }
  const double pf = money ? m.profitFactorPnl : m.profitFactor;
  // Exactly 1 is grey, as is 0. An infinite factor counts as above 1, so its sign is green.
  const QColor pfColor = pf > 1 ? color::positive : (pf > 0 && pf < 1 ? color::negative : color::neutral);
  if (!money && noR)
    out.push_back({"Profit Factor", kDash, color::neutral, {}});
  else
    out.push_back({"Profit Factor", std::isinf(pf) ? std::string("\u221E") : stripTrailingZeros(2, calendarViewRulesClean(pf)), pfColor, {}});
  if (money) {
    money_("Expectancy", m.expectancyPnl, signColor(m.expectancyPnl));
    money_("Avg Win", m.avgWinPnl, color::positive);
    money_("Avg Loss", m.avgLossPnl, color::negative);
    // The drawdown is negated for display, so 300 shows as a loss. A drawdown of 0 turns into
    // -0.0, which moneyText cleans.
    money_("Max DD", -m.maxDrawdownPnl, color::negative);
  } else {
    r_("Expectancy", m.expectancy, signColor(m.expectancy));
    r_("Avg Win", m.avgWin, color::positive);
    r_("Avg Loss", m.avgLoss, color::negative);
    r_("Max DD", -m.maxDrawdown, color::negative);
  }
  return out;
}

ResultText formatResult(const std::optional<std::string>& currency, bool hasTrades, bool money, bool hasColumn,
                        double value) {
  value = calendarViewRulesClean(value);
  if (!hasColumn || !hasTrades || value == 0) return {kDash, color::neutral};
  const QColor c = value > 0 ? color::positive : color::negative;
  // ResultText has no unit field, so a currency code stays in the text at full size.
  if (money) return {formatMoneyCalendar(calendarViewRulesCode(currency), value), c};
  return {rText(value) + "R", c};
}

std::optional<QColor> miniDayFill(const CalendarDay* data, bool money, bool hasColumn, bool showColorCoding) {
  if (!data || data->tradesCount <= 0 || !hasColumn || !showColorCoding) return std::nullopt;
  const double v = money ? data->totalPnlNet : data->totalR;
  if (v > 0) return color::positive;
  if (v < 0) return color::negative;
  return std::nullopt;
}

int yearColumns(double width) {
  if (width >= 900) return 4;
  if (width >= 620) return 3;
  if (width >= 380) return 2;
  return 1;
}

int yearTileWidth(double width, int columns) {
  if (columns < 1) columns = 1;
  // The gaps, one fewer than the columns, come off first and the rest is rounded down: 640 with 3
  // columns gives 616 / 3, so 205.
  const double w = std::floor((width - (columns - 1) * kYearTileGap) / columns);
  return w > 0 ? static_cast<int>(w) : 0;
}

const std::array<const char*, 12>& monthNames() {
  static const std::array<const char*, 12> kNames = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};
  return kNames;
}

}  // namespace vp::calendar
