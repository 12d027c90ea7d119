#include "presentation/widgets/annotation/annotation_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "domain/annotation/annotation_geometry.h"
#include "domain/annotation/annotation_hit_test.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"

namespace vp::annotation {
namespace {

constexpr double kLaserLifeMs = 800;
constexpr double kMinLaserWidth = 0.25;

QColor rgbOf(Argb argb) { return QColor::fromRgb(static_cast<QRgb>(argb) | 0xFF000000u); }
QColor argbOf(Argb argb) { return QColor::fromRgba(static_cast<QRgb>(argb)); }
QColor hexAlpha(QRgb rgb, double alpha) { return colors::withOpacity(QColor::fromRgb(rgb), alpha); }

double clampedWidth(double w) { return std::isfinite(w) ? std::clamp(w, 0.0, kMaxPaintedSize) : 0.0; }

// The colour's own alpha gives way to the item's opacity.
QPen itemPen(const DrawingItem& item) {
  const double alpha = std::clamp(static_cast<double>(item.opacity()) / 100.0, 0.0, 1.0);
  QPen pen(colors::withOpacity(rgbOf(item.color()), alpha));
  pen.setWidthF(clampedWidth(static_cast<double>(item.lineWidth())));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

QPointF pt(Offset o) { return {o.x, o.y}; }

// Geometry a peer or a stored file sent may be anything; what does not map to finite
// device coordinates is not painted at all.
bool finiteOnDevice(const QTransform& t, std::initializer_list<Offset> points) {
  for (const Offset& p : points) {
    const QPointF d = t.map(pt(p));
    if (!std::isfinite(d.x()) || !std::isfinite(d.y())) return false;
  }
  return true;
}

bool finiteTransform(const QTransform& t) {
  for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
    if (!std::isfinite(v)) return false;
  return true;
}

QFont annotationFont(double size, int weight) {
  QFont f;
  f.setFamilies({QStringLiteral("Geist")});
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(size, kMaxPaintedSize)))));
  f.setWeight(static_cast<QFont::Weight>(weight));
  // Unhinted metrics scale with the zoom, so the measured box fits the painted text.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// Lays out each line on its own: lines break only at line breaks, never to fit a width.
std::vector<std::unique_ptr<QTextLayout>> layOut(const QString& text, const QFont& font, double& width) {
  std::vector<std::unique_ptr<QTextLayout>> lines;
  width = 0;
  const double lineHeight = 1.2 * font.pixelSize();
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  const QStringList parts = text.split(QLatin1Char('\n'));
  double y = 0;
  for (const QString& part : parts) {
    auto layout = std::make_unique<QTextLayout>(part, font);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
      line.setLineWidth(1e6);  // no limit: the option does not wrap
      // The line box is 1.2 x the size with the extra split evenly above and below.
      const double glyphs = line.ascent() + line.descent();
      line.setPosition(QPointF(0, y + (lineHeight - glyphs) / 2));
      width = std::max(width, line.naturalTextWidth());
    }
    layout->endLayout();
    lines.push_back(std::move(layout));
    y += lineHeight;
  }
  return lines;
}

QPainterPath roundedPill(double x, double y, double w, double h, double r) {
  QPainterPath p;
  p.addRoundedRect(QRectF(x, y, w, h), r, r);
  return p;
}

// Each side restarts its pattern at its first corner and the pieces keep their length
// whatever the pen, which Qt's own dash pattern does not.
void drawDashedLine(QPainter& c, Offset from, Offset to, double dash, double gap) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  if (!(length > 0) || !std::isfinite(length) || !(dash > 0) || !(gap >= 0)) return;
  // A boundary far larger than the screen would take millions of pieces; past this many
  // the pattern is too fine to see anyway.
  if (length / (dash + gap) > 100000) return;
  const double ux = dx / length, uy = dy / length;
  for (double d = 0; d < length;) {
    const double e = std::min(d + dash, length);
    c.drawLine(QPointF(from.x + ux * d, from.y + uy * d), QPointF(from.x + ux * e, from.y + uy * e));
    d = e + gap;
  }
}

double fade(double ageMs) { return std::clamp(1.0 - ageMs / kLaserLifeMs, 0.0, 1.0); }

// A freehand line as flat-ended segments with a disc at every point: the same shape as
// segments with round caps, with one round piece per point instead of two per segment,
// which is most of what stroking a long line costs.
void strokeFreehand(QPainter& p, const QPolygonF& poly, QPen pen) {
  const double radius = pen.widthF() / 2;
  if (!(radius >= 1)) {
    QVector<QLineF> segments;
    segments.reserve(std::max<qsizetype>(poly.size() - 1, 1));
    for (qsizetype k = 1; k < poly.size(); ++k) segments.push_back(QLineF(poly[k - 1], poly[k]));
    if (segments.isEmpty()) segments.push_back(QLineF(poly[0], poly[0]));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLines(segments);
    return;
  }
  QVector<QLineF> segments;
  segments.reserve(poly.size());
  for (qsizetype k = 1; k < poly.size(); ++k)
    if (poly[k] != poly[k - 1]) segments.push_back(QLineF(poly[k - 1], poly[k]));
  // Only ends of segments with a length get a disc, so a line of one point leaves no mark.
  if (segments.isEmpty()) return;
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawLines(segments);
  p.setPen(Qt::NoPen);
  p.setBrush(pen.color());
  const qsizetype n = poly.size();
  for (qsizetype k = 0; k < n; ++k)
    if ((k > 0 && poly[k] != poly[k - 1]) || (k + 1 < n && poly[k] != poly[k + 1]))
      p.drawEllipse(poly[k], radius, radius);
}

// Kept freehand layers take at most this much memory; past it a line is drawn as it comes.
constexpr size_t kMaxStrokeLayerBytes = size_t(256) << 20;
// Pans by whole pixels leave the fraction of the translation as it was, give or take the
// rounding of the sums that make it.
constexpr double kSubpixelTolerance = 1e-6;
// How far past the device's edge a kept freehand layer reaches, in device pixels.
constexpr double kStrokeLayerMargin = 256;
// A frame layer larger than this (a 8K canvas) is not kept.
constexpr int64_t kMaxSceneLayerPixels = int64_t(8192) * 8192;

// The device's extent in its physical pixels.
QSize devicePixels(const QPaintDevice& device) {
  if (device.devType() == QInternal::Widget) {
    const double dpr = device.devicePixelRatioF();
    return {static_cast<int>(std::lround(device.width() * dpr)), static_cast<int>(std::lround(device.height() * dpr))};
  }
  return {device.width(), device.height()};
}

// A box in item units that holds everything `item` paints (its selection marks aside), or
// none when that is not cheap to know (texts, freehand lines).
std::optional<QRectF> paintedBounds(const DrawingItem& item, double leftEdge, double rightEdge) {
  const double w = clampedWidth(static_cast<double>(item.lineWidth()));
  auto around = [&](std::initializer_list<Offset> points, double pad) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Offset& p : points) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return QRectF(QPointF(x0 - pad, y0 - pad), QPointF(x1 + pad, y1 + pad));
  };
  switch (item.kind()) {
    case DrawingKind::arrow: {
      const auto& a = static_cast<const ArrowDrawing&>(item);
      return around({a.start, a.end}, std::hypot(a.end.x - a.start.x, a.end.y - a.start.y) + w);
    }
    case DrawingKind::line: {
      const auto& l = static_cast<const LineDrawing&>(item);
      return around({l.start, l.end}, w);
    }
    case DrawingKind::horizontalLine:
    case DrawingKind::horizontalRay: {
      const double y = item.kind() == DrawingKind::horizontalLine ? static_cast<const HorizontalLine&>(item).start.y
                                                                  : static_cast<const HorizontalRay&>(item).start.y;
      return around({{leftEdge, y}, {rightEdge, y}}, w);
    }
    case DrawingKind::rectangle: {
      const auto& r = static_cast<const RectangleDrawing&>(item);
      return around({{r.cx, r.cy}}, std::hypot(r.w, r.h) / 2 + w);
    }
    case DrawingKind::stretch: {
      const auto& st = static_cast<const StretchDrawing&>(item);
      // The label's pill: at most 16 characters of at most one size wide, past the right edge.
      const double f = stretchLabelFontSize(st.lineWidth());
      return around({{st.x - st.width / 2, st.entry}, {st.x + st.width / 2 + 4 + 17 * f, st.stop}, {st.x, st.take},
                     {st.x, st.entry - f}, {st.x, st.entry + f}},
                    2);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Whether `next` differs from `kept` only by a translation of whole device pixels, given
// as `shift`.
bool AnnotationPainter::_wholePixelShift(const AnnotationPaintCache::SceneKey& kept,
                                        const AnnotationPaintCache::SceneKey& next, QPoint* shift) {
  const QTransform& a = kept.transform;
  const QTransform& b = next.transform;
  if (a.m11() != b.m11() || a.m12() != b.m12() || a.m21() != b.m21() || a.m22() != b.m22() || a.m13() != 0 ||
      a.m23() != 0 || b.m13() != 0 || b.m23() != 0 || a.m33() != 1 || b.m33() != 1)
    return false;
  const double dx = (b.dx() - a.dx()) * next.dpr, dy = (b.dy() - a.dy()) * next.dpr;
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx - std::round(dx)) > kSubpixelTolerance ||
      std::abs(dy - std::round(dy)) > kSubpixelTolerance)
    return false;
  const int sx = static_cast<int>(std::round(dx)), sy = static_cast<int>(std::round(dy));
  // Beyond a frame's size nothing of the kept frame would be left.
  if (std::abs(sx) >= next.pixels.width() || std::abs(sy) >= next.pixels.height()) return false;
  AnnotationPaintCache::SceneKey moved = next;
  moved.transform = kept.transform;
  if (!(moved == kept)) return false;
  *shift = QPoint(sx, sy);
  return true;
}

void AnnotationPaintCache::clear() {
  _sceneKey.reset();
  _sceneItems.clear();
  _scene = QImage();
  _spare = QImage();
  _strokes.clear();
  _strokeBytes = 0;
}

namespace {

// A text laid out once for a pill that must be measured before the text is drawn on it.
struct LaidOutText {
  std::vector<std::unique_ptr<QTextLayout>> lines;
  AnnotationTextMetrics metrics;
  void draw(QPainter& c, QPointF topLeft) const {
    for (const auto& line : lines) line->draw(&c, topLeft);
  }
};

LaidOutText layOutAnnotationText(const QString& text, double fontSize, int weight) {
  const QFont font = annotationFont(fontSize, weight);
  LaidOutText out;
  out.lines = layOut(text, font, out.metrics.width);
  out.metrics.height = 1.2 * font.pixelSize() * static_cast<double>(out.lines.size());
  return out;
}

}  // namespace

AnnotationTextMetrics measureAnnotationText(const QString& text, double fontSize, int weight) {
  const QFont font = annotationFont(fontSize, weight);
  double width = 0;
  const auto lines = layOut(text, font, width);
  return {width, 1.2 * font.pixelSize() * static_cast<double>(lines.size())};
}

void drawAnnotationText(QPainter& c, const QString& text, double fontSize, int weight, QPointF topLeft) {
  const QFont font = annotationFont(fontSize, weight);
  double width = 0;
  for (const auto& line : layOut(text, font, width)) line->draw(&c, topLeft);
}

double arrowHeadLength(double d, double lineWidth) { return std::min(std::max(0.25 * d, 2.5 * lineWidth), 0.9 * d); }

std::string stretchRatioText(const StretchDrawing& s) {
  if ((s.entry > s.stop) == (s.entry > s.take)) return "0.00";
  const double risk = std::abs(s.entry - s.stop);
  const double reward = std::abs(s.take - s.entry);
  if (risk == 0) return "\u221E";
  return fixedText(reward / risk, 2);
}

double stretchLabelFontSize(int64_t lineWidth) { return static_cast<double>(std::clamp<int64_t>(lineWidth, 8, 80)); }

bool peerLabelUsesBlackText(Argb c) {
  // In whole numbers, so a grey of exactly 0.6 is not pushed over by rounding.
  const int64_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return 299 * r + 587 * g + 114 * b > 600 * 255;
}

void paintLaserTrail(QPainter& c, const std::vector<LaserPoint>& points, int64_t now, Argb color, double width) {
  if (points.size() < 2) return;
  c.save();
  c.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(argbOf(color));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  c.setBrush(Qt::NoBrush);
  const double full = std::max(clampedWidth(width), kMinLaserWidth);
  auto widthAt = [&](int64_t t) { return std::clamp(fade(static_cast<double>(now - t)) * full, kMinLaserWidth, full); };
  auto mid = [](Offset a, Offset b) { return QPointF((a.x + b.x) / 2, (a.y + b.y) / 2); };
  const size_t n = points.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const LaserPoint& p = points[i];
    const LaserPoint& q = points[i + 1];
    if (q.start) continue;
    if (static_cast<double>(now - p.t) > kLaserLifeMs) continue;
    const QPointF from = i > 0 && !p.start ? mid(points[i - 1].position, p.position) : pt(p.position);
    QPainterPath path(from);
    path.quadTo(pt(p.position), mid(p.position, q.position));
    pen.setWidthF(widthAt(p.t));
    c.setPen(pen);
    c.drawPath(path);
  }
  const LaserPoint& z = points[n - 1];
  if (!z.start && static_cast<double>(now - z.t) <= kLaserLifeMs) {
    pen.setWidthF(widthAt(z.t));
    c.setPen(pen);
    c.drawLine(mid(points[n - 2].position, z.position), pt(z.position));
  }
  c.restore();
}

void paintLaserNameLabel(QPainter& c, Offset position, const QString& name, Argb color) {
  const QString line = name.section(QLatin1Char('\n'), 0, 0);
  constexpr double kSize = 22;
  const AnnotationTextMetrics m = measureAnnotationText(line, kSize, 600);
  c.save();
  c.setRenderHint(QPainter::Antialiasing, true);
  c.fillPath(roundedPill(position.x + 14, position.y + 14, m.width + 24, m.height + 12, 8), argbOf(color));
  c.setPen(peerLabelUsesBlackText(color) ? QColor(Qt::black) : QColor(Qt::white));
  drawAnnotationText(c, line, kSize, 600, QPointF(position.x + 26, position.y + 20));
  c.restore();
}

bool AnnotationPainter::_insetsZero() const {
  const QMarginsF& m = _in.screenshotInsets;
  return m.left() == 0 && m.top() == 0 && m.right() == 0 && m.bottom() == 0;
}

AnnotationPainter::Extents AnnotationPainter::_drawingAreaExtents(QSizeF size) const {
  const QMarginsF& m = _in.screenshotInsets;
  if (!_in.intrinsicSize)
    return {size.height() - m.top() - m.bottom(), size.width() - m.left() - m.right(), m.left(), m.right()};
  const QSizeF& s = *_in.intrinsicSize;
  return {s.height(), s.width(), 0.1 * s.width(), 0.1 * s.width()};
}

bool AnnotationPainter::_isInScreenshotY(double y, double height) const {
  return _insetsZero() || (y >= 0 && y <= height);
}

void AnnotationPainter::_paintDrawingAreaBoundary(QPainter& c, QSizeF size) const {
  const double zoom = _in.view.scale;
  if (!(zoom > 0) || !std::isfinite(zoom)) return;
  const QMarginsF& m = _in.screenshotInsets;
  const double l = -m.left(), t = -m.top(), r = size.width() - m.left(), b = size.height() - m.top();
  QPen pen(hexAlpha(0xFFFFFF, 0x40 / 255.0));
  pen.setWidthF(1 / zoom);
  pen.setCapStyle(Qt::FlatCap);
  c.setPen(pen);
  const double dash = 8 / zoom, gap = 6 / zoom;
  drawDashedLine(c, {l, t}, {r, t}, dash, gap);
  drawDashedLine(c, {r, t}, {r, b}, dash, gap);
  drawDashedLine(c, {r, b}, {l, b}, dash, gap);
  drawDashedLine(c, {l, b}, {l, t}, dash, gap);
}

void AnnotationPainter::paint(QPainter& c, QSizeF size) {
  c.save();
  c.setRenderHint(QPainter::Antialiasing, true);
  c.setRenderHint(QPainter::TextAntialiasing, true);
  const QMarginsF& m = _in.screenshotInsets;
  const double zoom = _in.view.scale;
  c.translate(m.left(), m.top());
  c.translate(_in.view.offset.x * zoom, _in.view.offset.y * zoom);
  c.scale(zoom, zoom);
  if (!_insetsZero()) _paintDrawingAreaBoundary(c, size);

  const double availW = size.width() - (m.left() + m.right());
  const double availH = size.height() - (m.top() + m.bottom());
  double fit = 1;
  if (_in.intrinsicSize && availW > 0 && availH > 0 && _in.intrinsicSize->width() > 0 &&
      _in.intrinsicSize->height() > 0) {
    const QSizeF& s = *_in.intrinsicSize;
    fit = std::min(availW / s.width(), availH / s.height());
    c.translate((availW - s.width() * fit) / 2, (availH - s.height() * fit) / 2);
    c.scale(fit, fit);
  }
  _effectiveScale = zoom * fit;

  if (finiteTransform(c.worldTransform())) {
    const Extents extents = _drawingAreaExtents(size);
    auto paintItem = [&](const DrawingItem& item) {
      if (_in.editingTextId && item.id() == *_in.editingTextId) return;
      _paintOne(c, item, extents);
    };
    _paintCommitted(c, extents);
    if (_in.currentDrawing) paintItem(*_in.currentDrawing);

    const int64_t now = nowMs();
    if (!_in.laserPoints.empty())
      paintLaserTrail(c, _in.laserPoints, now, _in.laserColor, static_cast<double>(_in.laserWidth));
    if (_in.remoteLaserTrails) {
      std::vector<LaserPoint> reduced;
      for (const auto& [author, trail] : *_in.remoteLaserTrails) {
        if (trail.size() < 2) continue;
        const RemoteLaserPoint& last = trail.back();
        reduced.clear();
        reduced.reserve(trail.size());
        for (const RemoteLaserPoint& p : trail) reduced.push_back({p.position, p.t, p.start});
        paintLaserTrail(c, reduced, now, last.color, static_cast<double>(last.lineWidth));
        if (!_in.remoteLaserNames || !finiteOnDevice(c.worldTransform(), {last.position})) continue;
        for (const auto& [id, name] : *_in.remoteLaserNames)
          if (id == author && !name.empty()) {
            paintLaserNameLabel(c, last.position, QString::fromStdString(name), last.color);
            break;
          }
      }
    }
    if (_in.tool == DrawTool::eraser && finiteOnDevice(c.worldTransform(), {_in.pointerPosition})) {
      c.setPen(Qt::NoPen);
      c.setBrush(hexAlpha(0xF97316, 0x40 / 255.0));
      c.drawEllipse(pt(_in.pointerPosition), 22.0, 22.0);
    }
  }
  c.restore();
}

void AnnotationPainter::_paintCommitted(QPainter& c, const Extents& extents) const {
  auto paintAll = [&](QPainter& onto) {
    for (const DrawingPtr& d : _in.drawings) {
      if (!d || (_in.editingTextId && d->id() == *_in.editingTextId)) continue;
      _paintOne(onto, *d, extents, &d);
    }
  };
  AnnotationPaintCache* cache = _in.cache.get();
  const QPaintDevice* device = c.device();
  if (!cache || !device) return paintAll(c);
  const double dpr = device->devicePixelRatioF();
  const QSize pixels = devicePixels(*device);
  // The frame layer is laid on as a whole, which is the same as drawing each item only
  // when the painter itself adds nothing (no opacity of its own, plain source-over).
  const bool layered = c.opacity() == 1.0 && c.compositionMode() == QPainter::CompositionMode_SourceOver &&
                       !pixels.isEmpty() && int64_t(pixels.width()) * pixels.height() <= kMaxSceneLayerPixels &&
                       dpr > 0 && std::isfinite(dpr);
  if (!layered) return paintAll(c);
  AnnotationPaintCache::SceneKey key;
  key.items.reserve(_in.drawings.size());
  for (const DrawingPtr& d : _in.drawings) key.items.push_back(d.get());
  key.editingTextId = _in.editingTextId;
  key.selectedId = _in.selectedId;
  key.transform = c.worldTransform();
  key.pixels = pixels;
  key.dpr = dpr;
  key.insets = _in.screenshotInsets;
  key.intrinsicSize = _in.intrinsicSize;
  key.size = QSizeF(extents.width, extents.height);
  key.antialias = c.testRenderHint(QPainter::Antialiasing);
  QPoint shift;
  if (cache->_sceneKey && *cache->_sceneKey == key) {
    ++cache->_sceneHits;
  } else if (cache->_sceneKey && dpr == 1.0 && _wholePixelShift(*cache->_sceneKey, key, &shift)) {
    // A pan by whole pixels: the kept frame moves along and only the strips it uncovers
    // are painted, every item clipped to them. Items land on the same pixels either way.
    ++cache->_sceneShifts;
    QImage scene = std::move(cache->_spare);
    if (scene.size() != pixels) scene = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    scene.setDevicePixelRatio(dpr);
    scene.fill(Qt::transparent);
    QPainter lp(&scene);
    lp.setCompositionMode(QPainter::CompositionMode_Source);
    lp.drawImage(shift, cache->_scene);
    lp.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect all(QPoint(0, 0), pixels);
    const QRegion uncovered = QRegion(all).subtracted(QRegion(all.translated(shift)));
    if (!uncovered.isEmpty()) {
      lp.setClipRegion(uncovered);
      lp.setRenderHints(c.renderHints());
      lp.setFont(c.font());
      lp.setWorldTransform(c.worldTransform());
      _strokeLayers = true;
      _cullTo = uncovered;
      paintAll(lp);
      _cullTo.reset();
      _strokeLayers = false;
    }
    lp.end();
    cache->_spare = std::move(cache->_scene);
    cache->_scene = std::move(scene);
    cache->_sceneKey = std::move(key);
    cache->_sceneItems = _in.drawings;
  } else {
    ++cache->_frame;
    // The last frame's buffer is refilled rather than a new one mapped for each frame.
    QImage scene = std::move(cache->_scene);
    cache->_sceneKey.reset();
    if (scene.size() != pixels) scene = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    scene.setDevicePixelRatio(dpr);
    scene.fill(Qt::transparent);
    QPainter lp(&scene);
    lp.setRenderHints(c.renderHints());
    lp.setFont(c.font());
    lp.setWorldTransform(c.worldTransform());
    _strokeLayers = true;
    paintAll(lp);
    _strokeLayers = false;
    lp.end();
    std::erase_if(cache->_strokes, [&](const auto& entry) {
      if (entry.second.usedFrame == cache->_frame) return false;
      cache->_strokeBytes -= size_t(entry.second.image.sizeInBytes());
      return true;
    });
    cache->_scene = std::move(scene);
    cache->_sceneKey = std::move(key);
    cache->_sceneItems = _in.drawings;
  }
  c.save();
  c.resetTransform();
  c.drawImage(QPointF(0, 0), cache->_scene);
  c.restore();
}

bool AnnotationPainter::_paintCachedStroke(QPainter& c, const DrawingPtr& held, const QPolygonF& poly,
                                           const QPen& devicePen, const QTransform& local, QRectF box,
                                           const QRectF& device) const {
  AnnotationPaintCache* cache = _in.cache.get();
  const QPaintDevice* dev = c.device();
  if (!cache || !dev) return false;
  const double dpr = dev->devicePixelRatioF();
  if (!(dpr > 0) || !std::isfinite(dpr)) return false;
  const double tx = local.dx() * dpr, ty = local.dy() * dpr;
  if (!std::isfinite(tx) || !std::isfinite(ty) || std::abs(tx) > 1e9 || std::abs(ty) > 1e9) return false;
  // The layer is drawn at the whole-pixel part of the translation; the rest is in its key,
  // so a pan by whole pixels reuses it unchanged.
  const QPoint shift(static_cast<int>(std::floor(tx)), static_cast<int>(std::floor(ty)));
  const double fx = tx - shift.x(), fy = ty - shift.y();
  const QRectF physical(QPointF(box.left() * dpr, box.top() * dpr), QPointF(box.right() * dpr, box.bottom() * dpr));
  QRectF visible = physical, kept = physical;
  if (!device.isEmpty()) {
    const QRectF screen(QPointF(0, 0), QSizeF(devicePixels(*dev)));
    visible = visible.intersected(screen);
    // A line crossing the edge is kept a little beyond it, so a short pan still finds it.
    kept = kept.intersected(screen.adjusted(-kStrokeLayerMargin, -kStrokeLayerMargin, kStrokeLayerMargin,
                                            kStrokeLayerMargin));
  }
  const QRect need = visible.translated(-QPointF(shift)).toAlignedRect();
  if (need.isEmpty()) return true;
  const QRect render = kept.translated(-QPointF(shift)).toAlignedRect().united(need);
  const QRgb rgb = devicePen.color().rgba();
  const bool aa = c.testRenderHint(QPainter::Antialiasing);
  const double alpha = std::clamp(static_cast<double>(held->opacity()) / 100.0, 0.0, 1.0);

  auto found = cache->_strokes.find(held.get());
  AnnotationPaintCache::StrokeLayer* layer = nullptr;
  if (found != cache->_strokes.end()) {
    auto& e = found->second;
    if (e.item == held && e.m11 == local.m11() * dpr && e.m12 == local.m12() * dpr && e.m21 == local.m21() * dpr &&
        e.m22 == local.m22() * dpr && std::abs(e.fx - fx) < kSubpixelTolerance &&
        std::abs(e.fy - fy) < kSubpixelTolerance && e.width == devicePen.widthF() * dpr &&
        e.color == rgb && e.antialias == aa && e.covered.contains(need)) {
      layer = &e;
      ++cache->_strokeHits;
    }
  }
  QImage fresh;
  if (!layer) {
    fresh = QImage(render.size(), QImage::Format_ARGB32_Premultiplied);
    if (fresh.isNull()) return false;
    fresh.fill(Qt::transparent);
    QPainter lp(&fresh);
    lp.setRenderHint(QPainter::Antialiasing, aa);
    lp.translate(-QPointF(shift + render.topLeft()));
    lp.scale(dpr, dpr);
    strokeFreehand(lp, poly, devicePen);
    lp.end();
    if (found != cache->_strokes.end()) {
      cache->_strokeBytes -= size_t(found->second.image.sizeInBytes());
      cache->_strokes.erase(found);
    }
    if (cache->_strokeBytes + size_t(fresh.sizeInBytes()) <= kMaxStrokeLayerBytes) {
      AnnotationPaintCache::StrokeLayer e;
      e.item = held;
      e.m11 = local.m11() * dpr;
      e.m12 = local.m12() * dpr;
      e.m21 = local.m21() * dpr;
      e.m22 = local.m22() * dpr;
      e.fx = fx;
      e.fy = fy;
      e.width = devicePen.widthF() * dpr;
      e.color = rgb;
      e.antialias = aa;
      e.covered = render;
      e.image = std::move(fresh);
      cache->_strokeBytes += size_t(e.image.sizeInBytes());
      layer = &cache->_strokes.emplace(held.get(), std::move(e)).first->second;
    }
  }
  const QImage& image = layer ? layer->image : fresh;
  const QPoint at = shift + (layer ? layer->covered.topLeft() : render.topLeft());
  if (layer) layer->usedFrame = cache->_frame;
  c.save();
  c.resetTransform();
  c.scale(1 / dpr, 1 / dpr);
  c.setOpacity(c.opacity() * alpha);
  c.drawImage(at, image);
  c.restore();
  return true;
}

void AnnotationPainter::_paintOne(QPainter& c, const DrawingItem& item, const Extents& ex, const DrawingPtr* held) const {
  const QTransform& t = c.worldTransform();
  if (_cullTo && !(_in.selectedId && item.id() == *_in.selectedId)) {
    // Only the strips a pan uncovered are painted: an item that cannot reach them is passed over.
    if (const auto bounds = paintedBounds(item, -ex.leftMargin, ex.width + ex.rightMargin)) {
      const QRectF device = t.mapRect(*bounds).adjusted(-2, -2, 2, 2);
      if (std::isfinite(device.left()) && std::isfinite(device.top()) && std::isfinite(device.right()) &&
          std::isfinite(device.bottom()) && std::abs(device.left()) < 1e9 && std::abs(device.top()) < 1e9 &&
          std::abs(device.right()) < 1e9 && std::abs(device.bottom()) < 1e9 &&
          !_cullTo->intersects(device.toAlignedRect()))
        return;
    }
  }
  bool painted = true;
  switch (item.kind()) {
    case DrawingKind::pencilPermanent: {
      const auto& s = static_cast<const PencilPermanent&>(item);
      if (s.points.empty()) {
        painted = false;
        break;
      }
      const bool box = s.cx && s.cy && s.w && s.h;
      QTransform local = t;
      double sx = 1, sy = 1;
      if (box) {
        local = QTransform().translate(*s.cx, *s.cy).rotateRadians(s.rotation()) * t;
        sx = pencilScale(s.w, s.startW);
        sy = pencilScale(s.h, s.startH);
      }
      if (!finiteTransform(local) || !std::isfinite(sx) || !std::isfinite(sy)) {
        painted = false;
        break;
      }
      QPolygonF poly;
      poly.reserve(static_cast<qsizetype>(s.points.size()));
      double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
      for (const Offset& p : s.points) {
        const QPointF q(p.x * sx, p.y * sy);
        const QPointF d = local.map(q);
        if (!std::isfinite(d.x()) || !std::isfinite(d.y())) {
          painted = false;
          break;
        }
        minX = std::min(minX, d.x());
        maxX = std::max(maxX, d.x());
        minY = std::min(minY, d.y());
        maxY = std::max(maxY, d.y());
        poly.push_back(d);
      }
      if (!painted) break;
      const QPen pen = itemPen(item);
      // Strokes wholly off screen cost a full stroking pass for nothing.
      const double pad = pen.widthF() * _effectiveScale + 2;
      const QRectF device = c.device() ? QRectF(0, 0, c.device()->width(), c.device()->height()) : QRectF();
      if (!device.isEmpty() && (maxX < device.left() - pad || minX > device.right() + pad ||
                                maxY < device.top() - pad || minY > device.bottom() + pad))
        break;
      // Stroked in device space: the view and fit scale are uniform, so the pen's width
      // scales alike. A long freehand line stroked as one path makes the rasteriser fill
      // a polygon with thousands of self-crossings; segments joined by discs draw the same
      // shape at a fraction of the cost. Overlaps of a translucent line would darken, so
      // it is drawn opaque into a layer that is then laid on with the line's opacity.
      QPen devicePen = pen;
      devicePen.setWidthF(pen.widthF() * std::sqrt(std::abs(local.determinant())));
      QColor opaque = devicePen.color();
      const double alpha = opaque.alphaF();
      opaque.setAlphaF(1.0);
      devicePen.setColor(opaque);
      if (held && *held && _strokeLayers) {
        const double half = devicePen.widthF() / 2 + 2;
        const QRectF box(QPointF(minX - half, minY - half), QPointF(maxX + half, maxY + half));
        if (_paintCachedStroke(c, *held, poly, devicePen, local, box, device)) break;
      }
      c.save();
      c.resetTransform();
      if (alpha >= 1.0) {
        strokeFreehand(c, poly, devicePen);
      } else {
        const double half = devicePen.widthF() / 2 + 2;
        QRectF box(QPointF(minX - half, minY - half), QPointF(maxX + half, maxY + half));
        if (!device.isEmpty()) box = box.intersected(device);
        const QRect area = box.toAlignedRect();
        if (!area.isEmpty()) {
          QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
          layer.fill(Qt::transparent);
          QPainter lp(&layer);
          lp.setRenderHint(QPainter::Antialiasing, c.testRenderHint(QPainter::Antialiasing));
          lp.translate(-area.topLeft());
          strokeFreehand(lp, poly, devicePen);
          lp.end();
          c.setOpacity(c.opacity() * alpha);
          c.drawImage(area.topLeft(), layer);
        }
      }
      c.restore();
      break;
    }
    case DrawingKind::pencilTemp:
      painted = false;
      break;
    case DrawingKind::arrow: {
      const auto& a = static_cast<const ArrowDrawing&>(item);
      if (!finiteOnDevice(t, {a.start, a.end})) {
        painted = false;
        break;
      }
      const double theta = std::atan2(a.end.y - a.start.y, a.end.x - a.start.x);
      const double d = std::hypot(a.end.x - a.start.x, a.end.y - a.start.y);
      const QPen pen = itemPen(item);
      const double head = arrowHeadLength(d, pen.widthF());
      constexpr double kWing = std::numbers::pi / 6;
      c.setPen(pen);
      c.drawLine(pt(a.start), pt(a.end));
      c.drawLine(pt(a.end), QPointF(a.end.x - head * std::cos(theta - kWing), a.end.y - head * std::sin(theta - kWing)));
      c.drawLine(pt(a.end), QPointF(a.end.x - head * std::cos(theta + kWing), a.end.y - head * std::sin(theta + kWing)));
      break;
    }
    case DrawingKind::line: {
      const auto& l = static_cast<const LineDrawing&>(item);
      if (!finiteOnDevice(t, {l.start, l.end})) {
        painted = false;
        break;
      }
      c.setPen(itemPen(item));
      c.drawLine(pt(l.start), pt(l.end));
      break;
    }
    case DrawingKind::horizontalLine: {
      const double y = static_cast<const HorizontalLine&>(item).start.y;
      const bool inside = _isInScreenshotY(y, ex.height);
      const Offset from{inside ? 0 : -ex.leftMargin, y}, to{inside ? ex.width : ex.width + ex.rightMargin, y};
      if (!finiteOnDevice(t, {from, to})) {
        painted = false;
        break;
      }
      c.setPen(itemPen(item));
      c.drawLine(pt(from), pt(to));
      break;
    }
    case DrawingKind::horizontalRay: {
      const auto& r = static_cast<const HorizontalRay&>(item);
      const bool inside = _isInScreenshotY(r.start.y, ex.height);
      const double xEnd = r.end.x >= r.start.x ? (inside ? ex.width : ex.width + ex.rightMargin)
                                               : (inside ? 0 : -ex.leftMargin);
      const Offset to{xEnd, r.start.y};
      if (!finiteOnDevice(t, {r.start, to})) {
        painted = false;
        break;
      }
      c.setPen(itemPen(item));
      c.drawLine(pt(r.start), pt(to));
      break;
    }
    case DrawingKind::rectangle: {
      const auto& r = static_cast<const RectangleDrawing&>(item);
      const QTransform local = QTransform().translate(r.cx, r.cy).rotateRadians(r.rotation()) * t;
      if (!finiteTransform(local) || !finiteOnDevice(local, {{-r.w / 2, -r.h / 2}, {r.w / 2, r.h / 2}})) {
        painted = false;
        break;
      }
      c.save();
      c.setTransform(local);
      c.setPen(itemPen(item));
      c.setBrush(Qt::NoBrush);
      c.drawRect(QRectF(-r.w / 2, -r.h / 2, r.w, r.h));
      c.restore();
      break;
    }
    case DrawingKind::text: {
      const auto& x = static_cast<const TextDrawing&>(item);
      const QTransform local = QTransform()
                                   .translate(x.cx, x.cy)
                                   .rotateRadians(x.rotation())
                                   .scale(x.w / x.initialW, x.h / x.initialH) *
                               t;
      if (x.fontSize <= 0 || !finiteTransform(local) ||
          !finiteOnDevice(local, {{-x.initialW / 2, -x.initialH / 2}, {x.initialW / 2, x.initialH / 2}})) {
        painted = false;
        break;
      }
      const double alpha = std::clamp(static_cast<double>(x.opacity()) / 100.0, 0.0, 1.0);
      c.save();
      c.setTransform(local);
      c.setPen(colors::withOpacity(rgbOf(x.color()), alpha));
      drawAnnotationText(c, QString::fromStdString(x.text), static_cast<double>(x.fontSize), 400,
                         QPointF(-x.initialW / 2, -x.initialH / 2));
      c.restore();
      break;
    }
    case DrawingKind::stretch: {
      const auto& s = static_cast<const StretchDrawing&>(item);
      const double left = s.x - s.width / 2, right = s.x + s.width / 2;
      if (!finiteOnDevice(t, {{left, s.entry}, {right, s.stop}, {right, s.take}})) {
        painted = false;
        break;
      }
      auto zone = [&](double a, double b, QRgb rgb) {
        c.fillRect(QRectF(QPointF(left, std::min(a, b)), QPointF(right, std::max(a, b))), hexAlpha(rgb, 0.12));
      };
      zone(s.entry, s.stop, 0xEF4444);
      zone(s.entry, s.take, 0x10B981);
      QPen pen;
      pen.setWidthF(1.5);
      pen.setCapStyle(Qt::RoundCap);
      auto level = [&](double y, QRgb rgb) {
        pen.setColor(hexAlpha(rgb, 0.75));
        c.setPen(pen);
        c.drawLine(QPointF(left, y), QPointF(right, y));
      };
      level(s.entry, 0x3B82F6);
      level(s.stop, 0xEF4444);
      level(s.take, 0x10B981);
      const QString label = QStringLiteral("RR: ") + QString::fromStdString(stretchRatioText(s));
      const double f = stretchLabelFontSize(s.lineWidth());
      const LaidOutText text = layOutAnnotationText(label, f, 600);
      const AnnotationTextMetrics& m = text.metrics;
      c.fillPath(roundedPill(right + 4, s.entry - m.height / 2 - 0.25 * f, m.width + f, m.height + 0.5 * f, 0.4 * f),
                 hexAlpha(0x3B82F6, 0.92));
      c.setPen(QColor(Qt::white));
      text.draw(c, QPointF(right + 4 + 0.5 * f, s.entry - m.height / 2));
      break;
    }
  }
  if (painted && _in.selectedId && item.id() == *_in.selectedId) _paintSelectionBox(c, item);
}

void AnnotationPainter::_paintBoxFrameAndHandles(QPainter& c, double cx, double cy, double w, double h,
                                                 double rotation, bool withHandles) const {
  const double px = 1 / _effectiveScale;
  c.save();
  c.translate(cx, cy);
  c.rotate(rotation * 180 / std::numbers::pi);
  const double g = 8 * px;
  QPen frame(colors::withOpacity(colors::accent, 0.8));
  frame.setWidthF(2 * px);
  c.setPen(frame);
  c.setBrush(Qt::NoBrush);
  c.drawRect(QRectF(-w / 2 - g, -h / 2 - g, w + 2 * g, h + 2 * g));
  const double hw = w / 2 + g, hh = h / 2 + g;
  c.setPen(Qt::NoPen);
  c.setBrush(colors::accent);
  if (withHandles) {
    for (const QPointF corner : {QPointF(-hw, -hh), QPointF(hw, -hh), QPointF(hw, hh), QPointF(-hw, hh)})
      c.drawEllipse(corner, 7 * px, 7 * px);
    const double side = 10 * px;
    for (const QPointF e : {QPointF(0, -hh), QPointF(0, hh), QPointF(-hw, 0), QPointF(hw, 0)})
      c.drawRect(QRectF(e.x() - side / 2, e.y() - side / 2, side, side));
  }
  QPen stem(colors::accent);
  stem.setWidthF(2 * px);
  c.setPen(stem);
  c.drawLine(QPointF(0, -hh), QPointF(0, -hh - 24 * px));
  c.setPen(Qt::NoPen);
  c.drawEllipse(QPointF(0, -hh - 24 * px), 8 * px, 8 * px);
  c.restore();
}

void AnnotationPainter::_paintSelectionBox(QPainter& c, const DrawingItem& item) const {
  if (!(_effectiveScale > 0) || !std::isfinite(_effectiveScale)) return;
  const double px = 1 / _effectiveScale;
  auto dot = [&](Offset at, double radius) {
    c.setPen(Qt::NoPen);
    c.setBrush(colors::accent);
    c.drawEllipse(pt(at), radius * px, radius * px);
  };
  switch (item.kind()) {
    case DrawingKind::rectangle: {
      const auto& r = static_cast<const RectangleDrawing&>(item);
      _paintBoxFrameAndHandles(c, r.cx, r.cy, r.w, r.h, r.rotation(), true);
      break;
    }
    case DrawingKind::pencilPermanent: {
      const auto& s = static_cast<const PencilPermanent&>(item);
      if (s.cx && s.cy && s.w && s.h) {
        _paintBoxFrameAndHandles(c, *s.cx, *s.cy, *s.w, *s.h, s.rotation(), true);
        break;
      }
      const PencilBounds b = getPencilBounds(s.points);
      QPen frame(colors::withOpacity(colors::accent, 0.8));
      frame.setWidthF(2 * px);
      c.setPen(frame);
      c.setBrush(Qt::NoBrush);
      c.drawRect(QRectF(b.cx - (b.w + 12) / 2, b.cy - (b.h + 12) / 2, b.w + 12, b.h + 12));
      break;
    }
    case DrawingKind::text: {
      const auto& x = static_cast<const TextDrawing&>(item);
      _paintBoxFrameAndHandles(c, x.cx, x.cy, x.w, x.h, x.rotation(), false);
      break;
    }
    case DrawingKind::line: {
      const auto& l = static_cast<const LineDrawing&>(item);
      dot(l.start, 8);
      dot(l.end, 8);
      break;
    }
    case DrawingKind::arrow: {
      const auto& a = static_cast<const ArrowDrawing&>(item);
      dot(a.start, 8);
      dot(a.end, 8);
      break;
    }
    case DrawingKind::horizontalLine:
      dot(static_cast<const HorizontalLine&>(item).start, 8);
      break;
    case DrawingKind::horizontalRay:
      dot(static_cast<const HorizontalRay&>(item).start, 8);
      break;
    case DrawingKind::stretch: {
      const auto& s = static_cast<const StretchDrawing&>(item);
      const double left = s.x - s.width / 2, right = s.x + s.width / 2;
      for (const Offset at : {Offset{left, s.stop}, Offset{left, s.take}, Offset{left, s.entry},
                              Offset{right, s.entry}, Offset{s.x, s.entry}})
        dot(at, 7);
      break;
    }
    case DrawingKind::pencilTemp:
      break;
  }
}

}  // namespace vp::annotation
