#pragma once
// The stats share card: the dashboard's headline statistics, its equity curve and the date
// range on a painted tile of one of the share formats.
#include <QWidget>

#include <optional>
#include <vector>

#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/summary_metrics.h"

namespace vp {

class RithmicAttributionStrip;

struct StatsCardInputs {
  SummaryMetrics summary;
  std::vector<EquityCurvePoint> equity;
  QString dateRange;
  QString format = QStringLiteral("1:1");
  bool showRisk = true;
  bool showPnl = false;
  QString username;
  std::optional<std::string> currency;
  bool rithmic = false;
};

// The curve of the card: the line, then the fading area over it.
void paintStatsEquityCurve(QPainter& p, const QRectF& area, const std::vector<EquityCurvePoint>& points,
                           const QColor& accent, bool moneyCurve);
// The points' y positions on an area of `height` (8 kept free at the top and bottom).
std::vector<double> statsCurveYs(const std::vector<EquityCurvePoint>& points, double height, bool moneyCurve);

class StatsCardContent : public QWidget {
  Q_OBJECT
 public:
  explicit StatsCardContent(QWidget* parent = nullptr);
  void setInputs(const StatsCardInputs& inputs);
  const StatsCardInputs& inputs() const { return _in; }
  QColor accent() const;
  bool moneyAlone() const { return _in.showPnl && !_in.showRisk; }
  // The footer's name text ("@name"; empty without a username).
  QString footerName() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  StatsCardInputs _in;
  RithmicAttributionStrip* _strip = nullptr;
};

}  // namespace vp
