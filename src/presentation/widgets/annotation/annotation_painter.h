#pragma once
// Draws one frame of annotation content onto any QPainter: the drawings, the item in
// progress, the selection marks, the local and peers' laser trails, the eraser ring and
// the dashed boundary of the drawing area. The interactive canvas, the notes overlay and
// the PNG export share it, so it uses no widget or pixmap and may run off the UI thread.
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "domain/annotation/view_transform.h"
#include "presentation/widgets/annotation/line_cover_raster.h"
#include "services/annotation/annotation_controller.h"

class QPainter;
class QPen;
class QPolygonF;

namespace vp::annotation {

// What one canvas (or export) keeps from frame to frame. Items never change once made, so
// the committed drawings of a frame are kept as one layer, reused while the items, the
// selection, the view and the size stay the same; and each freehand line is kept as its
// own layer per zoom, reused when the view only moved by whole device pixels; texts keep
// their layout by text, size and weight. Only the item in progress, the lasers and the
// eraser ring are drawn afresh then. A cache is used by one painter at a time.
class AnnotationPaintCache {
 public:
  // Drops every layer.
  void clear();
  // How many frames took the committed drawings from the kept layer, and how many freehand
  // lines came from their kept layers; for tests and benchmarks.
  int64_t sceneHits() const { return _sceneHits; }
  // How many frames moved the kept frame by whole pixels and painted only what it uncovered.
  int64_t sceneShifts() const { return _sceneShifts; }
  int64_t strokeHits() const { return _strokeHits; }
  size_t strokeLayerCount() const { return _strokes.size(); }
  // How many texts were drawn from their kept layout.
  int64_t textHits() const { return _textHits; }
  // A text laid out once, kept by its text, size and weight.
  struct KeptText;

 private:
  friend class AnnotationPainter;
  struct SceneKey {
    std::vector<const DrawingItem*> items;
    std::optional<std::string> editingTextId, selectedId;
    QTransform transform;
    QSize pixels;
    double dpr = 1;
    QMarginsF insets;
    std::optional<QSizeF> intrinsicSize;
    QSizeF size;
    bool antialias = true;
    bool operator==(const SceneKey&) const = default;
  };
  struct StrokeLayer {
    DrawingPtr item;  // held, so that the address is never another item's
    double m11 = 0, m12 = 0, m21 = 0, m22 = 0, fx = 0, fy = 0, width = 0;
    QRgb color = 0;
    bool antialias = true;
    QRect covered;  // in device pixels less the whole-pixel part of the translation
    LineCover cover;  // kept as cover rather than colour: a quarter of the memory, no fill
    int64_t usedFrame = 0;
    int64_t hitPaint = 0;  // the paint that last counted it, so a frame counts it once
  };
  QHash<QString, std::shared_ptr<const KeptText>> _texts;
  std::optional<SceneKey> _sceneKey;
  DrawingList _sceneItems;  // held for the same reason
  // The kept frame wraps around in both directions, so a pan moves its origin instead of
  // its pixels: device pixel p lives at (p + _sceneOrigin) modulo the frame's size.
  QImage _scene;
  QPoint _sceneOrigin;
  std::unordered_map<const DrawingItem*, StrokeLayer> _strokes;
  size_t _strokeBytes = 0;
  // Buffers of layers let go, for the next ones: a frame at a new zoom makes every layer
  // anew, and fresh memory costs a page fault every 4 KB on first touch.
  std::vector<std::vector<uchar>> _spare;
  size_t _spareBytes = 0;
  std::vector<uchar> _takeSpare(size_t bytes);
  void _giveSpare(std::vector<uchar>&& buffer);
  int64_t _frame = 0;
  int64_t _paints = 0;  // frames painted through the kept layers
  int64_t _sceneHits = 0, _sceneShifts = 0, _strokeHits = 0, _textHits = 0;
};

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
  // Optional: layers kept between this caller's frames.
  std::shared_ptr<AnnotationPaintCache> cache;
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
  void _paintOne(QPainter& c, const DrawingItem& item, const Extents& extents, const DrawingPtr* held = nullptr) const;
  void _paintCommitted(QPainter& c, const Extents& extents) const;
  static bool _wholePixelShift(const AnnotationPaintCache::SceneKey& kept, const AnnotationPaintCache::SceneKey& next,
                              QPoint* shift);
  bool _paintCachedStroke(QPainter& c, const DrawingPtr& held, const QPolygonF& poly, const QPen& devicePen,
                          const QTransform& local, QRectF box, const QRectF& device) const;
  void _paintSelectionBox(QPainter& c, const DrawingItem& item) const;
  // The text laid out as `drawAnnotationText` lays it out, from the cache when there is one.
  std::shared_ptr<const AnnotationPaintCache::KeptText> _laidOut(const QString& text, double fontSize,
                                                                 int weight) const;
  void _paintBoxFrameAndHandles(QPainter& c, double cx, double cy, double w, double h, double rotation,
                                bool withHandles) const;

  AnnotationPaintInputs _in;
  double _effectiveScale = 1;
  // Freehand lines go through their kept layers only inside the frame layer.
  mutable bool _strokeLayers = false;
  // While set, items that cannot reach it are not painted.
  mutable std::optional<QRegion> _cullTo;
  // Texts laid out during this paint when there is no cache.
  mutable QHash<QString, std::shared_ptr<const AnnotationPaintCache::KeptText>> _frameTexts;
  // Where the device's pixels land in the layer being painted: a piece of a wrapped frame.
  mutable QPoint _deviceOffset;
  // One mask for the lines blended straight into the image, all zeros between them; the
  // painter's own, as a paint may run off the UI thread.
  mutable LineCover _scratch;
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
