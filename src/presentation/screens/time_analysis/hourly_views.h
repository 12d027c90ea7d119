#pragma once
// The Hourly Performance section: a table with one row per time-of-day bucket and a column
// of horizontal bars of the buckets' totals, side by side from 700 px of width.
#include <QTimer>
#include <QWidget>

#include "presentation/screens/time_analysis/time_analysis_table.h"
#include "domain/statistics/time_analysis.h"

class QVBoxLayout;

namespace vp {

class HourlyTable : public TimeAnalysisTable {
  Q_OBJECT
 public:
  explicit HourlyTable(state::ProviderContainer& container, QWidget* parent = nullptr);
  static QWidget* buildHeaderRow(bool money, const std::optional<std::string>& currency);
  static QWidget* buildDataRow(const HourMetrics& m, bool money, bool hasResult, bool twelveHour);

 protected:
  void refresh() override;
};

// One bar: the label in a 52 px column, then the bar from the left, as wide as
// |value| / scale of the area, green for 0 or more and red below.
class BarRow : public QWidget {
  Q_OBJECT
 public:
  BarRow(QString label, double value, double scale, bool money, QWidget* parent = nullptr);
  QString label() const { return _label; }
  // The bar's share of the area, 0..1.
  double fraction() const;
  QString tooltipText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QTimer _hoverDelay;  // the tooltip shows after the pointer rests 200 ms
  QString _label;
  double _value;
  double _scale;
  bool _money;
};

class HourlyBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit HourlyBarChart(state::ProviderContainer& container, QWidget* parent = nullptr);
  std::vector<BarRow*> rows() const;

 private:
  void _refresh();
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  QVBoxLayout* _column;
};

// The table alone below 700 px, else table (7 shares), 16 px, bars (3 shares).
class HourlyPerformanceView : public QWidget {
  Q_OBJECT
 public:
  explicit HourlyPerformanceView(state::ProviderContainer& container, QWidget* parent = nullptr);
  HourlyTable* table() const { return _table; }
  HourlyBarChart* bars() const { return _bars; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  HourlyTable* _table;
  HourlyBarChart* _bars;
};

}  // namespace vp
