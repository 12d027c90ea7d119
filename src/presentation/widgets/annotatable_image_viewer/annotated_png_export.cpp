/*
 * Turns encoded screenshot bytes and a list of drawings into a PNG held in memory. The shot is
 * decoded first, because its pixel size decides how far the picture may grow; then the area to
 * cover is worked out from the drawings' bounds. The painter is shifted by that area's corner, so
 * the shot and the drawings keep their image coordinates while margins appear around them. The
 * shot is drawn before the drawings, and the result is encoded last. No state is kept between
 * calls, and a failure comes back as text in the result with no image set.
 */
#include "presentation/widgets/annotatable_image_viewer/annotated_png_export.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "domain/annotation/annotation_hit_test.h"
#include "presentation/widgets/annotation/annotation_painter.h"

namespace vp::annotation {
namespace {

// Starts inside out, with the minimums at plus infinity and the maximums at minus infinity. The
// first finite point therefore sets all four sides, and a box that took no point can be told by
// its minimum exceeding its maximum.
struct Bounds {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  // A peer or a stored file may carry anything: infinities would grow the picture without
  // end and NaN compares false either way, so neither counts.
  void include(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  void include(Offset p) { include(p.x, p.y); }

  // Takes a box by its centre and full size, with the rotation in radians about that centre. A box
  // of 4 x 2 at the origin turned by a quarter circle has its corner (-2, -1) land on (1, -2) and
  // (2, 1) on (-1, 2), so it covers 2 x 4.
  void includeRect(double cx, double cy, double w, double h, double rotation) {
    const double hw = w / 2, hh = h / 2;
    if (rotation == 0) {
      include(cx - hw, cy - hh);
      include(cx + hw, cy + hh);
      return;
    }
    const double c = std::cos(rotation), s = std::sin(rotation);
    // Once the box is turned, any corner may be the outermost one on a side, so two opposite
    // corners are no longer enough.
    for (const auto& [sx, sy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
      const double lx = sx * hw, ly = sy * hh;
      include(cx + lx * c - ly * s, cy + lx * s + ly * c);
    }
  }
};

// A boxed stroke's points are relative to its centre at the drawn size; they count where the
// painter puts them, scaled to the box and turned with it.
void includePencil(Bounds& b, const PencilPermanent& s) {
  // Without all four box values the points are taken as image coordinates already and need no
  // placing.
  if (!(s.cx && s.cy && s.w && s.h)) {
    for (const Offset& p : s.points) b.include(p);
    return;
  }
  const double sx = pencilScale(s.w, s.startW), sy = pencilScale(s.h, s.startH);
  const double c = std::cos(s.rotation()), sn = std::sin(s.rotation());
  for (const Offset& p : s.points) {
    // Scaling comes before turning: the two factors belong to the stroke's own axes, and in the
    // other order unequal factors would skew it.
    const double x = p.x * sx, y = p.y * sy;
    b.include(*s.cx + x * c - y * sn, *s.cy + x * sn + y * c);
  }
}

}  // namespace

QRectF bboxOfDrawings(const DrawingList& drawings) {
  Bounds b;
  for (const DrawingPtr& d : drawings) {
    if (!d) continue;
    switch (d->kind()) {
      case DrawingKind::pencilPermanent:
        includePencil(b, static_cast<const PencilPermanent&>(*d));
        break;
      case DrawingKind::pencilTemp:
        for (const LaserPoint& p : static_cast<const PencilTemp&>(*d).points) b.include(p.position);
        break;
      case DrawingKind::arrow: {
        const auto& a = static_cast<const ArrowDrawing&>(*d);
        b.include(a.start);
        b.include(a.end);
        if (a.mid) b.include(*a.mid);
        break;
      }
      case DrawingKind::line: {
        const auto& l = static_cast<const LineDrawing&>(*d);
        b.include(l.start);
        b.include(l.end);
        break;
      }
      case DrawingKind::horizontalRay: {
        const auto& r = static_cast<const HorizontalRay&>(*d);
        b.include(r.start);
        b.include(r.end);
        break;
      }
      case DrawingKind::horizontalLine:
        // Only the start point counts here, so whatever length the painter gives the line does not
        // widen the picture.
        b.include(static_cast<const HorizontalLine&>(*d).start);
        break;
      case DrawingKind::rectangle: {
        const auto& r = static_cast<const RectangleDrawing&>(*d);
        b.includeRect(r.cx, r.cy, r.w, r.h, r.rotation());
        break;
      }
      case DrawingKind::text: {
        const auto& t = static_cast<const TextDrawing&>(*d);
        b.includeRect(t.cx, t.cy, t.w, t.h, t.rotation());
        break;
      }
      case DrawingKind::stretch: {
        const auto& s = static_cast<const StretchDrawing&>(*d);
        // The width is centred on x, and the height runs from the lowest to the highest of the
        // three levels, since take may lie on either side of entry. With x 100, width 144, entry
        // 200, stop 260 and take 80 the box covers x 28 to 172 and y 80 to 260.
        b.include(s.x - s.width / 2, std::min({s.entry, s.stop, s.take}));
        b.include(s.x + s.width / 2, std::max({s.entry, s.stop, s.take}));
        break;
      }
    }
  }
  // No point counted, so the sides are still infinite and inverted and must not leave this
  // function as a rectangle.
  if (b.minX > b.maxX || b.minY > b.maxY) return QRectF();
  return QRectF(QPointF(b.minX, b.minY), QPointF(b.maxX, b.maxY));
}

QRectF exportRectFor(double w, double h, const DrawingList& drawings) {
  const QRectF shot(0, 0, w, h);
  const QRectF b = bboxOfDrawings(drawings);
  // An all-zero box is what bboxOfDrawings gives when nothing counted; the screenshot is then
  // exported alone.
  const bool zero = b.left() == 0 && b.top() == 0 && b.right() == 0 && b.bottom() == 0;
  if (zero) return shot;
  // The inner call takes in whichever reaches further, the shot or the drawings, and the outer one
  // limits it. For a shot 800 wide and drawings from x -50 to 1500, left becomes -50 and right is
  // cut from 1500 to 1200, giving a width of 1250.
  const double left = std::max(std::min(0.0, b.left()), -w / 2);
  const double top = std::max(std::min(0.0, b.top()), -h / 2);
  const double right = std::min(std::max(w, b.right()), w + w / 2);
  const double bottom = std::min(std::max(h, b.bottom()), h + h / 2);
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

AnnotatedPngResult renderAnnotatedPng(const QByteArray& bytes, const DrawingList& drawings, Argb laserColor,
                                      int64_t laserWidth) {
  AnnotatedPngResult result;
  QImage shot;
  {
    // The buffer is declared before the reader that reads from it, so it also outlives it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.read(&shot) || shot.isNull()) {
      const QString why = reader.errorString();
      result.error = why.isEmpty() ? QStringLiteral("the screenshot could not be decoded") : why;
      return result;
    }
  }
  // Taken now because the shot is emptied further down, while its size is still needed for the
  // drawings and the grown flag.
  const double w = shot.width(), h = shot.height();
  if (!(w > 0) || !(h > 0)) {
    result.error = QStringLiteral("the screenshot has no pixels");
    return result;
  }
  const QRectF r = exportRectFor(w, h, drawings);
  const double outW = std::ceil(r.width()), outH = std::ceil(r.height());
  // This test has to come before the casts below: converting a double outside the range of int is
  // undefined behaviour.
  if (!std::isfinite(outW) || !std::isfinite(outH) || outW < 1 || outH < 1 || outW > INT32_MAX || outH > INT32_MAX) {
    result.error = QStringLiteral("the picture size %1 x %2 cannot be used").arg(r.width()).arg(r.height());
    return result;
  }
  QImage out(static_cast<int>(outW), static_cast<int>(outH), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) {
    result.error = QStringLiteral("a picture of %1 x %2 pixels could not be allocated").arg(outW).arg(outH);
    return result;
  }
  // A new QImage holds uninitialised memory, and the margins around the shot are otherwise left
  // unpainted.
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    // Moves the origin of image space to its place in the picture: with a left side of -50 the
    // shot starts at x 50.
    p.translate(-r.left(), -r.top());
    p.drawImage(QPointF(0, 0), shot);
    shot = QImage();  // released before the drawings need their memory
    AnnotationPaintInputs in;
    in.drawings = drawings;
    in.tool = DrawTool::select;
    in.laserColor = laserColor;
    in.laserWidth = laserWidth;
    // The size handed over is the screenshot's, not the grown picture's, because the drawings are
    // placed in the screenshot's coordinates. The painter ends with this block, before the picture
    // is encoded.
    AnnotationPainter(std::move(in)).paint(p, QSizeF(w, h));
  }
  QByteArray png;
  {
    QBuffer buffer(&png);
    // The buffer writes straight into png, so it is closed by the end of this block before the
    // bytes are moved out.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(out)) {
      result.error = writer.errorString();
      return result;
    }
  }
  AnnotatedPng image;
  image.png = std::move(png);
  image.width = out.width();
  image.height = out.height();
  image.grown = r != QRectF(0, 0, w, h);
  result.image = std::move(image);
  return result;
}

QString annotatedPngFileName(int64_t epochMs, bool grown) {
  return QStringLiteral("notes-") + QString::number(epochMs) + (grown ? QStringLiteral("-full.png") : QStringLiteral(".png"));
}

}  // namespace vp::annotation
