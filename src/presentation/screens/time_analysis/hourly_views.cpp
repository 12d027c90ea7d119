/*
 * Shows the hourly buckets as a table and as a column of bars. Both read the same bucket list from
 * the provider and rebuild all their rows when something they listen to changes, so no row is ever
 * updated in place. The table hands its rows to its base class; the chart first finds one scale
 * for all buckets, so that bar lengths can be compared. The view around them sets the two side by
 * side and hides the bars when narrow, though hidden bars go on refreshing.
 */
#include "presentation/screens/time_analysis/hourly_views.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/screens/time_analysis/time_analysis_texts.h"
#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/theme/app_colors.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

using namespace time_analysis;

namespace {

// Header and data rows share this list, which keeps their columns in line. It has eight entries
// for eight cells, in the same order; a new column has to be added here and in both row builders.
const std::vector<TableColumn>& hourlyColumns() {
  static const std::vector<TableColumn> columns = {{145, 0}, {40, 0}, {72, 0}, {72, 8},
                                                   {62, 8},  {48, 8}, {44, 8}, {60, 8}};
  return columns;
}

bool twelveHourClock(state::ProviderContainer& container) {
  return container.read(state::dateTimeFormatterProvider).timeFormat() == ResolvedTimeFormat::twelveHour;
}

}  // namespace

HourlyTable::HourlyTable(state::ProviderContainer& container, QWidget* parent)
    : TimeAnalysisTable(container, QStringLiteral("schedule"), QStringLiteral("No time data"), parent) {
  watch(state::timeAnalysisProvider);
  watch(state::timeAnalysisMetricModeProvider);
  watch(state::activeCurrencySymbolProvider);
  watch(state::timeAnalysisColumnsProvider);
  watch(state::dateTimeFormatterProvider);
  // The first fill. Called from a constructor, it runs this class's refresh even if the object is
  // of a derived class.
  refresh();
}

QWidget* HourlyTable::buildHeaderRow(bool money, const std::optional<std::string>& currency) {
  return tableRow(hourlyColumns(),
                  {headerCell(QStringLiteral("Time")), headerCell(QStringLiteral("Trades")),
                   headerCell(metricHeader(QStringLiteral("Total"), money, currency)),
                   headerCell(metricHeader(QStringLiteral("Avg"), money, currency)),
                   headerCell(medianHeader(money, currency)), headerCell(QStringLiteral("Win (%)")),
                   headerCell(QStringLiteral("PF")), headerCell(QStringLiteral("Top Win %"))},
                  true);
}

QWidget* HourlyTable::buildDataRow(const HourMetrics& m, bool money, bool hasResult, bool twelveHour) {
  // The same total feeds the pill, the total cell and the profit-factor text. Every figure of the
  // row has to follow `money`, or amounts and R multiples would mix.
  const double total = money ? m.totalPnl : m.totalR;
  const QColor plain = tint::neutral;
  return tableRow(
      hourlyColumns(),
      {pillCell(hourlyRangeText(m.bucketStartMinute, m.bucketMinutes, twelveHour), total),
       textCell(QString::number(m.tradeCount), plain, true), metricCell(money, total),
       metricCell(money, money ? m.avgPnl : m.avgR), metricCell(money, money ? m.medianPnl : m.medianR),
       textCell(winCellText(hasResult, money ? m.winRatePnl : m.winRateR), plain, true),
       textCell(pfBadgeText(hasResult, money ? m.profitFactorPnl : m.profitFactorR, total), plain, true, 10,
                QFont::Medium),
       textCell(topWinText(hasResult, money ? m.topWinnerPctPnl : m.topWinnerPctR), plain, true)},
      false);
}

void HourlyTable::refresh() {
  const auto in = readTableInputs(_container);
  const bool twelve = twelveHourClock(_container);
  std::vector<QWidget*> rows;
  for (const auto& m : _container.read(state::timeAnalysisProvider))
    rows.push_back(buildDataRow(m, in.money, in.hasResult, twelve));
  // With no buckets the base class gets a null header and no rows.
  showRows(rows.empty() ? nullptr : buildHeaderRow(in.money, in.currency), rows);
}

BarRow::BarRow(QString label, double value, double scale, bool money, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _value(value), _scale(scale), _money(money) {
  setFixedHeight(20);
  // Single shot, so one rest of the pointer brings up one tooltip.
  _hoverDelay.setSingleShot(true);
  _hoverDelay.setInterval(200);
  connect(&_hoverDelay, &QTimer::timeout, this, [this] {
    // Opens at the row's lower edge, 52 px in, where the bar starts.
    QToolTip::showText(mapToGlobal(QPoint(52, height())), tooltipText(), this);
  });
}

void BarRow::enterEvent(QEnterEvent*) { _hoverDelay.start(); }

// Handles both cases: a tooltip still waiting is cancelled, one already up is hidden.
void BarRow::leaveEvent(QEvent*) {
  _hoverDelay.stop();
  QToolTip::hideText();
}

double BarRow::fraction() const {
  // Written as !(scale > 0) so that a NaN scale is caught too. A value of -50 on a scale of 200
  // gives 0.25; a NaN or infinite value gives no bar.
  if (!(_scale > 0) || !std::isfinite(_value)) return 0;
  return std::clamp(std::abs(_value) / _scale, 0.0, 1.0);
}

QString BarRow::tooltipText() const { return hourlyBarTooltip(_label, _value, _money); }

void BarRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(viewFont(10, QFont::Normal, true));
  p.setPen(tint::grey);
  p.drawText(QRectF(0, 0, 52, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
  // A row narrower than the label column has no bar area rather than a negative one.
  const double area = std::max(0, width() - 52);
  const double w = area * fraction();
  if (w <= 0) return;
  QColor c = _value >= 0 ? tint::gain : tint::loss;
  c.setAlphaF(0.85f);
  const QRectF bar(52, 4, w, height() - 8);
  QPainterPath path;
  // Capped at half the bar's width, so a 2 px bar gets 1 px corners and the curve never starts
  // left of the bar. The left corners stay square.
  const double r = std::min(3.0, w / 2);
  path.moveTo(bar.topLeft());
  path.lineTo(bar.right() - r, bar.top());
  path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
  path.lineTo(bar.right(), bar.bottom() - r);
  path.quadTo(bar.bottomRight(), QPointF(bar.right() - r, bar.bottom()));
  path.lineTo(bar.bottomLeft());
  path.closeSubpath();
  p.fillPath(path, c);
}

HourlyBarChart::HourlyBarChart(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(2);
  // Takes any value type and ignores it, so one lambda serves three providers; _refresh reads
  // everything anew.
  auto refresh = [this](const auto&) { _refresh(); };
  _subscriptions.push_back(_container.listen(state::timeAnalysisProvider, refresh));
  _subscriptions.push_back(_container.listen(state::timeAnalysisMetricModeProvider, refresh));
  _subscriptions.push_back(_container.listen(state::dateTimeFormatterProvider, refresh));
  _refresh();
}

std::vector<BarRow*> HourlyBarChart::rows() const {
  const auto found = findChildren<BarRow*>(Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

void HourlyBarChart::_refresh() {
  // Deleting a row also takes it out of the layout. What the loop below then finds is the old
  // trailing stretch, which would otherwise pile up with each refresh.
  for (auto* row : rows()) delete row;
  while (_column->count() > 0) delete _column->takeAt(0);
  const bool money = _container.read(state::timeAnalysisMetricModeProvider) == MetricMode::pnl;
  const bool twelve = twelveHourClock(_container);
  const auto& buckets = _container.read(state::timeAnalysisProvider);
  double scale = 0;
  for (const auto& m : buckets) {
    const double v = std::abs(money ? m.totalPnl : m.totalR);
    // Totals that are not finite are left out, since an infinite scale would shrink the other bars
    // to nothing. Totals of 200 and -50 give a scale of 200 and bars of 1 and 0.25.
    if (std::isfinite(v)) scale = std::max(scale, v);
  }
  // An empty list or totals of zero would leave no scale to divide by; with 1 the bars still have
  // no length.
  if (scale == 0) scale = 1;
  for (const auto& m : buckets)
    _column->addWidget(new BarRow(barTimeText(m.bucketStartMinute, twelve), money ? m.totalPnl : m.totalR, scale,
                                  money, this));
  // Takes up the spare height, so the rows stay together at the top.
  _column->addStretch();
}

HourlyPerformanceView::HourlyPerformanceView(state::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(16);
  _table = new HourlyTable(container, this);
  _bars = new HourlyBarChart(container, this);
  line->addWidget(_table, 7, Qt::AlignTop);
  line->addWidget(_bars, 3, Qt::AlignTop);
}

void HourlyPerformanceView::resizeEvent(QResizeEvent* e) {
  // Measured on the new size: 700 shows the bars, 699 hides them. The layout skips a hidden
  // widget, so the table then gets the whole line.
  _bars->setVisible(e->size().width() >= 700);
  QWidget::resizeEvent(e);
}

}  // namespace vp
