#include "presentation/screens/time_analysis/day_of_week_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "domain/utils/number_formatters.h"
#include "presentation/screens/time_analysis/time_analysis_texts.h"
#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/widgets/charts/chart_scale.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

using namespace time_analysis;

namespace {

const QColor kPlain = tint::neutral;

QWidget* countCell(int64_t n) { return textCell(QString::number(n), kPlain, true); }
QWidget* winCell(bool hasResult, double rate) { return textCell(winCellText(hasResult, rate), kPlain, true); }
QWidget* pfCell(bool hasResult, double pf, double total) {
  return hasResult ? textCell(pfBadgeText(true, pf, total), kPlain, true, 10, QFont::Medium) : textCell(kDash, kPlain);
}

QWidget* totalHeader(bool money, const std::optional<std::string>& c) { return headerCell(metricHeader("Total", money, c)); }
QWidget* avgHeader(bool money, const std::optional<std::string>& c) { return headerCell(metricHeader("Avg", money, c)); }

const std::vector<TableColumn> kDayColumns = {{55, 0}, {45, 0}, {72, 0}, {65, 10}, {50, 10}, {45, 10}};
const std::vector<TableColumn> kSessionColumns = {{75, 0}, {42, 0}, {70, 0}, {65, 8}, {62, 8},
                                                  {48, 8}, {42, 8}, {60, 8}};
const std::vector<TableColumn> kSequenceColumns = {{60, 0}, {48, 0}, {80, 0}, {75, 10}, {60, 10}};

constexpr double kBarWidth = 24;
constexpr double kTouchSlack = 4;
constexpr double kChartHeight = 190;
constexpr double kDayOfWeekViewsBottomReserved = 22;

}  // namespace

// ---- DayOfWeekTable ----

DayOfWeekTable::DayOfWeekTable(state::ProviderContainer& container, QWidget* parent)
    : TimeAnalysisTable(container, QStringLiteral("calendar_today"), QStringLiteral("No day of week data"), parent) {
  watch(state::dayOfWeekProvider);
  watch(state::timeAnalysisMetricModeProvider);
  watch(state::activeCurrencySymbolProvider);
  watch(state::timeAnalysisColumnsProvider);
  refresh();
}

QWidget* DayOfWeekTable::buildHeaderRow(bool money, const std::optional<std::string>& currency) {
  return tableRow(kDayColumns,
                  {headerCell("Day"), headerCell("Trades"), totalHeader(money, currency), avgHeader(money, currency),
                   headerCell("Win (%)"), headerCell("PF")},
                  true);
}

QWidget* DayOfWeekTable::buildDataRow(const DayOfWeekMetrics& m, bool money, bool hasResult) {
  const double total = money ? m.totalPnl : m.totalR;
  return tableRow(kDayColumns,
                  {pillCell(weekdayShort(m.weekday), total), countCell(m.tradeCount), metricCell(money, total),
                   metricCell(money, money ? m.avgPnl : m.avgR), winCell(hasResult, money ? m.winRatePnl : m.winRateR),
                   pfCell(hasResult, money ? m.profitFactorPnl : m.profitFactorR, total)},
                  false);
}

void DayOfWeekTable::refresh() {
  const auto in = readTableInputs(_container);
  std::vector<QWidget*> rows;
  for (const auto& m : _container.read(state::dayOfWeekProvider)) rows.push_back(buildDataRow(m, in.money, in.hasResult));
  showRows(rows.empty() ? nullptr : buildHeaderRow(in.money, in.currency), rows);
}

// ---- SessionPerformanceTable ----

SessionPerformanceTable::SessionPerformanceTable(state::ProviderContainer& container, QWidget* parent)
    : TimeAnalysisTable(container, QStringLiteral("public"), QStringLiteral("No session data"), parent) {
  watch(state::sessionPerformanceProvider);
  watch(state::timeAnalysisMetricModeProvider);
  watch(state::activeCurrencySymbolProvider);
  watch(state::timeAnalysisColumnsProvider);
  refresh();
}

QWidget* SessionPerformanceTable::buildHeaderRow(bool money, const std::optional<std::string>& currency) {
  return tableRow(kSessionColumns,
                  {headerCell("Session"), headerCell("Trades"), totalHeader(money, currency), avgHeader(money, currency),
                   headerCell(medianHeader(money, currency)), headerCell("Win (%)"), headerCell("PF"),
                   headerCell("Top Win %")},
                  true);
}

QWidget* SessionPerformanceTable::buildDataRow(const SessionMetrics& m, bool money, bool hasResult) {
  const double total = money ? m.totalPnl : m.totalR;
  auto* row = tableRow(
      kSessionColumns,
      {pillCell(QString::fromStdString(m.session), total), countCell(m.tradeCount), metricCell(money, total),
       metricCell(money, money ? m.avgPnl : m.avgR), metricCell(money, money ? m.medianPnl : m.medianR),
       winCell(hasResult, money ? m.winRatePnl : m.winRateR),
       pfCell(hasResult, money ? m.profitFactorPnl : m.profitFactorR, total),
       textCell(topWinText(hasResult, money ? m.topWinnerPctPnl : m.topWinnerPctR), kPlain, true)},
      false);
  // A long session text is cut at its column; the whole text is in the tooltip.
  if (auto* pill = rowPill(row)) pill->setToolTip(QString::fromStdString(m.session));
  return row;
}

void SessionPerformanceTable::refresh() {
  const auto in = readTableInputs(_container);
  std::vector<QWidget*> rows;
  for (const auto& m : _container.read(state::sessionPerformanceProvider))
    rows.push_back(buildDataRow(m, in.money, in.hasResult));
  showRows(rows.empty() ? nullptr : buildHeaderRow(in.money, in.currency), rows);
}

// ---- TradeSequenceTable ----

TradeSequenceTable::TradeSequenceTable(state::ProviderContainer& container, QWidget* parent)
    : TimeAnalysisTable(container, QStringLiteral("repeat"), QStringLiteral("No sequence data"), parent) {
  watch(state::tradeSequenceProvider);
  watch(state::timeAnalysisMetricModeProvider);
  watch(state::activeCurrencySymbolProvider);
  watch(state::timeAnalysisColumnsProvider);
  refresh();
}

QWidget* TradeSequenceTable::buildHeaderRow(bool money, const std::optional<std::string>& currency) {
  return tableRow(kSequenceColumns,
                  {headerCell("Trade\nin Day"), headerCell("Trades"), totalHeader(money, currency),
                   avgHeader(money, currency), headerCell("Win (%)")},
                  true);
}

QWidget* TradeSequenceTable::buildDataRow(const TradeSequenceMetrics& m, bool money, bool hasResult) {
  const double total = money ? m.totalPnl : m.totalR;
  return tableRow(kSequenceColumns,
                  {pillCell(QString::fromStdString(m.label), total), countCell(m.tradeCount), metricCell(money, total),
                   metricCell(money, money ? m.avgPnl : m.avgR),
                   winCell(hasResult, money ? m.winRatePnl : m.winRateR)},
                  false);
}

void TradeSequenceTable::refresh() {
  const auto in = readTableInputs(_container);
  std::vector<QWidget*> rows;
  for (const auto& m : _container.read(state::tradeSequenceProvider)) {
    if (rows.size() == 5) break;  // the fifth place already gathers every later trade
    rows.push_back(buildDataRow(m, in.money, in.hasResult));
  }
  showRows(rows.empty() ? nullptr : buildHeaderRow(in.money, in.currency), rows);
}

// ---- chart ----

QWidget* legendItem(const QColor& color, const QString& label) {
  auto* item = new QWidget;
  auto* line = new QHBoxLayout(item);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(5);
  auto* dot = new QLabel(item);
  dot->setFixedSize(8, 8);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(color.name()));
  auto* text = new QLabel(label, item);
  text->setFont(viewFont(10));
  text->setStyleSheet(QStringLiteral("color: #9E9EA3;"));
  line->addWidget(dot);
  line->addWidget(text);
  return item;
}

DayOfWeekPlot::DayOfWeekPlot(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFixedHeight(static_cast<int>(kChartHeight));
  _animation = new QVariantAnimation(this);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  _animation->setDuration(150);
  _animation->setEasingCurve(QEasingCurve::Linear);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _progress = v.toDouble();
    update();
  });
  connect(_animation, &QVariantAnimation::finished, this, [this] {
    _progress = 1;
    update();
  });
}

double DayOfWeekPlot::_shown(size_t i) const {
  const double target = metricOf(_days[i]);
  const double to = std::isfinite(target) ? target : 0;
  if (_progress >= 1 || i >= _from.size()) return to;
  return _from[i] + (to - _from[i]) * _progress;
}

void DayOfWeekPlot::setDays(std::vector<DayOfWeekMetrics> days, bool money, std::optional<std::string> currency) {
  // The same bars move to their new values; a new set of bars appears at once.
  std::vector<double> from;
  if (days.size() == _days.size() && !_days.empty() && isVisible())
    for (size_t i = 0; i < _days.size(); ++i) from.push_back(_shown(i));
  _animation->stop();
  _from = std::move(from);
  _progress = _from.empty() ? 1 : 0;
  _days = std::move(days);
  _money = money;
  _currency = std::move(currency);
  double maxAbs = 0;
  _lo = 0;
  _hi = 0;
  bool first = true;
  for (const auto& d : _days) {
    const double v = metricOf(d);
    if (!std::isfinite(v)) continue;
    maxAbs = std::max(maxAbs, std::abs(v));
    _lo = first ? v : std::min(_lo, v);
    _hi = first ? v : std::max(_hi, v);
    first = false;
  }
  _y = 1.15 * maxAbs;
  _hover.reset();
  if (!_from.empty()) _animation->start();
  update();
}

charts::PlotFrame DayOfWeekPlot::frame() const {
  const double left = _money ? 56 : 44;
  charts::PlotFrame f;
  f.plot = QRectF(left, 4, std::max(1.0, width() - left - 4), std::max(1.0, height() - kDayOfWeekViewsBottomReserved - 4));
  f.xMin = -0.5;
  f.xMax = std::max<double>(0.5, static_cast<double>(_days.size()) - 0.5);
  // An all-zero week collapses the range; a unit range keeps the bars at the middle line.
  f.yMin = _y > 0 ? -_y : -1;
  f.yMax = _y > 0 ? _y : 1;
  return f;
}

std::vector<charts::AxisLabel> DayOfWeekPlot::leftLabels() const {
  std::vector<charts::AxisLabel> out;
  if (!(_y > 0)) {
    out.push_back({0, QStringLiteral("0")});
    return out;
  }
  const auto f = frame();
  const double interval = charts::niceInterval(2 * _y, f.plot.height());
  for (double tick : charts::ticksInside(-_y, _y, interval)) {
    if (std::abs(tick) < 1e-12) {
      out.push_back({0, QStringLiteral("0")});
      continue;
    }
    const auto value = charts::leftLabelValue(tick, -_y, _y, interval, _lo, _hi, false);
    if (value) out.push_back({tick, dayOfWeekAxisText(*value, _money, _currency)});
  }
  return out;
}

std::vector<charts::AxisLabel> DayOfWeekPlot::bottomLabels() const {
  std::vector<charts::AxisLabel> out;
  for (size_t i = 0; i < _days.size(); ++i) out.push_back({static_cast<double>(i), weekdayShort(_days[i].weekday)});
  return out;
}

QRectF DayOfWeekPlot::barRect(int i) const {
  const auto f = frame();
  const double v = std::isfinite(metricOf(_days[static_cast<size_t>(i)])) ? metricOf(_days[static_cast<size_t>(i)]) : 0;
  const double x = f.px(i);
  const double y0 = f.py(0), y1 = f.py(v);
  return QRectF(x - kBarWidth / 2, std::min(y0, y1), kBarWidth, std::abs(y1 - y0));
}

std::optional<int> DayOfWeekPlot::barAt(QPointF pos) const {
  for (int i = 0; i < static_cast<int>(_days.size()); ++i)
    if (barRect(i).adjusted(-kTouchSlack, -kTouchSlack, kTouchSlack, kTouchSlack).contains(pos)) return i;
  return std::nullopt;
}

QStringList DayOfWeekPlot::tooltip() const {
  if (!_hover) return {};
  const auto& d = _days[static_cast<size_t>(*_hover)];
  return dayOfWeekTooltip(d.label, metricOf(d), _money, _currency);
}

void DayOfWeekPlot::hoverAt(QPointF pos) {
  const auto hit = barAt(pos);
  if (hit == _hover) return;
  _hover = hit;
  update();
}

void DayOfWeekPlot::mouseMoveEvent(QMouseEvent* e) { hoverAt(e->position()); }

void DayOfWeekPlot::leaveEvent(QEvent*) {
  _hover.reset();
  update();
}

void DayOfWeekPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto f = frame();
  // Grid every half of the range; the zero line stronger.
  if (_y > 0) {
    for (int k = -2; k <= 2; ++k) {
      if (k == 0) continue;
      QColor c = charts::palette::grid;
      c.setAlphaF(0.4f);
      p.setPen(QPen(c, 1));
      const double y = f.py(k * _y / 2);
      p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
    }
  }
  p.setPen(QPen(charts::palette::grid, 1.5));
  p.drawLine(QPointF(f.plot.left(), f.py(0)), QPointF(f.plot.right(), f.py(0)));

  std::vector<charts::Bar> bars;
  for (size_t i = 0; i < _days.size(); ++i) {
    const double v = _shown(i);
    QColor c = v >= 0 ? tint::gain : tint::loss;
    c.setAlphaF(0.8f);
    bars.push_back({static_cast<double>(i), v, c});
  }
  charts::paintBars(p, f, bars, kBarWidth, 3);
  charts::paintLeftLabels(p, f, leftLabels(), QRectF(0, 0, f.plot.left(), height()), 6);
  charts::paintBottomLabels(p, f, bottomLabels(), 6);

  if (_hover) {
    std::vector<charts::TooltipLine> lines;
    for (const auto& line : tooltip()) lines.push_back({line});
    const QFont font = charts::tooltipFont();
    const QSizeF size = charts::tooltipSize(lines, font);
    const QRectF bar = barRect(*_hover);
    const bool gain = metricOf(_days[static_cast<size_t>(*_hover)]) >= 0;
    const QPointF anchor(bar.center().x(), gain ? bar.top() : bar.bottom());
    QRectF box = charts::placeTooltip(anchor, size, QRectF(rect()), 16);
    if (!gain && anchor.y() + 16 + size.height() <= height()) {
      // A loss hangs below the axis, so its tooltip goes under the bar when there is room.
      box.moveTop(anchor.y() + 16);
    }
    charts::paintTooltip(p, box, lines, font);
  }
}

DayOfWeekChart::DayOfWeekChart(state::ProviderContainer& container, QWidget* parent)
    : LegendChartFrame(QStringLiteral("bar_chart"), QStringLiteral("No chart data"), new DayOfWeekPlot,
                       {{tint::gain, QStringLiteral("Profitable day")}, {tint::loss, QStringLiteral("Losing day")}},
                       true, parent),
      _container(container),
      _plot(findChild<DayOfWeekPlot*>()) {
  auto refresh = [this](const auto&) { _refresh(); };
  _subscriptions.push_back(_container.listen(state::dayOfWeekProvider, refresh));
  _subscriptions.push_back(_container.listen(state::timeAnalysisMetricModeProvider, refresh));
  _subscriptions.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
  _refresh();
}

void DayOfWeekChart::_refresh() {
  const auto& days = _container.read(state::dayOfWeekProvider);
  if (days.empty()) {
    showPlaceholder();
    return;
  }
  const bool money = _container.read(state::timeAnalysisMetricModeProvider) == MetricMode::pnl;
  const auto currency = _container.read(state::activeCurrencySymbolProvider);
  showCurrency(money, currency);
  _plot->setDays(days, money, currency);
  showChart();
}

}  // namespace vp
