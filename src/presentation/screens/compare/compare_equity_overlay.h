#pragma once
// The compare tab's "Equity Curves": the cumulative result of slice 1 (green) and slice 2
// (blue) on one chart, both from trade 0, with one tooltip naming "P1" and "P2".
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/statistics_engine.h"
#include "presentation/widgets/charts/line_chart.h"
#include "state/container/provider_container.h"

class QLabel;

namespace vp {

class DataPlaceholder;

struct CompareOverlayChart {
  // One per curve with points, slice 1 first; before them an unpainted series that
  // carries the hover when slice 2 is the longer one.
  std::vector<charts::LineSeries> series;
  charts::LineChartOptions options;
};
CompareOverlayChart compareOverlayChart(const std::vector<EquityCurvePoint>& curve1,
                                        const std::vector<EquityCurvePoint>& curve2, bool money,
                                        const std::optional<std::string>& currency);

class CompareLegendDot : public QWidget {
  Q_OBJECT
 public:
  CompareLegendDot(QColor color, QString label, QWidget* parent = nullptr);
  void setLabel(QString label);
  QString label() const { return _label; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor _color;
  QString _label;
};

class CompareEquityOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit CompareEquityOverlay(state::ProviderContainer& container, QWidget* parent = nullptr);
  DataPlaceholder* placeholder() const { return _placeholder; }
  charts::LineChart* chart() const { return _chart; }
  CompareLegendDot* legend(int slice) const { return slice == 1 ? _legend1 : _legend2; }
  QLabel* unitLabel() const { return _unit; }
  void refresh();

 private:
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  DataPlaceholder* _placeholder;
  charts::LineChart* _chart;
  CompareLegendDot* _legend1;
  CompareLegendDot* _legend2;
  QLabel* _unit;
};

}  // namespace vp
