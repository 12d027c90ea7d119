#pragma once
// The fixed content of the Time Analysis guide: its example figures, demo rows, mini bar
// charts, scatter examples and the colour and text rules of its example heatmap. Nothing
// here reads the user's data; the guide's pictures are drawn from these tables alone.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vp::guide {

// The tone of an annotation or a row label.
enum class _AnnType { good, bad, warn };
QColor annColor(_AnnType type);

// The metric of an example heatmap grid.
enum class _HmMetric { totalR, winPct, volume };
inline constexpr std::array<_HmMetric, 3> kHmMetrics{_HmMetric::totalR, _HmMetric::winPct, _HmMetric::volume};
// "Total R", "Win %", "Volume".
QString hmMetricLabel(_HmMetric metric);

// One cell of the example heatmap.
struct HmCell {
  double totalR = 0;
  int winPct = 0;
  int trades = 0;
  bool operator==(const HmCell&) const = default;
};
inline constexpr std::array<int, 3> kHmHours{10, 11, 12};
inline constexpr int kHmDayCount = 5;
// "Mon" … "Fri" for 0 … 4.
QString hmDayLabel(int day);
// The cell of hour row `row` (0 for 10:00) and weekday `day` (0 for Monday).
const HmCell& hmCell(int row, int day);

struct HmRowLabel {
  QString text;
  _AnnType tone;
};
// The labels beside the three hour rows, top to bottom.
const std::array<HmRowLabel, 3>& hmRowLabels();

// The fill of a cell in `metric`, its opacity in the alpha.
QColor _hmCellColor(const HmCell& cell, _HmMetric metric);
// "+6.2R" / "-1.5R", "55%", "3".
QString _hmCellText(const HmCell& cell, _HmMetric metric);

enum class DemoTone { positive, negative, neutral };

struct DemoRow {
  QString label;
  QString value;
  DemoTone tone;
};

struct Annotation {
  QString text;
  _AnnType type;
};

// A card of demo rows: ideal against warning, with the annotations under each and a rule.
struct DemoCard {
  QString title;
  std::vector<DemoRow> idealRows;
  std::vector<Annotation> idealAnnotations;
  std::vector<DemoRow> warningRows;
  std::vector<Annotation> warningAnnotations;
  QString rule;
};
const DemoCard& hourlyPerformanceCard();
const DemoCard& dayOfWeekCard();
const DemoCard& sessionPerformanceCard();
const DemoCard& tradeSequenceCard();

// A pair of wins and losses bars, heights in pixels of the 96 px chart.
struct MiniBars {
  QString lossesLabel;
  QString winsLabel;
  double lossesHeight = 0;
  double winsHeight = 0;
};

struct HoldTimeCard {
  QString title;
  MiniBars ideal;
  Annotation idealAnnotation;
  MiniBars warning;
  Annotation warningAnnotation;
  QString rule;
};
const HoldTimeCard& avgHoldTimeCard();

// A scatter example; dot coordinates and the zone are fractions of the box (x of the
// width, y of the height, downwards).
struct ScatterExample {
  QString caption;
  QColor captionColor;
  std::vector<QPointF> greenDots;
  std::vector<QPointF> redDots;
  std::optional<QRectF> zoneRect;
  std::optional<QString> zoneLabel;
  std::optional<QColor> zoneLabelColor;
  std::optional<QColor> zoneBorder;
  Annotation annotation;
};

struct ScatterCard {
  QString title;
  std::vector<ScatterExample> examples;
  QString note;
  QString rule;
};
const ScatterCard& holdTimeVsRCard();

struct HourDayTexts {
  QString title;
  QString lead;
  std::vector<Annotation> annotations;
};
const HourDayTexts& hourDayTexts();

// Side by side only when wider than 900 px; a lone card then keeps the left half.
bool rowSideBySide(double width);
// The Hour × Day card keeps its row labels and three grids abreast from 400 px of card width.
bool hourDayGridsStacked(double cardWidth);

}  // namespace vp::guide
