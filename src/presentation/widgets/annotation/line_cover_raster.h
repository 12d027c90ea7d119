#pragma once
// The annotation painter's own pixels: the cover of a line with round ends and turns, and
// the blending of covers, rectangles, pills and straight strokes straight into an image.
//
// What callers may rely on:
//  - A line's cover is by each pixel centre's distance d to the nearest segment: a line of
//    radius r covers clamp(r + 1/2 - d, 0, 1) anti-aliased, all or nothing (d < r) without.
//    Where it crosses itself or turns it covers once, so a translucent line shows no seams.
//  - The same bytes on every processor: the AVX2 paths do the same arithmetic (no fused
//    multiply-add) and round as the plain ones.
//  - Blending is source-over on premultiplied ARGB32, rounded as Qt's raster engine rounds,
//    so what is blended here matches what Qt would paint beside it.
//  - The functions taking a QPainter blend only into a detached premultiplied image painted
//    plainly (no opacity of its own, source-over, at most the strips of a pan as its clip);
//    elsewhere they leave the painting to Qt or say they cannot (false, an empty Direct).
//  - No widget, pixmap or shared state: they may run off the UI thread.
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRegion>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QColor;
class QPainter;
class QPen;
class QTransform;

namespace vp::annotation {

// A line's cover, one byte a pixel over a rectangle `width` wide, with the first and
// last pixel touched in each row.
struct LineCover {
  std::vector<uchar> bytes;
  std::vector<std::pair<int, int>> rows;
  int width = 0;
  size_t sizeInBytes() const { return bytes.capacity() + rows.capacity() * sizeof(rows[0]); }
};

// Where items may be blended straight into the pixels: a detached premultiplied image
// painted plainly (no opacity of its own, source-over), and the parts of it that may be
// painted (all of it, or the strips of a pan when they are the painter's clip).
struct Direct {
  QImage* image = nullptr;
  std::vector<QRect> parts;
  explicit operator bool() const { return image != nullptr; }
};
Direct plainImage(QPainter& c, const std::optional<QRegion>& strips);

// Whether a device point is near enough to blend at; far past it Qt's own clipping copes.
bool withinReach(const QPointF& p);

// An axis-aligned rectangle given in the image's physical pixels filled with `color`
// (premultiplied) within `bounds`, its edge pixels covered by the share of them inside, as
// Qt's anti-aliased fill covers them.
void blendRect(QImage& image, const QRect& bounds, const QRectF& r, QRgb color);

// Blends a cover (a mask from a line, `w` wide) at `origin` of `image` in `color`
// (premultiplied), only within `part` of the image; with `shade`, each cover m lays
// shade[m] over instead.
void blendMask(QImage& image, QPoint origin, const std::vector<uchar>& mask,
               const std::vector<std::pair<int, int>>& rows, int w, QRgb color, const QRect& part,
               const QRgb* shade = nullptr);

// A line through `poly` (physical pixels) with round ends and turns covering once, blended
// over `area` of the target's paintable parts in `color` (premultiplied). Its mask is
// `scratch`, all zeros before and after: the lines of one paint share one mask instead of
// mapping and clearing fresh memory for each.
void blendLine(const Direct& d, const QRect& area, const QPolygonF& poly, double radius, bool aa, QRgb color,
               LineCover& scratch);

// Straight lines in `pen` with round caps, each blended on its own as Qt strokes them:
// straight into the image when it can be, which skips Qt's stroker.
void strokeLines(QPainter& c, const std::optional<QRegion>& strips, const QPen& pen,
                 std::initializer_list<QLineF> lines);

// A pill in `color`: straight into the image where it can be, else by Qt's fill.
void fillPill(QPainter& c, const std::optional<QRegion>& strips, const QRectF& box, double radius,
              const QColor& color);

// A closed outline through `corners` with round joins, as one shape: straight into the
// image when it can be (true), else left to the caller (false).
bool blendOutline(QPainter& c, const std::optional<QRegion>& strips, const QTransform& local, const QPen& pen,
                  std::initializer_list<QPointF> corners, LineCover& scratch);

// The cover of a freehand line over a w x h area, its points and `width` in the area's
// pixels: where the line crosses itself it covers once. `out.bytes` is reused as it comes.
void coverLine(LineCover& out, const QPolygonF& poly, QSize size, double width, bool aa);

// Each cover m of a line in `rgb` at `alpha`, premultiplied.
void shadeTable(QRgb (&shade)[256], QRgb rgb, double alpha);

// A line's cover as a layer of `size` to lay over a device that cannot be blended into.
QImage coverImage(const LineCover& cover, QSize size, QRgb rgb, double alpha);

// A freehand line painted into a layer over `area`, its points, `width` and `area` all in
// the same pixels, in `rgb` at `alpha` throughout.
QImage freehandLayer(const QPolygonF& poly, const QRect& area, double width, QRgb rgb, double alpha, bool aa);

}  // namespace vp::annotation
