#pragma once
// The psyche screens' painters: the five-spoke radar, the profile's edge dial ring and
// the compare screen's block ring, with their geometry as pure functions.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPainter;

namespace vp {

// ---- radar geometry ----

// R = min(w, h) / 2 - 34.
double radarRadius(QSizeF size);
// Spoke i of n at level f: spoke 0 straight up, the others clockwise.
QPointF radarSpokePoint(QPointF centre, double radius, int i, int n, double level);
// The data point of each spoke: an absent value sits at the centre, the rest clamped 0..100.
std::vector<QPointF> radarDataPoints(QPointF centre, double radius, const std::vector<std::optional<double>>& values);
// The spoke with the highest present value (the first of equals); none when all are absent.
std::optional<int> radarHighlightIndex(const std::vector<std::optional<double>>& values);
// Where a label of `textSize` goes for spoke i: anchored R + 16 out along the spoke,
// starting at the anchor on the right side, ending at it on the left, else centred on it;
// always centred vertically.
QRectF radarLabelRect(QPointF centre, double radius, int i, int n, QSizeF textSize);

// ---- ring geometry ----

// The arc's square: centred, side = canvas width - stroke width.
QRectF ringArcRect(QSizeF size, double strokeWidth);
// Clockwise sweep from 12 o'clock in degrees for a fraction clamped to 0..1.
double ringSweepDegrees(double fraction);

// ---- painters ----

class RadarPainter {
 public:
  static const QStringList& spokeLabels();  // "Discipline" ... "Fear ↔ Greed"
  explicit RadarPainter(std::vector<std::optional<double>> values) : _values(std::move(values)) {}
  const std::vector<std::optional<double>>& values() const { return _values; }
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const RadarPainter& old) const { return old._values != _values; }

 private:
  std::vector<std::optional<double>> _values;
};

// The edge dial of the profile screen: 11 wide, a diagonal gradient.
class ProfileRingPainter {
 public:
  explicit ProfileRingPainter(double fraction) : _fraction(fraction) {}
  static constexpr double strokeWidth = 11;
  static const QColor& gradientStart();  // #14533B
  static const QColor& gradientEnd();    // #5DAB85
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const ProfileRingPainter& old) const { return old._fraction != _fraction; }

 private:
  double _fraction;
};

// A block's ring on the compare screen: 9 wide, the gradient only for the latest block.
class CompareRingPainter {
 public:
  CompareRingPainter(double fraction, bool highlighted) : _fraction(fraction), _highlighted(highlighted) {}
  static constexpr double strokeWidth = 9;
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const CompareRingPainter& old) const {
    return old._fraction != _fraction || old._highlighted != _highlighted;
  }

 private:
  double _fraction;
  bool _highlighted;
};

}  // namespace vp
