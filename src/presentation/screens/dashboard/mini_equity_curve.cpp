/*
 * Shows a title above a stack that holds either the equity chart or a message. A change in any of
 * the six watched providers leads to the same refresh, which reads all values again, sets the
 * title and then picks the message or the chart. The free functions make the period word and the
 * tooltip lines without touching the widget. The chart's tooltip callback keeps its own share of
 * the curve, as it is called long after the refresh has returned.
 */
#include "presentation/screens/dashboard/mini_equity_curve.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/number_formatters.h"
#include "presentation/screens/equity/equity_chart_texts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/charts/line_chart.h"
#include "presentation/utils/listen_while_shown.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_currency.h"
#include "services/platform/qt_text.h"

namespace vp {

std::string miniEquityPeriodLabel(Period period, const std::optional<DateRange>& customRange) {
  // This test comes first, so a custom range of one day reads "Day" and not "Custom".
  if (isSingleDayPeriod(period, customRange)) return "Day";
  switch (period) {
    case Period::today: return "Day";
    case Period::thisWeek: return "Week";
    case Period::thisMonth:
    case Period::lastMonth: return "Month";
    case Period::thisQuarter:
    case Period::lastQuarter: return "Quarter";
    case Period::thisYear: return "Year";
    case Period::allTime: return "All Time";
    case Period::custom: return "Custom";
    case Period::lastNTrades: return "Last N Trades";
  }
  return "";
}

std::vector<std::string> miniEquityTooltip(const std::vector<EquityCurvePoint>& curve, int x, double y, bool money,
                                           const std::optional<std::string>& currency, const DateTimeFormatter& f) {
  std::string date;
  // A position outside the curve leaves the date empty, but the result still has two lines.
  if (x >= 0 && static_cast<size_t>(x) < curve.size()) date = f.dateCompact(curve[static_cast<size_t>(x)].exitTime);
  const std::string value = money ? formatMoneyFull(currency ? std::string_view(*currency) : std::string_view(), y)
                                  : formatNumber(y) + "R";
  return {date, value};
}

MiniEquityCurve::MiniEquityCurve(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("miniEquityCurve"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(12);
  _title = new QLabel;
  QFont tf = _title->font();
  tf.setPixelSize(14);
  tf.setWeight(QFont::Medium);
  _title->setFont(tf);
  QPalette tp = _title->palette();
  tp.setColor(QPalette::WindowText, colors::text);
  _title->setPalette(tp);
  col->addWidget(_title);
  auto* box = new QWidget;
  box->setFixedHeight(200);
  _stack = new QStackedLayout(box);
  // The order of adding fixes the stack's indexes: 0 is the chart and 1 the message. showsChart
  // and _refresh rely on it.
  _chart = new charts::LineChart;
  _stack->addWidget(_chart);
  _message = new QLabel;
  QFont mf = _message->font();
  mf.setPixelSize(12);
  _message->setFont(mf);
  QPalette mp = _message->palette();
  mp.setColor(QPalette::WindowText, colors::secondaryText);
  _message->setPalette(mp);
  _message->setAlignment(Qt::AlignCenter);
  _message->setContentsMargins(24, 0, 24, 0);
  _stack->addWidget(_message);
  col->addWidget(box);
  col->addStretch(1);

  // The lambda is generic because the providers hold different types. It ignores the value it
  // gets, since _refresh reads everything from the container.
  auto refresh = [this](const auto&) { _refresh(); };
  new ListenWhileShown(
      this,
      [this, refresh](std::vector<state::Subscription>& subs) {
        subs.push_back(_container.listen(state::dashboardEquityCurveProvider, refresh));
        subs.push_back(_container.listen(state::dashboardMetricModeProvider, refresh));
        subs.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
        subs.push_back(_container.listen(state::isMixedCurrencyProvider, refresh));
        subs.push_back(_container.listen(state::selectedPeriodProvider, refresh));
        subs.push_back(_container.listen(state::customDateRangeProvider, refresh));
      },
      [this] { _refresh(); });
  // Fills the card once at construction, so it has its title and content without waiting for a
  // change.
  _refresh();
}

MiniEquityCurve::~MiniEquityCurve() = default;

bool MiniEquityCurve::showsChart() const { return _stack->currentIndex() == 0; }

void MiniEquityCurve::_refresh() {
  auto& c = _container;
  // Set ahead of the early returns below, so the title follows the period even when no chart is
  // shown.
  _title->setText(QStringLiteral("Equity Curve \u2014 ") +
                  qs(miniEquityPeriodLabel(c.read(state::selectedPeriodProvider), c.read(state::customDateRangeProvider))));
  // Shared because the tooltip callback needs the points after this method ends; copying the
  // callback then copies a pointer and not the curve.
  const auto curve = std::make_shared<const std::vector<EquityCurvePoint>>(c.read(state::dashboardEquityCurveProvider));
  const bool money = c.read(state::dashboardMetricModeProvider) == MetricMode::pnl;
  const auto currency = c.read(state::activeCurrencySymbolProvider);
  // Also true for an empty curve. A point with a result in just one of the two units is enough to
  // get past this test in either mode.
  const bool allZero = std::all_of(curve->begin(), curve->end(),
                                   [](const auto& p) { return p.cumulativeR == 0 && p.cumulativePnl == 0; });
  if (allZero) {
    _message->setText(QStringLiteral("No data for equity curve"));
    _stack->setCurrentIndex(1);
    return;
  }
  // Sums over several currencies make no sense as money, while R has no currency, so the R curve
  // is still drawn. An empty curve has already got its own message by now.
  if (money && c.read(state::isMixedCurrencyProvider)) {
    _message->setText(QString::fromUtf8(kMixedCurrencyEquityText));
    _stack->setCurrentIndex(1);
    return;
  }
  charts::LineChartOptions options;
  options.leftReserved = money ? 56 : 44;
  options.leftPadding = 0;
  options.labelAxisEnds = true;
  options.leftText = [money, currency](double v) { return qs(equityAxisText(v, money, currency)); };
  options.hover = true;
  options.markerRadius = 3.5;
  // Mode and currency are captured by value, so the tooltip matches the drawn line until the next
  // refresh. The date formatter is read at each call instead, and a changed date format shows
  // without a refresh. The callback uses this card, which owns the chart as a child.
  options.tooltip = [curve, money, currency, this](int x, double y) {
    std::vector<charts::TooltipLine> lines;
    for (const auto& l : miniEquityTooltip(*curve, x, y, money, currency, _container.read(state::dateTimeFormatterProvider)))
      lines.push_back({qs(l)});
    return lines;
  };
  charts::LineSeries line;
  line.ys = equityYs(*curve, money);
  line.zeroSplitColour = true;
  line.area = charts::LineSeries::Area::zeroSplit;
  line.areaOpacity = 0.25;
  _chart->setOptions(std::move(options));
  _chart->setSeries({std::move(line)});
  // The chart comes to the front only after it has its new options and series.
  _stack->setCurrentIndex(0);
}

}  // namespace vp
