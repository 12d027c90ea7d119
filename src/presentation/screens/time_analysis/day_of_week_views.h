#pragma once
// Results grouped by weekday, trading session and place of the trade within its day:
// three tables of one look, and the weekday bar chart with its legend.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/time_analysis.h"
#include "presentation/screens/time_analysis/legend_chart_frame.h"
#include "presentation/screens/time_analysis/time_analysis_table.h"
#include "presentation/widgets/charts/chart_painters.h"

class QLabel;
class QStackedLayout;

namespace vp {

class DayOfWeekTable : public TimeAnalysisTable {
  Q_OBJECT
 public:
  explicit DayOfWeekTable(state::ProviderContainer& container, QWidget* parent = nullptr);
  static QWidget* buildHeaderRow(bool money, const std::optional<std::string>& currency);
  static QWidget* buildDataRow(const DayOfWeekMetrics& m, bool money, bool hasResult);

 protected:
  void refresh() override;
};

class SessionPerformanceTable : public TimeAnalysisTable {
  Q_OBJECT
 public:
  explicit SessionPerformanceTable(state::ProviderContainer& container, QWidget* parent = nullptr);
  static QWidget* buildHeaderRow(bool money, const std::optional<std::string>& currency);
  static QWidget* buildDataRow(const SessionMetrics& m, bool money, bool hasResult);

 protected:
  void refresh() override;
};

class TradeSequenceTable : public TimeAnalysisTable {
  Q_OBJECT
 public:
  explicit TradeSequenceTable(state::ProviderContainer& container, QWidget* parent = nullptr);
  static QWidget* buildHeaderRow(bool money, const std::optional<std::string>& currency);
  static QWidget* buildDataRow(const TradeSequenceMetrics& m, bool money, bool hasResult);

 protected:
  void refresh() override;
};

// One legend entry: an 8 px dot and a 10 px label.
QWidget* legendItem(const QColor& color, const QString& label);

// The painted chart of the weekday totals: bars at consecutive places, a symmetric axis
// of ±1.15 × the largest magnitude, grid lines every half of it, hover tooltips.
class DayOfWeekPlot : public QWidget {
  Q_OBJECT
 public:
  explicit DayOfWeekPlot(QWidget* parent = nullptr);
  void setDays(std::vector<DayOfWeekMetrics> days, bool money, std::optional<std::string> currency);
  double metricOf(const DayOfWeekMetrics& m) const { return _money ? m.totalPnl : m.totalR; }
  charts::PlotFrame frame() const;
  // The left labels for the current days and height.
  std::vector<charts::AxisLabel> leftLabels() const;
  std::vector<charts::AxisLabel> bottomLabels() const;
  std::optional<int> barAt(QPointF pos) const;
  QRectF barRect(int i) const;
  void hoverAt(QPointF pos);
  QStringList tooltip() const;
  bool animating() const { return _progress < 1; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  std::vector<DayOfWeekMetrics> _days;
  bool _money = false;
  std::optional<std::string> _currency;
  double _y = 0, _lo = 0, _hi = 0;
  std::optional<int> _hover;
  std::vector<double> _from;  // values shown when the animation started
  double _progress = 1;
  class QVariantAnimation* _animation = nullptr;
  double _shown(size_t i) const;
};

class DayOfWeekChart : public LegendChartFrame {
  Q_OBJECT
 public:
  explicit DayOfWeekChart(state::ProviderContainer& container, QWidget* parent = nullptr);
  DayOfWeekPlot* plot() const { return _plot; }

 private:
  void _refresh();
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  DayOfWeekPlot* _plot;
};

}  // namespace vp
