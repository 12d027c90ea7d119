/*
 * Keeps small shapes as ready pixmaps, keyed by look, device size, scale and sub-pixel position,
 * so equal shapes share one picture wherever they are drawn. The public functions build a key and
 * a paint routine; slotFor() finds or creates the matching picture and works out where it goes.
 */
#include "presentation/widgets/cached_shapes.h"

#include "presentation/utils/material_icons.h"

#include <QHash>
#include <QPaintDevice>

#include <cmath>
#include <unordered_map>

namespace vp {

namespace cached_shapes_detail {

namespace {

// Positions and sizes in 1/64 device pixels: finer than anti-aliasing can show.
constexpr double kSteps = 64.0;
// Pictures kept at most; past this the cache starts again (chips of many widths).
constexpr size_t kMaxPictures = 2048;

struct FullKey {
  uint32_t kind;
  QRgb color;
  uint32_t extra;
  int32_t w, h;    // size in device steps
  int16_t fx, fy;  // sub-pixel position in steps
  int32_t scale;   // device pixels per logical pixel, in steps
  bool operator==(const FullKey&) const = default;
};

// Fields are mixed in a fixed order, so swapped width and height hash differently. A collision
// costs only time, as FullKey's equality decides.
struct FullKeyHash {
  size_t operator()(const FullKey& k) const noexcept {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
      h ^= v;
      h *= 1099511628211ull;
    };
    mix(k.kind);
    mix(k.color);
    mix(k.extra);
    mix(uint32_t(k.w));
    mix(uint32_t(k.h));
    mix(uint16_t(k.fx));
    mix(uint16_t(k.fy));
    mix(uint32_t(k.scale));
    return size_t(h);
  }
};

std::unordered_map<FullKey, QPixmap, FullKeyHash>& pictures() {
  static std::unordered_map<FullKey, QPixmap, FullKeyHash> cache;
  return cache;
}

}  // namespace

// The returned picture pointer aims into the cache: it survives later insertions, but not the
// clear() a later miss can trigger, so use it before asking for another slot.
Slot slotFor(QPainter& painter, const QRectF& box, const CachedShapeKey& key) {
  Slot slot;
  const QTransform& t = painter.deviceTransform();
  // Rotated, sheared, mirrored or unevenly scaled painters and empty boxes leave here before
  // `usable` is set.
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m11() != t.m22() || box.isEmpty()) return slot;
  const double s = t.m11();
  const QPointF device = t.map(box.topLeft());
  const double ix = std::floor(device.x()), iy = std::floor(device.y());
  // Example: scale 1.5, no translation, a 20 x 10 box at (10.25, 4) maps to device (15.375, 6),
  // giving w 1920, h 960, fx 24, fy 0, scale 96. The picture is 32 x 16 pixels, `at` is (10, 4)
  // and `offset` (0.25, 0).
  FullKey k{key.kind,
            key.color,
            key.extra,
            int32_t(std::lround(box.width() * s * kSteps)),
            int32_t(std::lround(box.height() * s * kSteps)),
            int16_t(std::lround((device.x() - ix) * kSteps)),
            int16_t(std::lround((device.y() - iy) * kSteps)),
            int32_t(std::lround(s * kSteps))};
  auto& cache = pictures();
  auto it = cache.find(k);
  if (it == cache.end()) {
    if (cache.size() >= kMaxPictures) cache.clear();
    const QSize pixels(int(std::ceil(k.w / kSteps + k.fx / kSteps)) + 1, int(std::ceil(k.h / kSteps + k.fy / kSteps)) + 1);
    QPixmap picture(pixels);
    picture.setDevicePixelRatio(s);
    picture.fill(Qt::transparent);
    it = cache.emplace(k, std::move(picture)).first;
    // Marks a picture that is still blank.
    slot.fresh = true;
  }
  slot.picture = &it->second;
  slot.offset = QPointF(k.fx / kSteps / s, k.fy / kSteps / s);
  slot.at = t.inverted().map(QPointF(ix, iy));
  slot.usable = true;
  return slot;
}

}  // namespace cached_shapes_detail

void drawCachedRoundedRect(QPainter& painter, const QRectF& box, double radius, const QColor& color) {
  // Radius counts in 1/64 logical units (8 becomes 512); the scale is already part of the full
  // key.
  const CachedShapeKey key{0x52524354u /* rounded rect */, color.rgba(), uint32_t(std::lround(radius * 64))};
  drawCachedShape(painter, box, key, [&](QPainter& p, const QRectF& b) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(b, radius, radius);
  });
}

void drawCachedMaterialIcon(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
  // Icon names get small numbers of their own, so two names never share a picture.
  static QHash<QString, uint32_t> numbers;
  auto it = numbers.constFind(name);
  // A number is the count of names before it, and entries are never removed, so it stays valid
  // after the pictures are cleared.
  if (it == numbers.constEnd()) it = numbers.insert(name, uint32_t(numbers.size()));
  const CachedShapeKey key{0x4d490000u + *it, color.rgba(), 0};
  drawCachedShape(painter, box, key, [&](QPainter& p, const QRectF& b) { paintMaterialIcon(p, name, b, color); });
}

}  // namespace vp
