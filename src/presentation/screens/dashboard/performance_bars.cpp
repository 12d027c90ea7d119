#include "presentation/screens/dashboard/performance_bars.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "domain/utils/number_formatters.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/listen_while_shown.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_currency.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

double valueOf(const GroupMetrics& g, MetricMode mode) { return mode == MetricMode::pnl ? g.totalPnlNet : g.totalR; }

QLabel* label(const QString& text, int px, QFont::Weight weight, const QColor& color) {
  auto* l = new QLabel(text);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(weight);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

}  // namespace

QString barValueText(double value, MetricMode mode, const std::optional<std::string>& currency) {
  if (mode == MetricMode::r) return qs(formatNumber(value) + "R");
  std::string text = formatNumber(value);
  if (currency && !currency->empty()) text += " " + *currency;
  return qs(text);
}

QString barAxisText(double value, MetricMode mode, const std::optional<std::string>& currency) {
  if (mode == MetricMode::r) return qs(formatRAxisLabel(value));
  return qs(formatMoneyAxis(value, currency ? std::string_view(*currency) : std::string_view()));
}

double barAxisWidth(MetricMode mode) { return mode == MetricMode::pnl ? 56 : 36; }

std::vector<charts::BarItem> dayOfWeekBars(const GroupedMetrics& byDay, MetricMode mode,
                                           const std::optional<std::string>& currency) {
  static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  std::vector<charts::BarItem> out;
  for (const char* day : kDays) {
    GroupMetrics g;
    g.key = day;
    for (const auto& group : byDay.groups)
      if (group.key == day) g = group;
    charts::BarItem bar;
    bar.value = valueOf(g, mode);
    bar.label = QString::fromLatin1(day);
    bar.tooltip = {bar.label, barValueText(bar.value, mode, currency),
                   qs(std::to_string(g.tradesCount) + " trades \u00b7 WR " + stripTrailingZeros(1, g.winRate) + "%")};
    out.push_back(std::move(bar));
  }
  return out;
}

std::vector<charts::BarItem> symbolBars(const GroupedMetrics& bySymbol, MetricMode mode,
                                        const std::optional<std::string>& currency) {
  std::vector<const GroupMetrics*> groups;
  for (const auto& g : bySymbol.groups) groups.push_back(&g);
  // A value that is not a number goes last rather than breaking the order.
  auto key = [mode](const GroupMetrics* g) {
    const double v = valueOf(*g, mode);
    return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v;
  };
  std::stable_sort(groups.begin(), groups.end(), [&](auto* a, auto* b) { return key(a) > key(b); });
  if (groups.size() > 8) groups.resize(8);
  std::vector<charts::BarItem> out;
  for (const auto* g : groups) {
    charts::BarItem bar;
    bar.value = valueOf(*g, mode);
    const QString symbol = qs(g->key);
    // Every bar is named: a long symbol is cut to its slot by the chart, whole in the tooltip.
    bar.label = symbol;
    bar.tooltip = {symbol, barValueText(bar.value, mode, currency), qs(std::to_string(g->tradesCount) + " trades")};
    out.push_back(std::move(bar));
  }
  return out;
}

PerformanceBarsPanel::PerformanceBarsPanel(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(12);
  auto* heading = label(title, 14, QFont::Medium, colors::text);
  heading->setObjectName(QStringLiteral("performanceTitle"));
  col->addWidget(heading);
  auto* box = new QWidget;
  box->setFixedHeight(200);
  _stack = new QStackedLayout(box);
  _chart = new charts::BarChart;
  _stack->addWidget(_chart);
  _empty = label({}, 12, QFont::Normal, colors::secondaryText);
  _empty->setAlignment(Qt::AlignCenter);
  _stack->addWidget(_empty);
  col->addWidget(box);
  col->addStretch(1);
}

bool PerformanceBarsPanel::showsChart() const { return _stack->currentIndex() == 0; }

void PerformanceBarsPanel::showBars(std::vector<charts::BarItem> bars, MetricMode mode,
                                const std::optional<std::string>& currency) {
  charts::BarChartOptions options;
  options.leftReserved = barAxisWidth(mode);
  options.leftText = [mode, currency](double v) { return barAxisText(v, mode, currency); };
  _chart->setOptions(std::move(options));
  _chart->setBars(std::move(bars));
  _stack->setCurrentIndex(0);
}

void PerformanceBarsPanel::showEmpty(const QString& text) {
  _empty->setText(text);
  _stack->setCurrentIndex(1);
}

PerformanceByDayOfWeek::PerformanceByDayOfWeek(state::ProviderContainer& container, QWidget* parent)
    : PerformanceBarsPanel(QStringLiteral("Performance by Day"), parent), _container(container) {
  setObjectName(QStringLiteral("performanceByDayOfWeek"));
  auto refresh = [this](const auto&) { _refresh(); };
  new ListenWhileShown(
      this,
      [this, refresh](std::vector<state::Subscription>& subs) {
        subs.push_back(_container.listen(state::dashboardByDayOfWeekProvider, refresh));
        subs.push_back(_container.listen(state::dashboardMetricModeProvider, refresh));
        subs.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
      },
      [this] { _refresh(); });
  _refresh();
}

void PerformanceByDayOfWeek::_refresh() {
  const MetricMode mode = _container.read(state::dashboardMetricModeProvider);
  const auto currency = _container.read(state::activeCurrencySymbolProvider);
  auto bars = dayOfWeekBars(_container.read(state::dashboardByDayOfWeekProvider), mode, currency);
  if (std::all_of(bars.begin(), bars.end(), [](const auto& b) { return b.value == 0 || std::isnan(b.value); }))
    return showEmpty(QStringLiteral("No data for day breakdown"));
  showBars(std::move(bars), mode, currency);
}

PerformanceBySymbol::PerformanceBySymbol(state::ProviderContainer& container, QWidget* parent)
    : PerformanceBarsPanel(QStringLiteral("Performance by Symbol"), parent), _container(container) {
  setObjectName(QStringLiteral("performanceBySymbol"));
  auto refresh = [this](const auto&) { _refresh(); };
  new ListenWhileShown(
      this,
      [this, refresh](std::vector<state::Subscription>& subs) {
        subs.push_back(_container.listen(state::dashboardBySymbolProvider, refresh));
        subs.push_back(_container.listen(state::dashboardMetricModeProvider, refresh));
        subs.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
      },
      [this] { _refresh(); });
  _refresh();
}

void PerformanceBySymbol::_refresh() {
  const MetricMode mode = _container.read(state::dashboardMetricModeProvider);
  const auto currency = _container.read(state::activeCurrencySymbolProvider);
  auto bars = symbolBars(_container.read(state::dashboardBySymbolProvider), mode, currency);
  if (bars.empty()) return showEmpty(QStringLiteral("No symbol data"));
  showBars(std::move(bars), mode, currency);
}

}  // namespace vp
