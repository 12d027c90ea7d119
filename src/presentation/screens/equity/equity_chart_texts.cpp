/*
 * Turns curve points and settings into the numbers and strings the equity charts show. The
 * functions keep no state: mode, currency and formatter come in with each call, so the same input
 * gives the same text. In money mode the cumulative PnL and the currency are used, otherwise the
 * cumulative R, and the functions must agree on that choice for axis, tooltip and legend to match
 * the line.
 */
#include "presentation/screens/equity/equity_chart_texts.h"

#include "domain/utils/number_formatters.h"

namespace vp {

namespace {
// Gives an empty view when there is no currency. The view points into the caller's string, so it
// must not be kept longer than that string lives.
std::string_view assetOf(const std::optional<std::string>& currency) {
  return currency ? std::string_view(*currency) : std::string_view();
}
// Positions count from 0 and labels from 1: position 0 reads "#1".
std::string numbered(int position) { return "#" + std::to_string(position + 1); }
}  // namespace

double equityY(const EquityCurvePoint& p, bool money) { return money ? p.cumulativePnl : p.cumulativeR; }

std::vector<double> equityYs(const std::vector<EquityCurvePoint>& curve, bool money) {
  std::vector<double> out;
  out.reserve(curve.size());
  for (const auto& p : curve) out.push_back(equityY(p, money));
  return out;
}

std::vector<int64_t> equityExitTimes(const std::vector<EquityCurvePoint>& curve) {
  std::vector<int64_t> out;
  out.reserve(curve.size());
  for (const auto& p : curve) out.push_back(p.exitTime);
  return out;
}

std::string equityAxisText(double value, bool money, const std::optional<std::string>& currency) {
  return money ? formatMoneyAxis(value, assetOf(currency)) : formatRAxisLabel(value);
}

std::optional<std::string> equityUnitText(bool money, const std::optional<std::string>& currency) {
  // An empty code counts as no currency, so the caller hides the line instead of showing a blank
  // one.
  if (!money || !currency || currency->empty()) return std::nullopt;
  if (auto icon = currencyIcon(*currency)) return icon;
  return currency;
}

std::string singleBottomLabel(const EquityCurvePoint* point, int position, bool lastN, bool singleDay,
                              const DateTimeFormatter& f) {
  // The null test must stay ahead of the line below, which reads the point.
  if (lastN || !point) return numbered(position);
  return singleDay ? f.timeShort(point->exitTime) : f.dateCompact(point->exitTime);
}

std::string compareBottomLabel(const std::vector<int64_t>& liveExits, const std::vector<int64_t>& backtestExits,
                               int position, bool lastN, const DateTimeFormatter& f) {
  // Negative positions leave here, before the cast below would turn them into huge indices.
  if (lastN || position < 0) return numbered(position);
  const auto i = static_cast<size_t>(position);
  // With 3 live and 5 backtest trades, position 1 is dated by the live curve, position 3 by the
  // backtest curve, and position 5, past both, reads "#6".
  if (i < liveExits.size()) return f.dateCompact(liveExits[i]);
  if (i < backtestExits.size()) return f.dateCompact(backtestExits[i]);
  return numbered(position);
}

// The value y matters only when there is no point; otherwise the figures come from the point
// itself. Three lines come back in either case.
std::vector<std::string> singleTooltipLines(const EquityCurvePoint* point, int position, double y, bool money,
                                            const std::optional<std::string>& currency, const DateTimeFormatter& f) {
  std::string head, own, cumulative;
  if (point) {
    head = f.dateCompact(point->exitTime) + "  " + numbered(position);
    // In R mode a plus is put before results of zero or more, while a negative number brings its
    // own sign: 1.5 gets a plus, -1.5 does not.
    own = money ? formatMoneyFull(assetOf(currency), point->pnlNet)
                : (point->rValue >= 0 ? "+" : "") + formatNumber(point->rValue) + "R";
    cumulative = money ? formatMoneyFull(assetOf(currency), point->cumulativePnl) : formatNumber(point->cumulativeR) + "R";
  } else {
    head = "  ";
    cumulative = money ? formatMoneyFull(assetOf(currency), y) : formatNumber(y) + "R";
  }
  return {head, std::string(money ? "PnL" : "R") + ": " + own, "Cum: " + cumulative};
}

std::string legendText(const std::string& label, const std::vector<EquityCurvePoint>& points, bool money,
                       const std::optional<std::string>& currency) {
  std::string value;
  if (money) {
    // The last point's cumulative figure is the total of the curve. An empty curve has no last
    // point, and calling back() on it would be undefined, so it counts as 0.
    value = formatMoneyFull(assetOf(currency), points.empty() ? 0.0 : points.back().cumulativePnl);
  } else {
    const double last = points.empty() ? 0.0 : points.back().cumulativeR;
    value = (last >= 0 ? "+" : "") + formatNumber(last) + "R";
  }
  return label + " (" + std::to_string(points.size()) + ") " + value;
}

}  // namespace vp
