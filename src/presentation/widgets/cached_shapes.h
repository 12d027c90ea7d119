#pragma once
// Small anti-aliased shapes (icons, rounded chips, badges) drawn from pictures made once:
// a grid frame paints hundreds of them, and rasterising each path every frame costs more
// than the rest of the frame. A picture is kept per shape, size and sub-pixel position, so
// the result matches painting the shape in place.
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

#include <cstdint>

namespace vp {

struct CachedShapeKey {
  uint32_t kind = 0;   // the caller's shape kind (an icon, a chip, ...)
  QRgb color = 0;
  uint32_t extra = 0;  // anything else the shape depends on (a radius in 1/64 px, a state)
};

namespace cached_shapes_detail {
// Where `box` lands on the device and the picture for it, or null when the painter's
// transform is not a plain move and scale (then the caller paints in place).
struct Slot {
  QPixmap* picture = nullptr;
  QPointF at;        // where to draw the picture, in the painter's coordinates
  QPointF offset;    // the box's sub-pixel position inside the picture, in logical pixels
  bool fresh = false;  // the picture is new and must be painted
  bool usable = false;
};
Slot slotFor(QPainter& painter, const QRectF& box, const CachedShapeKey& key);
}  // namespace cached_shapes_detail

// Draws what `paint(painter, box)` draws, from the kept picture of it. `paint` must depend
// only on the key and the box's size.
template <class Paint>
void drawCachedShape(QPainter& painter, const QRectF& box, const CachedShapeKey& key, Paint&& paint) {
  auto slot = cached_shapes_detail::slotFor(painter, box, key);
  if (!slot.usable) {
    paint(painter, box);
    return;
  }
  if (slot.fresh) {
    QPainter p(slot.picture);
    paint(p, QRectF(slot.offset, box.size()));
  }
  painter.drawPixmap(slot.at, *slot.picture);
}

// A rounded rectangle filled with `color`, anti-aliased, no pen.
void drawCachedRoundedRect(QPainter& painter, const QRectF& box, double radius, const QColor& color);

}  // namespace vp

namespace vp {
// paintMaterialIcon of `name` into `box`, from a kept picture of it.
void drawCachedMaterialIcon(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);
}  // namespace vp
