#pragma once
// Draws one frame of annotation content onto any QPainter: the drawings, the item in
// progress, the selection marks, the local and peers' laser trails, the eraser ring and
// the dashed boundary of the drawing area. The interactive canvas, the notes overlay and
// the PNG export share it, so it uses no widget or pixmap and may run off the UI thread.
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "domain/annotation/view_transform.h"
#include "services/annotation/annotation_controller.h"

class QPainter;

namespace vp::annotation {

struct AnnotationPaintInputs {
  DrawingPtr currentDrawing;  // the item in progress, painted last
  DrawingList drawings;
  std::optional<std::string> editingTextId;
  std::optional<std::string> hoveredId;  // drawn the same either way
  Argb laserColor = kDefaultColor;
  std::vector<LaserPoint> laserPoints;
  int64_t laserWidth = 4;
  Offset pointerPosition;
  std::optional<std::string> selectedId;
  DrawTool tool = DrawTool::select;
  ViewTransform view;
  QMarginsF screenshotInsets;
  std::optional<QSizeF> intrinsicSize;
  // Not owned: the controller's maps, read during the paint only.
  const AnnotationController::Trails* remoteLaserTrails = nullptr;
  const AnnotationController::Names* remoteLaserNames = nullptr;
};

class AnnotationPainter {
 public:
  explicit AnnotationPainter(AnnotationPaintInputs inputs) : _in(std::move(inputs)) {}
  // `size` is the painted area in logical pixels.
  void paint(QPainter& canvas, QSizeF size);
  // The view's zoom times the fit of the image, as of the last paint.
  double effectiveScale() const { return _effectiveScale; }

 private:
  struct Extents {
    double height, width, leftMargin, rightMargin;
  };
  bool _insetsZero() const;
  Extents _drawingAreaExtents(QSizeF size) const;
  bool _isInScreenshotY(double y, double height) const;
  void _paintDrawingAreaBoundary(QPainter& c, QSizeF size) const;
  void _paintOne(QPainter& c, const DrawingItem& item, const Extents& extents) const;
  void _paintSelectionBox(QPainter& c, const DrawingItem& item) const;
  void _paintBoxFrameAndHandles(QPainter& c, double cx, double cy, double w, double h, double rotation,
                                bool withHandles) const;

  AnnotationPaintInputs _in;
  double _effectiveScale = 1;
};

// Stroke widths and font sizes are painted at most this large, whatever an item carries.
inline constexpr double kMaxPaintedSize = 1000;

// A text laid out the one way the painter draws it and the text editor measures it: the
// "Geist" family, lines broken only at line breaks, each line 1.2 x the font size high.
struct AnnotationTextMetrics {
  double width = 0;   // the widest line
  double height = 0;  // lines x 1.2 x size
};
AnnotationTextMetrics measureAnnotationText(const QString& text, double fontSize, int weight = 400);
// Draws `text` laid out as above with its top-left corner at `topLeft`.
void drawAnnotationText(QPainter& c, const QString& text, double fontSize, int weight, QPointF topLeft);

// The arrow head's length for a shaft of length `d`.
double arrowHeadLength(double d, double lineWidth);
// "3.00", "0.00" or "∞": the reward over the risk of a risk/reward box.
std::string stretchRatioText(const StretchDrawing& s);
// The label's font size for a box's line width.
double stretchLabelFontSize(int64_t lineWidth);
// Black on light trail colours, white otherwise (also at exactly 0.6).
bool peerLabelUsesBlackText(Argb trailColor);

// One laser trail: each segment one path, thinner with age, gone after 800 ms.
void paintLaserTrail(QPainter& c, const std::vector<LaserPoint>& points, int64_t now, Argb color, double width);
// A peer's name in a pill of the trail colour beside `position`.
void paintLaserNameLabel(QPainter& c, Offset position, const QString& name, Argb color);

}  // namespace vp::annotation
