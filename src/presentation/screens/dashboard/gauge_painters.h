#pragma once
// The drawings of the dashboard's metric cards: the win-rate semicircle, the profit-factor
// ring and the average win / loss bar. Angles run clockwise on screen from the positive x
// axis (radians); only buildChamferedArcSegment turns them into QPainterPath's degrees.
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <vector>

namespace vp {

namespace gauge_colors {
inline const QColor win{0x4D, 0x9C, 0x76};
inline const QColor loss{0xF0, 0x66, 0x66};
inline const QColor breakEven{0xF5, 0xB9, 0x45};
inline const QColor noData{0x9E, 0x9E, 0xA3};
inline const QColor track{0x26, 0x2A, 0x32};
}  // namespace gauge_colors

inline constexpr double kSemiGaugeGap = 0.08726646259971647;  // 5°
inline constexpr double kRingGap = 0.13962634015954636;       // 8°
inline constexpr double kGaugeHalfThickness = 4;

// The band between radius - halfThickness and radius + halfThickness from startAngle to
// endAngle (endAngle > startAngle), its four corners rounded by
// min(halfThickness, sweep × inner radius / 4) kept within 0 … 2.
QPainterPath buildChamferedArcSegment(QPointF center, double radius, double endAngle, double halfThickness,
                                      double startAngle);
// The corner radius that path uses.
double chamferCornerRadius(double radius, double endAngle, double halfThickness, double startAngle);

struct ArcSegment {
  double start = 0;
  double end = 0;
  QColor color;
  bool operator==(const ArcSegment&) const = default;
};

// Wins, break-evens and losses over the upper half from π to 2π, 5° apart; empty when the
// fractions sum to 0 or less (the painter then draws the track).
std::vector<ArcSegment> semiGaugeSegments(double wins, double breakEvens, double losses);
// The win part from the top clockwise, then the loss part, 8° apart when both are there;
// empty without data (the painter then strokes the track circle).
std::vector<ArcSegment> ringSegments(double winFraction, bool hasData);

struct BarPiece {
  QRectF rect;
  QColor color;
  bool operator==(const BarPiece&) const = default;
};
// The average win / loss bar in a box of `width` × `height`: one track piece when both are 0
// (negative or NaN inputs count as 0), else a green and a red piece sharing the width by
// round(value × 1000), each weight within 1 … 1,000,000, 4 px apart.
std::vector<BarPiece> avgWinLossPieces(double avgWin, double avgLoss, double width, double height);

// Wins, break-evens, losses as fractions of their sum (all 0 for a sum of 0).
struct GaugeFractions {
  double wins = 0, breakEvens = 0, losses = 0;
  bool operator==(const GaugeFractions&) const = default;
};
GaugeFractions gaugeFractions(long long wins, long long breakEvens, long long losses);

// The semicircle, centred on the middle of its bottom edge.
class SemiGaugePainter : public QWidget {
  Q_OBJECT
 public:
  explicit SemiGaugePainter(QWidget* parent = nullptr);
  // Asks for a repaint only when a fraction differs from the last ones.
  void setFractions(GaugeFractions fractions);
  GaugeFractions fractions() const { return _fractions; }
  int repaintRequests() const { return _repaintRequests; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  GaugeFractions _fractions;
  int _repaintRequests = 0;
};

class RingPainter : public QWidget {
  Q_OBJECT
 public:
  explicit RingPainter(QWidget* parent = nullptr);
  // Asks for a repaint only when the win fraction or the has-data flag changes.
  void setRing(double winFraction, bool hasData);
  double winFraction() const { return _winFraction; }
  bool hasData() const { return _hasData; }
  int repaintRequests() const { return _repaintRequests; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double _winFraction = 0;
  bool _hasData = false;
  int _repaintRequests = 0;
};

class AvgWinLossBar : public QWidget {
  Q_OBJECT
 public:
  explicit AvgWinLossBar(QWidget* parent = nullptr);
  void setAverages(double avgWin, double avgLoss);
  double avgWin() const { return _avgWin; }
  double avgLoss() const { return _avgLoss; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double _avgWin = 0, _avgLoss = 0;
};

}  // namespace vp
