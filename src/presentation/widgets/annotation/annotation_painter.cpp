#include "presentation/widgets/annotation/annotation_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegion>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "domain/annotation/annotation_geometry.h"
#include "domain/annotation/annotation_hit_test.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/annotation/line_cover_raster.h"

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

int annotationPixelSize(double size) {
  return std::max(1, static_cast<int>(std::lround(std::min(size, kMaxPaintedSize))));
}

QFont annotationFont(double size, int weight) {
  QFont f;
  f.setFamilies({QStringLiteral("Geist")});
  f.setPixelSize(annotationPixelSize(size));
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

// What of the device can be painted, in its logical pixels; empty when that is not known.
QRectF visibleArea(const QPainter& c) {
  const QPaintDevice* device = c.device();
  if (!device) return {};
  switch (device->devType()) {
    case QInternal::Widget:
      return QRectF(0, 0, device->width(), device->height());
    case QInternal::Image:
    case QInternal::Pixmap: {
      const double dpr = device->devicePixelRatioF();
      if (!(dpr > 0) || !std::isfinite(dpr)) return {};
      return QRectF(0, 0, device->width() / dpr, device->height() / dpr);
    }
    default:
      return {};
  }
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

// The moves from device pixels to a frame wrapped at `origin`: the device's pixels land
// in up to four pieces, each moved by one of these without wrapping.
std::vector<QPoint> framePieces(QPoint origin, QSize size) {
  std::vector<QPoint> pieces;
  for (const int dx : {origin.x(), origin.x() - size.width()})
    for (const int dy : {origin.y(), origin.y() - size.height()}) {
      if ((dx != origin.x() && origin.x() == 0) || (dy != origin.y() && origin.y() == 0)) continue;
      pieces.push_back({dx, dy});
    }
  return pieces;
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
  _texts.clear();
  _sceneKey.reset();
  _sceneItems.clear();
  _scene = QImage();
  _sceneOrigin = {};
  _strokes.clear();
  _strokeBytes = 0;
  _spare.clear();
  _spareBytes = 0;
}

namespace {
// Spare layer buffers are kept up to this much.
constexpr size_t kMaxSpareBytes = size_t(64) << 20;
}  // namespace

std::vector<uchar> AnnotationPaintCache::_takeSpare(size_t bytes) {
  // The smallest that fits, else the largest, which grows once.
  auto best = _spare.end();
  for (auto it = _spare.begin(); it != _spare.end(); ++it) {
    const bool fits = it->capacity() >= bytes;
    if (best == _spare.end() || (fits && (best->capacity() < bytes || it->capacity() < best->capacity())) ||
        (!fits && best->capacity() < bytes && it->capacity() > best->capacity()))
      best = it;
  }
  if (best == _spare.end()) return {};
  std::vector<uchar> out = std::move(*best);
  _spareBytes -= out.capacity();
  _spare.erase(best);
  return out;
}

void AnnotationPaintCache::_giveSpare(std::vector<uchar>&& buffer) {
  if (buffer.capacity() == 0 || _spareBytes + buffer.capacity() > kMaxSpareBytes) return;
  _spareBytes += buffer.capacity();
  _spare.push_back(std::move(buffer));
}

namespace {

// Qt fills glyphs of this many device pixels and more as outlines, at a hundred times the
// cost of its glyph images; a text at 4K and a zoom past 2 is that large.
constexpr double kOutlinedGlyphPixels = 64;
// Past this the glyph images would outgrow the screen; Qt's outlines are clipped to it.
constexpr double kMaxGlyphImagePixels = 1024;
constexpr int kGlyphPhases = 4;

// Lays `line` on from the font's own glyph images where Qt would fill its glyphs as
// outlines: an unturned text of 64 device pixels and more. False where Qt draws it as well
// or better.
bool drawGlyphImages(QPainter& c, const QTextLayout& line, QPointF topLeft) {
  const QPaintDevice* device = c.device();
  if (!device) return false;
  const double dpr = device->devicePixelRatioF();
  const QTransform t = c.worldTransform() * QTransform::fromScale(dpr, dpr);
  if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0) || !(dpr > 0)) return false;
  const double pixels = line.font().pixelSize() * std::sqrt(t.m11() * t.m22());
  if (!(pixels >= kOutlinedGlyphPixels) || pixels > kMaxGlyphImagePixels) return false;
  const QColor pen = c.pen().color();
  if (pen.alpha() == 0) return true;
  QRgb shade[256];
  shadeTable(shade, pen.rgb(), pen.alphaF());
  const QTransform glyphScale = QTransform::fromScale(t.m11(), t.m22());
  const QRectF screen(QPointF(0, 0), QSizeF(devicePixels(*device)));
  c.save();
  c.resetTransform();
  c.scale(1 / dpr, 1 / dpr);
  for (const QGlyphRun& run : line.glyphRuns()) {
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    // A glyph's cover and its corner from the glyph's origin; its images in the text's
    // colour, one for each quarter pixel it may start at across.
    struct Shaded {
      QImage cover, own;  // `own`: a glyph of its own colours
      QPoint corner;
      QImage phases[kGlyphPhases];
    };
    QHash<quint32, Shaded> shaded;
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      const QPointF origin = t.map(topLeft + positions[i]);
      if (!std::isfinite(origin.x()) || !std::isfinite(origin.y()) || std::abs(origin.x()) > 1e9 ||
          std::abs(origin.y()) > 1e9)
        continue;
      auto found = shaded.find(glyphs[i]);
      if (found == shaded.end()) {
        Shaded g;
        // The image covers the glyph's outline from its control points, to whole pixels.
        const QRectF box = glyphScale.mapRect(font.pathForGlyph(glyphs[i]).controlPointRect());
        g.corner = QPoint(static_cast<int>(std::floor(box.left())), static_cast<int>(std::floor(box.top())));
        const QImage alpha = font.alphaMapForGlyph(glyphs[i], QRawFont::PixelAntialiasing, glyphScale);
        if (alpha.format() == QImage::Format_ARGB32_Premultiplied)
          g.own = alpha;
        else if (!alpha.isNull())
          g.cover = alpha.format() == QImage::Format_Alpha8 || alpha.format() == QImage::Format_Grayscale8
                        ? alpha
                        : alpha.convertToFormat(QImage::Format_Alpha8);
        found = shaded.insert(glyphs[i], std::move(g));
      }
      Shaded& g = *found;
      // Across, the glyph starts at a quarter pixel, as Qt places its glyph images; down, on
      // the whole pixel of its baseline.
      const double x = std::floor(origin.x() * kGlyphPhases + 0.5) / kGlyphPhases;
      const int whole = static_cast<int>(std::floor(x));
      const int phase = static_cast<int>((x - whole) * kGlyphPhases);
      const QImage* image = &g.own;
      if (!g.cover.isNull()) {
        QImage& shadedPhase = g.phases[phase];
        if (shadedPhase.isNull()) {
          // A part of each pixel's cover passes to the next one: the glyph moved by the phase.
          const int w = g.cover.width(), h = g.cover.height();
          shadedPhase = QImage(w + 1, h, QImage::Format_ARGB32_Premultiplied);
          for (int y = 0; y < h; ++y) {
            const uchar* from = g.cover.constScanLine(y);
            QRgb* to = reinterpret_cast<QRgb*>(shadedPhase.scanLine(y));
            int before = 0;
            for (int px = 0; px <= w; ++px) {
              const int here = px < w ? from[px] : 0;
              to[px] = shade[(here * (kGlyphPhases - phase) + before * phase + kGlyphPhases / 2) / kGlyphPhases];
              before = here;
            }
          }
        }
        image = &shadedPhase;
      }
      if (image->isNull()) continue;
      const QPoint at = QPoint(whole, static_cast<int>(std::lround(origin.y()))) + g.corner;
      if (!screen.intersects(QRectF(at, image->size()))) continue;
      c.drawImage(at, *image);
    }
  }
  c.restore();
  return true;
}

void drawLine(QPainter& c, const QTextLayout& line, QPointF topLeft) {
  if (!drawGlyphImages(c, line, topLeft)) line.draw(&c, topLeft);
}

}  // namespace

// A text laid out once, for a pill that must be measured before the text is drawn on it,
// or for the frames after.
struct AnnotationPaintCache::KeptText {
  std::vector<std::unique_ptr<QTextLayout>> lines;
  AnnotationTextMetrics metrics;
  void draw(QPainter& c, QPointF topLeft) const {
    for (const auto& line : lines) drawLine(c, *line, topLeft);
  }
};

namespace {

// Kept layouts are let go all at once past this many.
constexpr qsizetype kMaxKeptTexts = 2048;

std::shared_ptr<const AnnotationPaintCache::KeptText> layOutAnnotationText(const QString& text, double fontSize,
                                                                           int weight) {
  const QFont font = annotationFont(fontSize, weight);
  auto out = std::make_shared<AnnotationPaintCache::KeptText>();
  out->lines = layOut(text, font, out->metrics.width);
  out->metrics.height = 1.2 * font.pixelSize() * static_cast<double>(out->lines.size());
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
  for (const auto& line : layOut(text, font, width)) drawLine(c, *line, topLeft);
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
  // Laid out once, for the pill and for the text on it.
  const auto text = layOutAnnotationText(line, kSize, 600);
  const AnnotationTextMetrics& m = text->metrics;
  c.save();
  c.setRenderHint(QPainter::Antialiasing, true);
  const QRectF pill(position.x + 14, position.y + 14, m.width + 24, m.height + 12);
  fillPill(c, std::nullopt, pill, 8, argbOf(color));
  c.setPen(peerLabelUsesBlackText(color) ? QColor(Qt::black) : QColor(Qt::white));
  text->draw(c, QPointF(position.x + 26, position.y + 20));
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
  ++cache->_paints;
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
    QImage& scene = cache->_scene;
    const int w = pixels.width(), h = pixels.height();
    // The kept pixels stay where they are; the origin moves against the pan, and what the
    // pan uncovers lands where the pixels that left the device were.
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    const QPoint origin(wrap(cache->_sceneOrigin.x() - shift.x(), w), wrap(cache->_sceneOrigin.y() - shift.y(), h));
    cache->_sceneOrigin = origin;
    const QRect all(QPoint(0, 0), pixels);
    const QRegion uncovered = QRegion(all).subtracted(QRegion(all.translated(shift)));
    for (const QPoint& piece : framePieces(origin, pixels)) {
      // The device pixels that land in this piece of the frame without wrapping.
      const QRegion part = uncovered.intersected(all.translated(-piece));
      if (part.isEmpty()) continue;
      const QRegion target = part.translated(piece);
      for (const QRect& r : target)
        for (int y = r.top(); y <= r.bottom(); ++y)
          std::memset(reinterpret_cast<QRgb*>(scene.scanLine(y)) + r.left(), 0, size_t(r.width()) * sizeof(QRgb));
      QPainter lp(&scene);
      lp.setClipRegion(target);
      lp.setRenderHints(c.renderHints());
      lp.setFont(c.font());
      lp.setWorldTransform(c.worldTransform() * QTransform::fromTranslate(piece.x(), piece.y()));
      _strokeLayers = true;
      _cullTo = target;
      _deviceOffset = piece;
      paintAll(lp);
      _deviceOffset = {};
      _cullTo.reset();
      _strokeLayers = false;
    }
    cache->_sceneKey = std::move(key);
    cache->_sceneItems = _in.drawings;
  } else {
    ++cache->_frame;
    // The last frame's buffer is refilled rather than a new one mapped for each frame.
    QImage scene = std::move(cache->_scene);
    cache->_sceneKey.reset();
    cache->_sceneOrigin = {};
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
    for (auto it = cache->_strokes.begin(); it != cache->_strokes.end();) {
      if (it->second.usedFrame == cache->_frame) {
        ++it;
        continue;
      }
      cache->_strokeBytes -= it->second.cover.sizeInBytes();
      cache->_giveSpare(std::move(it->second.cover.bytes));
      it = cache->_strokes.erase(it);
    }
    cache->_scene = std::move(scene);
    cache->_sceneKey = std::move(key);
    cache->_sceneItems = _in.drawings;
  }
  c.save();
  c.resetTransform();
  const QPoint origin = cache->_sceneOrigin;
  if (origin.isNull()) {
    c.drawImage(QPointF(0, 0), cache->_scene);
  } else {
    // Only a pan at a pixel ratio of 1 wraps the frame, so its pixels are the device's.
    const QRect all(QPoint(0, 0), pixels);
    for (const QPoint& piece : framePieces(origin, pixels)) {
      const QRect part = all.intersected(all.translated(-piece));
      if (!part.isEmpty()) c.drawImage(part.topLeft(), cache->_scene, part.translated(piece));
    }
  }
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
    const QRectF screen = QRectF(QPointF(0, 0), QSizeF(devicePixels(*dev))).translated(_deviceOffset);
    visible = visible.intersected(screen);
    // A line crossing the edge is kept a little beyond it, so a short pan still finds it.
    kept = kept.intersected(screen.adjusted(-kStrokeLayerMargin, -kStrokeLayerMargin, kStrokeLayerMargin,
                                            kStrokeLayerMargin));
  }
  const QRect need = visible.translated(-QPointF(shift)).toAlignedRect();
  if (need.isEmpty()) return true;
  const QRgb rgb = devicePen.color().rgba();
  const bool aa = c.testRenderHint(QPainter::Antialiasing);
  const double alpha = std::clamp(static_cast<double>(held->opacity()) / 100.0, 0.0, 1.0);
  const double width = devicePen.widthF() * dpr;

  auto found = cache->_strokes.find(held.get());
  AnnotationPaintCache::StrokeLayer* layer = nullptr;
  bool panned = false;  // kept for this view, but the view moved past it
  if (found != cache->_strokes.end()) {
    auto& e = found->second;
    if (e.item == held && e.m11 == local.m11() * dpr && e.m12 == local.m12() * dpr && e.m21 == local.m21() * dpr &&
        e.m22 == local.m22() * dpr && std::abs(e.fx - fx) < kSubpixelTolerance &&
        std::abs(e.fy - fy) < kSubpixelTolerance && e.width == width && e.color == rgb && e.antialias == aa) {
      panned = !e.covered.contains(need);
      if (!panned) {
        layer = &e;
        // A frame painted in pieces meets a line once a piece.
        if (e.hitPaint != cache->_paints) ++cache->_strokeHits;
        e.hitPaint = cache->_paints;
      }
    }
  }
  LineCover fresh;
  QRect render = need;
  if (!layer) {
    // The first frame of a view covers only what shows; once the view pans past that, the
    // line is covered a little beyond the edge, so the pans after find it.
    if (panned) render = kept.translated(-QPointF(shift)).toAlignedRect().united(need);
    QPolygonF physical = poly;
    const QPointF to = QPointF(shift) + QPointF(render.topLeft());
    for (QPointF& p : physical) p = p * dpr - to;
    if (found != cache->_strokes.end()) {
      cache->_strokeBytes -= found->second.cover.sizeInBytes();
      cache->_giveSpare(std::move(found->second.cover.bytes));
      cache->_strokes.erase(found);
    }
    fresh.bytes = cache->_takeSpare(size_t(render.width()) * size_t(render.height()));
    coverLine(fresh, physical, render.size(), width, aa);
    if (cache->_strokeBytes + fresh.sizeInBytes() <= kMaxStrokeLayerBytes) {
      AnnotationPaintCache::StrokeLayer e;
      e.item = held;
      e.m11 = local.m11() * dpr;
      e.m12 = local.m12() * dpr;
      e.m21 = local.m21() * dpr;
      e.m22 = local.m22() * dpr;
      e.fx = fx;
      e.fy = fy;
      e.width = width;
      e.color = rgb;
      e.antialias = aa;
      e.covered = render;
      e.hitPaint = cache->_paints;
      e.cover = std::move(fresh);
      cache->_strokeBytes += e.cover.sizeInBytes();
      layer = &cache->_strokes.emplace(held.get(), std::move(e)).first->second;
    }
  }
  const LineCover& cover = layer ? layer->cover : fresh;
  const QRect covered = layer ? layer->covered : render;
  if (layer) layer->usedFrame = cache->_frame;
  const QPoint at = shift + covered.topLeft();
  if (const Direct direct = plainImage(c, _cullTo)) {
    QRgb shade[256];
    shadeTable(shade, rgb, alpha);
    for (const QRect& part : direct.parts)
      blendMask(*direct.image, at, cover.bytes, cover.rows, cover.width, shade[255], part, shade);
  } else {
    const QImage image = coverImage(cover, covered.size(), rgb, alpha);
    c.save();
    c.resetTransform();
    c.scale(1 / dpr, 1 / dpr);
    c.drawImage(at, image);
    c.restore();
  }
  if (!layer) cache->_giveSpare(std::move(fresh.bytes));
  return true;
}

std::shared_ptr<const AnnotationPaintCache::KeptText> AnnotationPainter::_laidOut(const QString& text,
                                                                                  double fontSize,
                                                                                  int weight) const {
  AnnotationPaintCache* cache = _in.cache.get();
  // Without a cache (an export, perhaps off the UI thread) the layouts are kept for this
  // paint only: risk/reward labels of one ratio and size are laid out once a frame.
  QHash<QString, std::shared_ptr<const AnnotationPaintCache::KeptText>>& texts = cache ? cache->_texts : _frameTexts;
  const QString key = QString::number(annotationPixelSize(fontSize)) + QLatin1Char('/') + QString::number(weight) +
                      QLatin1Char('/') + text;
  if (const auto found = texts.constFind(key); found != texts.cend()) {
    if (cache) ++cache->_textHits;
    return *found;
  }
  if (texts.size() >= kMaxKeptTexts) texts.clear();
  auto laid = layOutAnnotationText(text, fontSize, weight);
  texts.insert(key, laid);
  return laid;
}

void AnnotationPainter::_paintOne(QPainter& c, const DrawingItem& item, const Extents& ex, const DrawingPtr* held) const {
  const QTransform& t = c.worldTransform();
  const bool selected = _in.selectedId && item.id() == *_in.selectedId;
  // Items that cannot reach the device, or the strips a pan uncovered, are passed over; a
  // selected one keeps its marks, which reach beyond it.
  // A piece of a wrapped frame sees the device where its pixels land in it.
  const QRectF view = visibleArea(c).translated(_deviceOffset);
  auto outOfSight = [&](const QRectF& reach, bool strips = true) {
    const QRectF device = reach.adjusted(-2, -2, 2, 2);
    if (!std::isfinite(device.left()) || !std::isfinite(device.top()) || !std::isfinite(device.right()) ||
        !std::isfinite(device.bottom()) || std::abs(device.left()) > 1e9 || std::abs(device.top()) > 1e9 ||
        std::abs(device.right()) > 1e9 || std::abs(device.bottom()) > 1e9)
      return false;
    if (!view.isEmpty() && !view.intersects(device)) return true;
    return strips && _cullTo && !_cullTo->intersects(device.toAlignedRect());
  };
  if (!selected && (!view.isEmpty() || _cullTo))
    if (const auto bounds = paintedBounds(item, -ex.leftMargin, ex.width + ex.rightMargin))
      if (outOfSight(t.mapRect(*bounds))) return;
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
      QPolygonF poly(static_cast<qsizetype>(s.points.size()));
      double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
      // The map of an affine transform written out, as QTransform::map computes it, so the
      // thousands of points of a line cost no call each.
      const bool affine = local.type() <= QTransform::TxShear;
      const double m11 = local.m11(), m12 = local.m12(), m21 = local.m21(), m22 = local.m22(), dx = local.dx(),
                   dy = local.dy();
      QPointF* out = poly.data();
      for (const Offset& p : s.points) {
        const double qx = p.x * sx, qy = p.y * sy;
        const QPointF d =
            affine ? QPointF(m11 * qx + m21 * qy + dx, m12 * qx + m22 * qy + dy) : local.map(QPointF(qx, qy));
        if (!std::isfinite(d.x()) || !std::isfinite(d.y())) {
          painted = false;
          break;
        }
        minX = std::min(minX, d.x());
        maxX = std::max(maxX, d.x());
        minY = std::min(minY, d.y());
        maxY = std::max(maxY, d.y());
        *out++ = d;
      }
      if (!painted) break;
      const QPen pen = itemPen(item);
      // Strokes wholly off screen cost a full stroking pass for nothing.
      const double pad = pen.widthF() * _effectiveScale + 2;
      // A kept line is laid on clipped to the strips for next to nothing, and stays in use.
      if (!selected && outOfSight(QRectF(QPointF(minX - pad, minY - pad), QPointF(maxX + pad, maxY + pad)), false))
        break;
      const QRectF device = view;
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
      // Drawn on the device's own pixels, whatever its pixel ratio.
      const double dpr = c.device() ? c.device()->devicePixelRatioF() : 1.0;
      if (!(dpr > 0) || !std::isfinite(dpr)) break;
      const double half = devicePen.widthF() / 2 + 2;
      QRectF onDevice(QPointF((minX - half) * dpr, (minY - half) * dpr),
                      QPointF((maxX + half) * dpr, (maxY + half) * dpr));
      if (!device.isEmpty()) onDevice = onDevice.intersected(QRectF(QPointF(0, 0), QSizeF(devicePixels(*c.device()))));
      if (_cullTo) onDevice = onDevice.intersected(QRectF(_cullTo->boundingRect()));
      const QRect area = onDevice.toAlignedRect();
      if (area.isEmpty()) break;
      QPolygonF physical = poly;
      if (dpr != 1.0)
        for (QPointF& p : physical) p *= dpr;
      const bool aa = c.testRenderHint(QPainter::Antialiasing);
      if (const Direct d = plainImage(c, _cullTo); d && devicePen.widthF() * dpr >= 2) {
        // Blended straight into the image: no layer to fill and lay over.
        QColor color = opaque;
        color.setAlphaF(alpha);
        blendLine(d, area, physical, devicePen.widthF() * dpr / 2, aa, qPremultiply(color.rgba()), _scratch);
        break;
      }
      const QImage layer = freehandLayer(physical, area, devicePen.widthF() * dpr, opaque.rgb(), alpha, aa);
      c.save();
      c.resetTransform();
      c.scale(1 / dpr, 1 / dpr);
      c.drawImage(area.topLeft(), layer);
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
      const QPointF wing1(a.end.x - head * std::cos(theta - kWing), a.end.y - head * std::sin(theta - kWing));
      const QPointF wing2(a.end.x - head * std::cos(theta + kWing), a.end.y - head * std::sin(theta + kWing));
      strokeLines(c, _cullTo, pen,
                  {QLineF(pt(a.start), pt(a.end)), QLineF(pt(a.end), wing1), QLineF(pt(a.end), wing2)});
      break;
    }
    case DrawingKind::line: {
      const auto& l = static_cast<const LineDrawing&>(item);
      if (!finiteOnDevice(t, {l.start, l.end})) {
        painted = false;
        break;
      }
      strokeLines(c, _cullTo, itemPen(item), {QLineF(pt(l.start), pt(l.end))});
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
      strokeLines(c, _cullTo, itemPen(item), {QLineF(pt(from), pt(to))});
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
      strokeLines(c, _cullTo, itemPen(item), {QLineF(pt(r.start), pt(to))});
      break;
    }
    case DrawingKind::rectangle: {
      const auto& r = static_cast<const RectangleDrawing&>(item);
      const QTransform local = QTransform().translate(r.cx, r.cy).rotateRadians(r.rotation()) * t;
      if (!finiteTransform(local) || !finiteOnDevice(local, {{-r.w / 2, -r.h / 2}, {r.w / 2, r.h / 2}})) {
        painted = false;
        break;
      }
      const QPen pen = itemPen(item);
      const double hw = r.w / 2, hh = r.h / 2;
      if (blendOutline(c, _cullTo, local, pen, {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}, _scratch)) break;
      c.save();
      c.setTransform(local);
      c.setPen(pen);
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
      const QString content = QString::fromStdString(x.text);
      const QPointF topLeft(-x.initialW / 2, -x.initialH / 2);
      const double f = std::min(static_cast<double>(x.fontSize), kMaxPaintedSize);
      if (!selected) {
        // Before it is laid out, a text is known to be no wider than four of its size a
        // character, and as high as its lines.
        qsizetype lines = 1, longest = 0, run = 0;
        for (const QChar ch : content) {
          if (ch == QLatin1Char('\n')) {
            ++lines, run = 0;
          } else {
            longest = std::max(longest, ++run);
          }
        }
        const double size = annotationPixelSize(f);
        const QRectF most(topLeft,
                          QSizeF(4 * size * static_cast<double>(longest), 1.2 * size * static_cast<double>(lines)));
        if (outOfSight(local.mapRect(most.adjusted(-f, -f, f, f)))) break;
      }
      const auto text = _laidOut(content, static_cast<double>(x.fontSize), 400);
      if (!selected) {
        // The text, not its box, says where it is: a peer's box may be smaller than its text.
        const QRectF reach = local.mapRect(QRectF(topLeft, QSizeF(text->metrics.width, text->metrics.height))
                                               .adjusted(-f, -f, f, f));
        if (outOfSight(reach)) break;
      }
      const double alpha = std::clamp(static_cast<double>(x.opacity()) / 100.0, 0.0, 1.0);
      c.save();
      c.setTransform(local);
      c.setPen(colors::withOpacity(rgbOf(x.color()), alpha));
      text->draw(c, topLeft);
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
      const Direct direct = t.type() <= QTransform::TxScale ? plainImage(c, _cullTo) : Direct{};
      auto zone = [&](double a, double b, QRgb rgb) {
        const QRectF area(QPointF(left, std::min(a, b)), QPointF(right, std::max(a, b)));
        const QRectF onDevice = t.mapRect(area);
        if (direct && withinReach(onDevice.topLeft()) && withinReach(onDevice.bottomRight())) {
          const double dpr = direct.image->devicePixelRatioF();
          for (const QRect& part : direct.parts)
            blendRect(*direct.image, part, QRectF(onDevice.topLeft() * dpr, onDevice.bottomRight() * dpr),
                      qPremultiply(hexAlpha(rgb, 0.12).rgba()));
          return;
        }
        c.fillRect(area, hexAlpha(rgb, 0.12));
      };
      zone(s.entry, s.stop, 0xEF4444);
      zone(s.entry, s.take, 0x10B981);
      QPen pen;
      pen.setWidthF(1.5);
      pen.setCapStyle(Qt::RoundCap);
      auto level = [&](double y, QRgb rgb) {
        pen.setColor(hexAlpha(rgb, 0.75));
        strokeLines(c, _cullTo, pen, {QLineF(QPointF(left, y), QPointF(right, y))});
      };
      level(s.entry, 0x3B82F6);
      level(s.stop, 0xEF4444);
      level(s.take, 0x10B981);
      const QString label = QStringLiteral("RR: ") + QString::fromStdString(stretchRatioText(s));
      const double f = stretchLabelFontSize(s.lineWidth());
      const auto text = _laidOut(label, f, 600);
      const AnnotationTextMetrics& m = text->metrics;
      const QRectF pill(right + 4, s.entry - m.height / 2 - 0.25 * f, m.width + f, m.height + 0.5 * f);
      fillPill(c, _cullTo, pill, 0.4 * f, hexAlpha(0x3B82F6, 0.92));
      c.setPen(QColor(Qt::white));
      text->draw(c, QPointF(right + 4 + 0.5 * f, s.entry - m.height / 2));
      break;
    }
  }
  if (painted && selected) _paintSelectionBox(c, item);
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
