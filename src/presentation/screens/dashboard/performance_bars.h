#pragma once
// The dashboard's two bar panels: the period's result per weekday and of the eight best
// symbols, net P&L in the money display and R in the R display, a bar and a tooltip each.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/group_metrics.h"
#include "domain/statistics/metric_mode.h"
#include "presentation/widgets/charts/bar_chart.h"
#include "state/container/provider_container.h"

class QLabel;
class QStackedLayout;

namespace vp {

// "-12.5 USD", "3 USD", "-1.25R": the value line of a bar's tooltip.
QString barValueText(double value, MetricMode mode, const std::optional<std::string>& currency);
// Left axis: formatMoneyAxis with the currency, or formatRAxisLabel.
QString barAxisText(double value, MetricMode mode, const std::optional<std::string>& currency);
// The label column: 56 px in the money display, 36 px in R.
double barAxisWidth(MetricMode mode);

// Seven bars, "Mon" … "Sun"; a weekday without a group shows an empty one.
std::vector<charts::BarItem> dayOfWeekBars(const GroupedMetrics& byDay, MetricMode mode,
                                           const std::optional<std::string>& currency);
// The eight largest values, largest first, each labelled with its symbol.
std::vector<charts::BarItem> symbolBars(const GroupedMetrics& bySymbol, MetricMode mode,
                                        const std::optional<std::string>& currency);

// A titled panel holding a bar chart or a centred empty text in a 200 px box.
class PerformanceBarsPanel : public QWidget {
  Q_OBJECT
 public:
  PerformanceBarsPanel(const QString& title, QWidget* parent = nullptr);
  charts::BarChart* chart() const { return _chart; }
  QLabel* emptyLabel() const { return _empty; }
  bool showsChart() const;

 protected:
  void showBars(std::vector<charts::BarItem> bars, MetricMode mode, const std::optional<std::string>& currency);
  void showEmpty(const QString& text);

 private:
  QStackedLayout* _stack;
  charts::BarChart* _chart;
  QLabel* _empty;
};

class PerformanceByDayOfWeek : public PerformanceBarsPanel {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the panel.
  explicit PerformanceByDayOfWeek(state::ProviderContainer& container, QWidget* parent = nullptr);

 private:
  void _refresh();
  state::ProviderContainer& _container;
};

class PerformanceBySymbol : public PerformanceBarsPanel {
  Q_OBJECT
 public:
  explicit PerformanceBySymbol(state::ProviderContainer& container, QWidget* parent = nullptr);

 private:
  void _refresh();
  state::ProviderContainer& _container;
};

}  // namespace vp
