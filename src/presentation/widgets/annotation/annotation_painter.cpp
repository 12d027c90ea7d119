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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One segment a-b with its unit direction `u` and length, and the reciprocals of u's parts
// (0 where a part is too small to divide by).
struct Segment {
  QPointF a, b;
  double ux = 0, uy = 0, len = 0, rux = 0, ruy = 0;
};

// The stretch of the row at height `y` within `q` of the segment: the hull of its two end
// discs and the band between them, which is the row's whole share of the capsule since a
// capsule is convex. Empty when lo > hi.
struct RowSpan {
  double lo = INFINITY, hi = -INFINITY;
};
inline RowSpan capsuleRow(const Segment& g, double q, double y) {
  RowSpan s;
  for (const QPointF& end : {g.a, g.b}) {
    const double dy = y - end.y();
    const double half2 = q * q - dy * dy;
    if (half2 < 0) continue;
    const double half = std::sqrt(half2);
    s.lo = std::min(s.lo, end.x() - half);
    s.hi = std::max(s.hi, end.x() + half);
  }
  // The band: |cross(u, p - a)| <= q and 0 <= dot(u, p - a) <= len, each linear in x.
  const double dy = y - g.a.y();
  double lo = -INFINITY, hi = INFINITY;
  const double cross = g.ux * dy, along = g.uy * dy;
  if (g.ruy == 0) {
    if (std::abs(cross) > q) return s;
  } else {
    double x0 = (cross - q) * g.ruy, x1 = (cross + q) * g.ruy;
    if (x0 > x1) std::swap(x0, x1);
    lo = x0, hi = x1;
  }
  if (g.rux == 0) {
    if (along < 0 || along > g.len) return s;
  } else {
    double x0 = -along * g.rux, x1 = (g.len - along) * g.rux;
    if (x0 > x1) std::swap(x0, x1);
    lo = std::max(lo, x0), hi = std::min(hi, x1);
  }
  if (lo <= hi) {
    s.lo = std::min(s.lo, g.a.x() + lo);
    s.hi = std::max(s.hi, g.a.x() + hi);
  }
  return s;
}

// The rasteriser's pieces are laid into each of its entry points, which differ in the
// instructions they may use.
#define VP_INLINE inline __attribute__((always_inline))

// Whole pixels at or above, and at or below, `v` within [lo, hi], for the small ranges of
// a mask (one rounding instruction where the processor has it).
VP_INLINE int ceilWithin(double v, double lo, double hi) {
  v = v > lo ? v : lo;  // and a NaN goes to lo
  v = v < hi ? v : hi;
  return static_cast<int>(std::ceil(v));
}
VP_INLINE int floorWithin(double v, double lo, double hi) {
  v = v > lo ? v : lo;
  v = v < hi ? v : hi;
  return static_cast<int>(std::floor(v));
}

// Walks the pixels of a w x h grid within `radius` of the segment a-b (pixel centres at
// whole coordinates): `rim(x, y, coverage)` for each pixel of the anti-aliased rim, with
// the coverage 1..255, unless `done(x, y)` says it is full already, and `full(y, x0, x1)`
// for each run fully covered. Rows are cut from the capsule, so only its own pixels are
// visited. Beside the segment the distance is the one across it, which needs no square
// root; along a level segment it is the same for the whole row, so the rim of a level
// line comes as `run(y, x0, x1, coverage)` for its straight part. `ahead(y, x0, i0, i1, x1)`
// comes first for each row: x0..x1 within reach, i0..i1 of them full (none if i0 > i1).
template <typename Done, typename Rim, typename Full, typename Run, typename Ahead>
void capsulePixels(QPointF a, QPointF b, double radius, bool aa, int w, int h, Done&& done, Rim&& rim,
                   Full&& full, Run&& run, Ahead&& ahead) {
  const double outer = aa ? radius + 0.5 : radius;  // anything at all within this
  const double inner = aa ? radius - 0.5 : radius;  // fully covered within this
  const double outer2 = outer * outer;
  if (std::max(a.x(), b.x()) + outer < 0 || std::min(a.x(), b.x()) - outer > w - 1 ||
      std::max(a.y(), b.y()) + outer < 0 || std::min(a.y(), b.y()) - outer > h - 1)
    return;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double len = std::hypot(dx, dy);
  if (!(len > 0) || !std::isfinite(len)) return;
  Segment g{a, b, dx / len, dy / len, len};
  g.rux = std::abs(g.ux) < 1e-12 ? 0 : 1 / g.ux;
  g.ruy = std::abs(g.uy) < 1e-12 ? 0 : 1 / g.uy;
  const double invLen2 = 1 / (len * len), invLen = 1 / len;
  const int y0 = static_cast<int>(std::clamp(std::ceil(std::min(a.y(), b.y()) - outer), 0.0, double(h)));
  const int y1 = static_cast<int>(std::clamp(std::floor(std::max(a.y(), b.y()) + outer), -1.0, double(h - 1)));
  for (int y = y0; y <= y1; ++y) {
    const RowSpan o = capsuleRow(g, outer, y);
    if (!(o.lo <= o.hi)) continue;
    const int x0 = static_cast<int>(std::clamp(std::ceil(o.lo - 1e-9), 0.0, double(w)));
    const int x1 = static_cast<int>(std::clamp(std::floor(o.hi + 1e-9), -1.0, double(w - 1)));
    if (x0 > x1) continue;
    const double py = y - a.y();
    auto coverOf = [&](double d) { return static_cast<int>((aa ? std::min(outer - d, 1.0) : 1.0) * 255 + 0.5); };
    auto edge = [&](int x) {
      if (done(x, y)) return;
      const double px = x - a.x();
      const double t = (px * dx + py * dy) * invLen2;
      double d;
      if (t >= 0 && t <= 1) {
        d = std::abs(px * dy - py * dx) * invLen;
        if (!(d < outer)) return;
      } else {
        const double ex = t < 0 ? px : px - dx, ey = t < 0 ? py : py - dy;
        const double d2 = ex * ex + ey * ey;
        if (!(d2 < outer2)) return;
        d = std::sqrt(d2);
      }
      const int value = coverOf(d);
      if (value > 0) rim(x, y, value);
    };
    auto edges = [&](int from, int to) {
      if (from > to) return;
      if (dy == 0 && std::abs(py) < outer) {
        // A level segment: the same cover all along its straight part.
        const int s0 = std::max(from, ceilWithin(std::min(a.x(), b.x()), from, to + 1));
        const int s1 = std::min(to, floorWithin(std::max(a.x(), b.x()), from - 1, to));
        if (s0 <= s1) {
          for (int x = from; x < s0; ++x) edge(x);
          if (const int value = coverOf(std::abs(py)); value > 0) run(y, s0, s1, value);
          for (int x = s1 + 1; x <= to; ++x) edge(x);
          return;
        }
      }
      for (int x = from; x <= to; ++x) edge(x);
    };
    // Pixels deep inside are full; only the rim needs its distance.
    int i0 = 1, i1 = 0;
    if (inner > 0) {
      const RowSpan in = capsuleRow(g, inner, y);
      if (in.lo <= in.hi) {
        i0 = static_cast<int>(std::clamp(std::ceil(in.lo + 1e-9), double(x0), double(x1) + 1));
        i1 = static_cast<int>(std::clamp(std::floor(in.hi - 1e-9), double(x0) - 1, double(x1)));
      }
    }
    ahead(y, x0, i0, i1, x1);
    if (i0 > i1) {
      edges(x0, x1);
      continue;
    }
    edges(x0, i0 - 1);
    full(y, i0, i1);
    edges(i1 + 1, x1);
  }
}

// `n` bytes of full cover: most runs of a line's row are short, where a call to memset
// costs more than the stores.
VP_INLINE void fillFull(uchar* p, int n) {
  if (n >= 64) {
    std::memset(p, 255, size_t(n));
    return;
  }
  const uint64_t ones = ~uint64_t(0);
  if (n >= 8) {
    for (int i = 0; i + 8 <= n; i += 8) std::memcpy(p + i, &ones, 8);
    std::memcpy(p + n - 8, &ones, 8);
    return;
  }
  if (n >= 4) {
    const uint32_t four = ~uint32_t(0);
    std::memcpy(p, &four, 4);
    std::memcpy(p + n - 4, &four, 4);
    return;
  }
  if (n > 0) p[0] = p[n - 1] = p[n / 2] = 255;
}

// The coverage of a line through `poly` of `radius` (round ends and turns) over a w x h
// mask, one byte a pixel, the points given in the mask's pixels. Each pixel takes its
// distance to the nearest segment, so overlaps and turns cover once and the rim is
// anti-aliased once. The distance to a segment is the nearer of the distance to its ends
// and, beside it, the distance across it; so each point is drawn once as a disc and each
// segment as the band beside it, whose rim needs no square root. `rows` gets the first and
// last pixel touched in each row.
namespace raster {

// What every piece of one line shares. The pieces take it by value: a store of a byte may
// alias anything in memory, so values read through a reference would be read again after
// every pixel.
struct Grid {
  uchar* mask;
  std::pair<int, int>* rows;
  // A run of each row known to be full: a piece of the row within it is passed over, as a
  // line often crosses itself and consecutive pieces overlap; a row full from edge to edge
  // (a stored width at a deep zoom) costs a check, not a pass over it, for each point.
  std::pair<int, int>* full;
  int w, h;
  double outer, inner;  // anything at all within `outer`, full within `inner`
  bool aa;
};

// A whole pixel held within lo..hi. Rounding commutes with holding within whole bounds,
// so the full part of a row is rounded within the grid and then held within the row's
// pixels, which leaves it not waiting for them.
VP_INLINE int within(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A row is first held against its known full run, a test of two numbers, then its bytes.
VP_INLINE bool fullAlready(const Grid g, int y, int x0, int x1) {
  return x0 >= g.full[y].first && x1 <= g.full[y].second;
}

// Whether the pixels x0..x1 (x0 <= x1) of row y are all fully covered: a piece of a line
// that has crossed itself often lies wholly within what it covered before, which a look at
// the bytes tells for less than working out the piece's own bounds. The loads stay within
// x0..x1.
VP_INLINE bool coveredAlready(const Grid g, int y, int x0, int x1) {
  const uchar* p = g.mask + size_t(y) * size_t(g.w) + x0;
  const int n = x1 - x0 + 1;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i ones = _mm_set1_epi8(-1);
    for (int i = 0; i + 16 < n; i += 16)
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), ones)) != 0xFFFF)
        return false;
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), ones)) ==
           0xFFFF;
  }
#endif
  if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    if ((a & b) != ~uint64_t(0)) return false;
    for (int i = 8; i < n - 8; ++i)
      if (p[i] != 255) return false;
    return true;
  }
  for (int i = 0; i < n; ++i)
    if (p[i] != 255) return false;
  return true;
}

// Lays the pixels x0..x1 of row y on, i0..i1 of them full; `cover(x)` gives the others.
template <typename Cover>
VP_INLINE void lay(const Grid g, int y, int x0, int x1, int i0, int i1, const Cover cover) {
  uchar* const row = g.mask + size_t(y) * size_t(g.w);
  auto edges = [row, cover](int from, int to) {
    // Without branches: which pixels a rim covers, and how much, follows no pattern.
    for (int x = from; x <= to; ++x) {
      double c = cover(x);
      c = c < 1 ? c : 1;
      c = c > 0 ? c : 0;
      const int value = static_cast<int>(c * 255 + 0.5);
      row[x] = static_cast<uchar>(std::max<int>(row[x], value));
    }
  };
  if (i0 > i1) {
    edges(x0, x1);
  } else {
    edges(x0, i0 - 1);
    fillFull(row + i0, i1 - i0 + 1);
    // The new run joins the known one where they meet; otherwise the newest is kept, as the
    // next piece most likely lies beside it.
    std::pair<int, int>& f = g.full[y];
    if (i0 <= f.second + 1 && i1 >= f.first - 1)
      f.first = std::min(f.first, i0), f.second = std::max(f.second, i1);
    else
      f = {i0, i1};
    edges(i1 + 1, x1);
  }
  std::pair<int, int>& r = g.rows[y];
  r.first = std::min(r.first, x0), r.second = std::max(r.second, x1);
}

// One side of a point's disc: past the end of the segment coming in, or before the start
// of the one going out (beside either, that segment is at least as near), a pixel wider
// either way.
struct Side {
  int kind = 0;  // 0: none; 1: across the row, a test of dy; 2: a lower bound; 3: an upper bound
  double slope = 0, sign = 0, uy = 0;
  // The same half-plane as n . p >= -c about the point, n of unit length.
  double nx = 0, ny = 0, c = 0;
};
VP_INLINE Side sideOf(const std::optional<QPointF>& u, double sign) {
  Side s;
  if (!u) return s;
  const double k = sign * u->x();
  if (std::abs(k) < 1e-12) {
    s.kind = 1, s.sign = sign, s.uy = u->y();
    s.ny = sign * u->y() > 0 ? 1 : -1, s.c = 1;
  } else {
    // x - c.x beyond -m / k with m = sign * u.y * dy: the same slope whichever sign.
    s.kind = k > 0 ? 2 : 3, s.slope = -u->y() / u->x();
    // For a unit u, 1 + slope^2 is 1 / u.x^2.
    const double ax = std::abs(u->x()), side = k > 0 ? 1 : -1;
    s.nx = side * ax, s.ny = side * (u->x() > 0 ? u->y() : -u->y()), s.c = ax;
  }
  return s;
}
// Narrows the box (about the point) of a disc of radius r to the part on the side's side,
// loosely: the half-chord is taken as r.
VP_INLINE void narrow(const Side& s, double r, double& xlo, double& xhi, double& ylo, double& yhi) {
  if (s.kind == 0 || !(s.c < r)) return;
  const double mx = -s.c * s.nx, my = -s.c * s.ny;
  if (-r * s.nx < -s.c) xlo = std::max(xlo, mx - r * std::abs(s.ny));
  if (r * s.nx < -s.c) xhi = std::min(xhi, mx + r * std::abs(s.ny));
  if (-r * s.ny < -s.c) ylo = std::max(ylo, my - r * std::abs(s.nx));
  if (r * s.ny < -s.c) yhi = std::min(yhi, my + r * std::abs(s.nx));
}
VP_INLINE void applySide(const Side& s, double dy, double& lo, double& hi) {
  if (s.kind == 1) {
    if (s.sign * s.uy * dy < -1) lo = INFINITY, hi = -INFINITY;
  } else if (s.kind == 2) {
    lo = std::max(lo, s.slope * dy - 1);
  } else if (s.kind == 3) {
    hi = std::min(hi, s.slope * dy + 1);
  }
}

// The disc of a point c, only where `in` and `out` (the unit directions of the segments
// coming in and going out, or none) leave it nearest.
VP_INLINE void disc(const Grid g, const double cx, const double cy, const Side in, const Side out) {
  const double outer = g.outer, inner = g.inner, outer2 = outer * outer, inner2 = inner * inner;
  const double W = g.w, H = g.h;
  const bool aa = g.aa;
  // Every pixel the disc keeps lies within this box: where its sides leave it, with room
  // for rounding.
  double xlo = -outer, xhi = outer, ylo = -outer, yhi = outer;
  narrow(in, outer, xlo, xhi, ylo, yhi);
  narrow(out, outer, xlo, xhi, ylo, yhi);
  const double slack = 1e-6;
  const int y0 = ceilWithin(cy + ylo - slack, 0, H), y1 = floorWithin(cy + yhi + slack, -1, H - 1);
  const int reach0 = ceilWithin(cx + xlo - slack, 0, W), reach1 = floorWithin(cx + xhi + slack, -1, W - 1);
  if (reach0 > reach1) return;
  for (int y = y0; y <= y1; ++y) {
    if (fullAlready(g, y, reach0, reach1) || coveredAlready(g, y, reach0, reach1)) continue;
    const double dy = y - cy, dy2 = dy * dy;
    const double half2 = outer2 - dy2;
    if (!(half2 > 0)) continue;
    const double half = std::sqrt(half2);
    double lo = -half, hi = half;  // x - c.x within these
    applySide(in, dy, lo, hi);
    applySide(out, dy, lo, hi);
    if (!(lo <= hi)) continue;
    const int x0 = ceilWithin(cx + lo, 0, W), x1 = floorWithin(cx + hi, -1, W - 1);
    if (x0 > x1 || fullAlready(g, y, x0, x1)) continue;
    int i0 = 1, i1 = 0;
    if (inner > 0 && inner2 - dy2 > 0) {
      const double k = std::sqrt(inner2 - dy2);
      i0 = within(ceilWithin(cx - k + 1e-9, 0, W), x0, x1 + 1);
      i1 = within(floorWithin(cx + k - 1e-9, -1, W - 1), x0 - 1, x1);
    }
    lay(g, y, x0, x1, i0, i1, [cx, dy2, outer, outer2, aa](int x) {
      const double dx = x - cx;
      const double d2 = dx * dx + dy2;
      // Past the rim the cover comes out at or below 0.
      return aa ? outer - std::sqrt(d2) : d2 < outer2 ? 1.0 : 0.0;
    });
  }
}

// The band beside the segment a-b of unit direction (ux, uy) and length `len`: in a row
// py below a, x - a.x lies within centre +- half for |cross| < q, centre = ux / uy * py
// and half = q / |uy|, and within the slab between -uy / ux * py and that plus len / ux.
VP_INLINE void band(const Grid g, const double ax, const double ay, const double by, const double ux, const double uy,
          const double len) {
  const double outer = g.outer, inner = g.inner;
  const double W = g.w, H = g.h;
  const bool aa = g.aa;
  const double reach = outer * std::abs(ux);
  const int y0 = ceilWithin(std::min(ay, by) - reach, 0, H);
  const int y1 = floorWithin(std::max(ay, by) + reach, -1, H - 1);
  const bool across = std::abs(uy) >= 1e-12, along = std::abs(ux) >= 1e-12;
  const double ruy = across ? 1 / uy : 0, rux = along ? 1 / ux : 0;
  const double centreStep = ux * ruy, halfOuter = outer * std::abs(ruy), halfInner = inner * std::abs(ruy);
  const double slabStep = -uy * rux, slabWidth = len * rux;
  // Every row of the band lies within these.
  const double bx = ax + ux * len;
  const int reach0 = ceilWithin(std::min(ax, bx) - outer - 1, 0, W);
  const int reach1 = floorWithin(std::max(ax, bx) + outer + 1, -1, W - 1);
  if (reach0 > reach1) return;
  for (int y = y0; y <= y1; ++y) {
    if (fullAlready(g, y, reach0, reach1) || coveredAlready(g, y, reach0, reach1)) continue;
    const double py = y - ay;
    const double cross = ux * py;
    double lo = -INFINITY, hi = INFINITY, ilo = -INFINITY, ihi = INFINITY;
    if (across) {
      const double centre = centreStep * py;
      lo = centre - halfOuter, hi = centre + halfOuter;
      ilo = centre - halfInner, ihi = centre + halfInner;
    } else {
      if (std::abs(cross) >= outer) continue;
      if (std::abs(cross) >= inner) ilo = INFINITY, ihi = -INFINITY;
    }
    if (along) {
      double s0 = slabStep * py, s1 = s0 + slabWidth;
      if (s0 > s1) std::swap(s0, s1);
      lo = std::max(lo, s0), hi = std::min(hi, s1);
      ilo = std::max(ilo, s0), ihi = std::min(ihi, s1);
    } else if (const double dot = uy * py; dot < 0 || dot > len) {
      continue;
    }
    if (!(lo <= hi)) continue;
    const int x0 = ceilWithin(ax + lo - 1e-9, 0, W);
    const int x1 = floorWithin(ax + hi + 1e-9, -1, W - 1);
    if (x0 > x1 || fullAlready(g, y, x0, x1)) continue;
    int i0 = 1, i1 = 0;
    if (inner > 0 && ilo <= ihi) {
      i0 = within(ceilWithin(ax + ilo + 1e-9, 0, W), x0, x1 + 1);
      i1 = within(floorWithin(ax + ihi - 1e-9, -1, W - 1), x0 - 1, x1);
    }
    const double dotY = uy * py;
    lay(g, y, x0, x1, i0, i1, [ax, ux, uy, dotY, cross, len, outer, aa](int x) {
      const double px = x - ax;
      const double t = px * ux + dotY;
      const double d = std::abs(cross - uy * px);
      const double c = aa ? outer - d : d < outer ? 1.0 : 0.0;
      return t < 0 || t > len ? 0.0 : c;  // past its ends a disc covers it
    });
  }
}

}  // namespace raster

VP_INLINE void rasterise(std::vector<uchar>& mask, std::vector<std::pair<int, int>>& rows, int w, int h,
                         const QPolygonF& poly, double radius, bool aa) {
  rows.assign(size_t(h), {w, -1});
  std::vector<std::pair<int, int>> full(size_t(h), {1, 0});
  const double outer = aa ? radius + 0.5 : radius;
  const raster::Grid g{mask.data(), rows.data(), full.data(), w, h, outer, aa ? radius - 0.5 : radius, aa};
  // Pixel centres lie at whole coordinates after this half-pixel shift.
  const QPointF centre(0.5, 0.5);
  const qsizetype n = poly.size();
  auto offGrid = [&](QPointF p) {
    return p.x() + outer < 0 || p.x() - outer > w - 1 || p.y() + outer < 0 || p.y() - outer > h - 1;
  };
  // The unit direction and length of each segment with a length, worked out once for its
  // band and the discs at both its ends.
  auto segment = [](QPointF from, QPointF to, double& len) -> std::optional<QPointF> {
    const QPointF d = to - from;
    len = std::sqrt(d.x() * d.x() + d.y() * d.y());
    if (!std::isfinite(len)) len = std::hypot(d.x(), d.y());
    return len > 0 && std::isfinite(len) ? std::optional<QPointF>(d / len) : std::nullopt;
  };
  std::optional<QPointF> in;  // the segment coming into point k
  for (qsizetype k = 0; k < n; ++k) {
    const bool before = k > 0 && poly[k] != poly[k - 1], after = k + 1 < n && poly[k] != poly[k + 1];
    if (!before) in.reset();
    double len = 0;
    const std::optional<QPointF> out = after ? segment(poly[k], poly[k + 1], len) : std::nullopt;
    // Only ends of segments with a length get a disc, so a line of one point leaves no mark.
    if (before || after) {
      const QPointF p = poly[k] - centre;
      if (!offGrid(p)) raster::disc(g, p.x(), p.y(), raster::sideOf(in, 1), raster::sideOf(out, -1));
      if (after && out) {
        const QPointF q = poly[k + 1] - centre;
        const bool left = std::max(p.x(), q.x()) + outer < 0, right = std::min(p.x(), q.x()) - outer > w - 1;
        const bool above = std::max(p.y(), q.y()) + outer < 0, below = std::min(p.y(), q.y()) - outer > h - 1;
        if (!left && !right && !above && !below) raster::band(g, p.x(), p.y(), q.y(), out->x(), out->y(), len);
      }
    }
    in = out;
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define VP_RASTER_AVX2 1
// The same arithmetic in the shorter encoding of newer processors (no fused multiply-add,
// so each pixel comes out the same).
__attribute__((target("avx2"))) void rasteriseAvx2(std::vector<uchar>& mask, std::vector<std::pair<int, int>>& rows,
                                                   int w, int h, const QPolygonF& poly, double radius, bool aa) {
  rasterise(mask, rows, w, h, poly, radius, aa);
}
const bool kRasterAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

void rasteriseLine(std::vector<uchar>& mask, std::vector<std::pair<int, int>>& rows, int w, int h,
                   const QPolygonF& poly, double radius, bool aa) {
#if defined(VP_RASTER_AVX2)
  if (kRasterAvx2) return rasteriseAvx2(mask, rows, w, h, poly, radius, aa);
#endif
  rasterise(mask, rows, w, h, poly, radius, aa);
}

// `color` (premultiplied) times `coverage` laid over `dst`, as Qt's raster engine blends.
inline QRgb byteMul(QRgb x, uint a) {
  uint t = (x & 0xff00ffu) * a;
  t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return x | t;
}
inline void blendOver(QRgb& dst, QRgb color, uint coverage) {
  const QRgb src = coverage >= 255 ? color : byteMul(color, coverage);
  dst = src + byteMul(dst, 255 - qAlpha(src));
}

#if defined(__GNUC__) && defined(__x86_64__)
#define VP_BLEND_AVX2 1
#include <immintrin.h>
// Eight pixels at a time, on processors that have AVX2; the same rounding as below.
__attribute__((target("avx2"))) int blendRunAvx2(QRgb* dst, int n, QRgb color, uint keep) {
  const __m256i src = _mm256_set1_epi32(static_cast<int>(color));
  const __m256i factor = _mm256_set1_epi16(static_cast<short>(keep));
  const __m256i half = _mm256_set1_epi16(0x80);
  const __m256i by257 = _mm256_set1_epi16(257);
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
    // Unpacking and packing within each 128-bit lane keeps the pixels in their places.
    // With t = x * a + 0x80 below 2^16, (t + (t >> 8)) >> 8 is the high half of t * 257.
    const __m256i lo = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), factor), half), by257);
    const __m256i hi = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), factor), half), by257);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_add_epi8(src, _mm256_packus_epi16(lo, hi)));
  }
  return x;
}
// Asked once at start-up, which may come before the library's own look at the processor.
const bool kHasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

// x * f / 255 in each 16-bit lane, rounded as the runs round.
inline __attribute__((always_inline, target("avx2"))) __m256i scaleAvx2(__m256i v, __m256i f) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(v, f), _mm256_set1_epi16(0x80));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}
// Eight pixels of a line's rim, each m of its cover laid over as `color` times m (or
// shade[m]), with the rounding of the runs above: a cover of 0 leaves a pixel as it was
// and one of 255 lays the colour on as a run does.
__attribute__((target("avx2"))) void blendCover8Avx2(QRgb* dst, const uchar* cover, QRgb color, const QRgb* shade) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i m = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover)));
  // Each pixel's byte in all four of its bytes.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4,
                                          8, 8, 8, 8, 12, 12, 12, 12);
  __m256i src;
  if (shade) {
    src = _mm256_i32gather_epi32(reinterpret_cast<const int*>(shade), m, 4);
  } else {
    const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
    const __m256i f = _mm256_shuffle_epi8(m, spread);
    src = _mm256_packus_epi16(scaleAvx2(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(f, zero)),
                              scaleAvx2(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(f, zero)));
  }
  const __m256i alpha = _mm256_srli_epi32(src, 24);
  const __m256i keep = _mm256_shuffle_epi8(_mm256_sub_epi32(_mm256_set1_epi32(255), alpha), spread);
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
  const __m256i kept = _mm256_packus_epi16(scaleAvx2(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(keep, zero)),
                                           scaleAvx2(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(keep, zero)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_add_epi8(src, kept));
}
#endif

// `color` (premultiplied) laid over each of `n` pixels, several at a time where the
// processor can.
void blendRun(QRgb* dst, int n, QRgb color) {
  if (n <= 0) return;
  const uint keep = 255 - qAlpha(color);
  if (keep == 0) {
    std::fill(dst, dst + n, color);
    return;
  }
  int x = 0;
#if defined(VP_BLEND_AVX2)
  if (kHasAvx2 && n >= 8) x = blendRunAvx2(dst, n, color, keep);
#endif
#if defined(__SSE2__)
  const __m128i src = _mm_set1_epi32(static_cast<int>(color));
  const __m128i factor = _mm_set1_epi16(static_cast<short>(keep));
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i by257 = _mm_set1_epi16(257);
  const __m128i zero = _mm_setzero_si128();
  // x * a / 255 rounded: t = x * a + 0x80; (t + (t >> 8)) >> 8, the high half of t * 257.
  auto scale = [&](__m128i v) {
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, factor), half), by257);
  };
  for (; x + 4 <= n; x += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    const __m128i lo = scale(_mm_unpacklo_epi8(d, zero)), hi = scale(_mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_add_epi8(src, _mm_packus_epi16(lo, hi)));
  }
#endif
  for (; x < n; ++x) dst[x] = color + byteMul(dst[x], keep);
}

// Rows of a detached image: QImage::scanLine checks for sharing on every call, which
// costs more than blending a rim pixel.
struct PixelRows {
  uchar* bits;
  qsizetype stride;
  explicit PixelRows(QImage& image) : bits(image.bits()), stride(image.bytesPerLine()) {}
  QRgb* operator[](int y) const { return reinterpret_cast<QRgb*>(bits + stride * y); }
};

// Rows lie far apart in a large image, so the next one is asked for while one is blended.
inline void prefetchRow(const QRgb* from, const QRgb* to) {
#if defined(__SSE2__)
  for (const char* p = reinterpret_cast<const char*>(from); p < reinterpret_cast<const char*>(to); p += 64)
    _mm_prefetch(p, _MM_HINT_T0);
#else
  (void)from, (void)to;
#endif
}

// As prefetchRow for the pixels x0..x1 of `row`, only for the lines of them that `cover`
// (the row's mask) covers at all: a row's span may hold long gaps, the inside of a box,
// whose pixels are not blended and need not be fetched.
inline void prefetchCovered(const QRgb* row, const uchar* cover, int x0, int x1) {
#if defined(__SSE2__)
  constexpr int kLine = 64 / sizeof(QRgb);
  // The first pixel of the line after x0's; the lines at either end are fetched unlooked.
  int x = x0 - int((reinterpret_cast<uintptr_t>(row + x0) & 63) / sizeof(QRgb)) + kLine;
  _mm_prefetch(reinterpret_cast<const char*>(row + x0), _MM_HINT_T0);
  const __m128i none = _mm_setzero_si128();
  for (; x + kLine <= x1; x += kLine)
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + x)), none)) !=
        0xFFFF)
      _mm_prefetch(reinterpret_cast<const char*>(row + x), _MM_HINT_T0);
  if (x <= x1) _mm_prefetch(reinterpret_cast<const char*>(row + x1), _MM_HINT_T0);
#else
  (void)cover;
  prefetchRow(row + x0, row + x1 + 1);
#endif
}

// As blendRun, asking for the pixels at `next` (the same stretch of a row further down)
// as it goes: a row asked for all at once stalls on the memory it waits for.
void blendRunAhead(QRgb* dst, int n, QRgb color, const QRgb* next) {
  constexpr int kChunk = 64;  // pixels, four lines of the cache
  int x = 0;
  for (; x + kChunk <= n; x += kChunk) {
    prefetchRow(next + x, next + x + kChunk);
    blendRun(dst + x, kChunk, color);
  }
  prefetchRow(next + x, next + n);
  blendRun(dst + x, n - x, color);
}

// An axis-aligned rectangle given in the image's physical pixels filled with `color`
// (premultiplied), its edge pixels covered by the share of them inside, as Qt's
// anti-aliased fill covers them.
void blendRect(QImage& image, const QRect& bounds, const QRectF& r, QRgb color) {
  const QRectF clipped = r.intersected(QRectF(bounds));
  if (clipped.isEmpty()) return;
  const int x0 = static_cast<int>(std::floor(clipped.left())), x1 = static_cast<int>(std::ceil(clipped.right())) - 1;
  const int y0 = static_cast<int>(std::floor(clipped.top())), y1 = static_cast<int>(std::ceil(clipped.bottom())) - 1;
  auto share = [](int i, double lo, double hi) {
    return std::clamp(std::min(hi, i + 1.0) - std::max(lo, double(i)), 0.0, 1.0);
  };
  const PixelRows rows(image);
  for (int y = y0; y <= y1; ++y) {
    QRgb* row = rows[y];
    const double sy = share(y, clipped.top(), clipped.bottom());
    auto edge = [&](int x) {
      const int cover = static_cast<int>(share(x, clipped.left(), clipped.right()) * sy * 255 + 0.5);
      if (cover > 0) blendOver(row[x], color, uint(cover));
    };
    const int full = static_cast<int>(sy * 255 + 0.5);
    if (full < 255) {
      for (int x = x0; x <= x1; ++x) edge(x);
      continue;
    }
    edge(x0);
    if (x1 > x0) {
      // Two rows ahead: one row's blending is shorter than the wait for memory.
      if (y + 2 <= y1)
        blendRunAhead(row + x0 + 1, x1 - x0 - 1, color, rows[y + 2] + x0 + 1);
      else
        blendRun(row + x0 + 1, x1 - x0 - 1, color);
      edge(x1);
    }
  }
}

// Where items may be blended straight into the pixels: a detached premultiplied image
// painted plainly (no opacity of its own, source-over), and the parts of it that may be
// painted (all of it, or the strips of a pan when they are the painter's clip).
struct Direct {
  QImage* image = nullptr;
  std::vector<QRect> parts;
  explicit operator bool() const { return image != nullptr; }
};

Direct plainImage(QPainter& c, const std::optional<QRegion>& strips) {
  QPaintDevice* device = c.device();
  if (!device || device->devType() != QInternal::Image) return {};
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() ||
      (c.hasClipping() && !strips) || c.opacity() != 1.0 ||
      c.compositionMode() != QPainter::CompositionMode_SourceOver)
    return {};
  const double dpr = image->devicePixelRatioF();
  if (!(dpr > 0) || !std::isfinite(dpr) || (strips && dpr != 1.0)) return {};
  Direct d{image, {}};
  if (strips) {
    for (const QRect& r : *strips)
      if (const QRect part = r.intersected(image->rect()); !part.isEmpty()) d.parts.push_back(part);
  } else {
    d.parts.push_back(image->rect());
  }
  return d;
}

// As above, seen through a transform that keeps shapes (a uniform scale, a turn, a move).
Direct directTarget(QPainter& c, const QTransform& t, const std::optional<QRegion>& strips) {
  if (t.type() > QTransform::TxRotate) return {};
  const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
  if (!(sx > 0) || std::abs(sx - sy) > 1e-9 * sx || std::abs(t.m11() * t.m21() + t.m12() * t.m22()) > 1e-9 * sx * sx)
    return {};
  return plainImage(c, strips);
}

// Each cover m of `in` laid over the pixel of `out` beside it, as `color` times m (or
// shade[m]): runs of full cover as runs, runs of none passed over.
void blendCoverRow(QRgb* out, const uchar* in, int n, QRgb color, const QRgb* shade) {
  for (int x = 0; x < n;) {
    if (in[x] == 255 || in[x] == 0) {
      // A run of full or of no cover, sixteen bytes at a time where it is long.
      const uchar v = in[x];
      int end = x + 1;
#if defined(__SSE2__)
      const __m128i same = _mm_set1_epi8(static_cast<char>(v));
      while (end + 16 <= n && _mm_movemask_epi8(_mm_cmpeq_epi8(
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + end)), same)) == 0xFFFF)
        end += 16;
#endif
      while (end < n && in[end] == v) ++end;
      if (v) blendRun(out + x, end - x, color);
      x = end;
      continue;
    }
#if defined(VP_BLEND_AVX2)
    if (kHasAvx2 && x + 8 <= n) {
      blendCover8Avx2(out + x, in + x, color, shade);
      x += 8;
      continue;
    }
#endif
    if (shade)
      blendOver(out[x], shade[in[x]], 255);
    else
      blendOver(out[x], color, in[x]);
    ++x;
  }
}

// Blends a mask from `rasteriseLine` at `origin` of `image` in `color` (premultiplied),
// only within `part` of the image; with `shade`, each cover m lays shade[m] over instead.
void blendMask(QImage& image, QPoint origin, const std::vector<uchar>& mask,
               const std::vector<std::pair<int, int>>& rows, int w, QRgb color, const QRect& part,
               const QRgb* shade = nullptr) {
  const int yFrom = std::max(0, part.top() - origin.y());
  const int yTo = std::min(int(rows.size()) - 1, part.bottom() - origin.y());
  const int xFrom = part.left() - origin.x(), xTo = part.right() - origin.x();
  const PixelRows pixels(image);
  for (int y = yFrom; y <= yTo; ++y) {
    const int x0 = std::max(rows[size_t(y)].first, xFrom), x1 = std::min(rows[size_t(y)].second, xTo);
    if (x0 > x1) continue;
    if (y < yTo) {
      const auto& next = rows[size_t(y) + 1];
      const int n0 = std::max(next.first, xFrom), n1 = std::min(next.second, xTo);
      const QRgb* below = pixels[origin.y() + y + 1] + origin.x();
      if (n0 <= n1) prefetchCovered(below, mask.data() + size_t(y + 1) * size_t(w), n0, n1);
    }
    // Indexed from the first pixel painted, as the mask may start left of the image.
    blendCoverRow(pixels[origin.y() + y] + (origin.x() + x0), mask.data() + size_t(y) * size_t(w) + x0, x1 - x0 + 1,
                  color, shade);
  }
}

using LineCover = AnnotationPaintCache::LineCover;

// A line through `poly` (physical pixels) with round ends and turns covering once, blended
// over `area` of the target's paintable parts in `color` (premultiplied). Its mask is
// `scratch`, all zeros before and after: the lines of one paint share one mask instead of
// mapping and clearing fresh memory for each.
void blendLine(const Direct& d, const QRect& area, const QPolygonF& poly, double radius, bool aa, QRgb color,
               LineCover& scratch) {
  for (const QRect& part : d.parts) {
    const QRect inside = area.intersected(part);
    if (inside.isEmpty()) continue;
    const int w = inside.width(), h = inside.height();
    const size_t need = size_t(w) * size_t(h);
    if (scratch.bytes.size() < need) scratch.bytes.assign(need, 0);
    rasteriseLine(scratch.bytes, scratch.rows, w, h, poly.translated(-QPointF(inside.topLeft())), radius, aa);
    blendMask(*d.image, inside.topLeft(), scratch.bytes, scratch.rows, w, color, inside);
    // The rasteriser writes only within each row's span, which the blend has just read.
    uchar* bytes = scratch.bytes.data();
    for (int y = 0; y < h; ++y)
      if (const auto [x0, x1] = scratch.rows[size_t(y)]; x0 <= x1)
        std::memset(bytes + size_t(y) * size_t(w) + x0, 0, size_t(x1 - x0 + 1));
  }
}

// Strokes the straight segments (round caps, each on its own as Qt strokes a line) straight
// into the target; the points are in its logical pixels.
void blendSegments(const Direct& d, const std::vector<QLineF>& segments, double width, QColor color, bool aa) {
  QImage& image = *d.image;
  const double dpr = image.devicePixelRatioF();
  const PixelRows rows(image);
  const QRgb premul = qPremultiply(color.rgba());
  const double radius = width * dpr / 2;
  const QPointF centre(0.5, 0.5);
  // Rows ahead asked for; a full run as long as a level line's is left to the processor,
  // which follows a long stretch of memory by itself.
  constexpr int kAhead = 2, kLongRun = 1024;
  for (const QRect& part : d.parts) {
    const QPointF origin = QPointF(part.topLeft()) + centre;
    for (const QLineF& l : segments) {
      const QPointF a = l.p1() * dpr - origin, b = l.p2() * dpr - origin;
      capsulePixels(
          a, b, radius, aa, part.width(), part.height(), [](int, int) { return false; },
          [&](int x, int y, int value) {
            blendOver(rows[part.y() + y][part.x() + x], premul, uint(value));
          },
          [&](int y, int x0, int x1) {
            QRgb* row = rows[part.y() + y] + part.x();
            if (x1 - x0 < kLongRun && y + kAhead < part.height())
              blendRunAhead(row + x0, x1 - x0 + 1, premul, rows[part.y() + y + kAhead] + part.x() + x0);
            else
              blendRun(row + x0, x1 - x0 + 1, premul);
          },
          [&](int y, int x0, int x1, int value) {
            blendRun(rows[part.y() + y] + part.x() + x0, x1 - x0 + 1, byteMul(premul, uint(value)));
          },
          [&](int y, int x0, int i0, int i1, int x1) {
            // The rim's pixels a few rows down, which the rows of a slanted line reach next.
            if (y + kAhead >= part.height()) return;
            const QRgb* below = rows[part.y() + y + kAhead] + part.x();
            if (i0 > i1) {
              prefetchRow(below + x0, below + x1 + 1);
              return;
            }
            prefetchRow(below + x0, below + i0);
            prefetchRow(below + i1 + 1, below + x1 + 1);
          });
    }
  }
}

// Far past this many device pixels Qt's own clipping is left to cope.
constexpr double kDirectReach = 1e6;

bool withinReach(const QPointF& p) { return std::abs(p.x()) < kDirectReach && std::abs(p.y()) < kDirectReach; }

// Straight lines in `pen` with round caps, each blended on its own as Qt strokes them:
// straight into the image when it can be, which skips Qt's stroker.
void strokeLines(QPainter& c, const std::optional<QRegion>& strips, const QPen& pen,
                 std::initializer_list<QLineF> lines) {
  const QTransform& t = c.worldTransform();
  if (const Direct d = directTarget(c, t, strips)) {
    const double width = pen.widthF() * std::hypot(t.m11(), t.m12());
    std::vector<QLineF> mapped;
    mapped.reserve(lines.size());
    for (const QLineF& l : lines) mapped.push_back(t.map(l));
    const bool near = std::all_of(mapped.begin(), mapped.end(),
                                  [](const QLineF& l) { return withinReach(l.p1()) && withinReach(l.p2()); });
    if (near && width * d.image->devicePixelRatioF() >= 2 && pen.style() == Qt::SolidLine &&
        pen.capStyle() == Qt::RoundCap && pen.brush().style() == Qt::SolidPattern) {
      blendSegments(d, mapped, width, pen.color(), c.testRenderHint(QPainter::Antialiasing));
      return;
    }
  }
  c.setPen(pen);
  for (const QLineF& l : lines) c.drawLine(l);
}

// The share of a pixel on the inside of a straight edge `inside` from its centre, the
// edge's normal (u, v) with u >= v >= 0: the area Qt's fill covers, which a distance alone
// overstates across a slanted edge.
inline double shareInside(double inside, double u, double v) {
  const double near = (u - v) / 2, far = (u + v) / 2;
  if (inside >= far) return 1;
  if (inside <= -far) return 0;
  if (inside < -near) return (inside + far) * (inside + far) / (2 * u * v);
  if (inside > near) return 1 - (far - inside) * (far - inside) / (2 * u * v);
  return inside / u + 0.5;
}

// A rectangle with corners rounded by `radius`, in the image's physical pixels, filled with
// `color` (premultiplied) within `parts`. Each pixel takes its share inside, the outline
// near it taken as straight.
void blendRoundedRect(QImage& image, const std::vector<QRect>& parts, const QRectF& r, double radius, QRgb color) {
  const double ix0 = r.left() + radius, ix1 = r.right() - radius, iy0 = r.top() + radius, iy1 = r.bottom() - radius;
  auto coverOf = [](double share) { return static_cast<uint>(share * 255 + 0.5); };
  const PixelRows rows(image);
  for (const QRect& part : parts) {
    const int x0 = std::max(part.left(), static_cast<int>(std::floor(r.left())));
    const int x1 = std::min(part.right(), static_cast<int>(std::ceil(r.right())) - 1);
    const int y0 = std::max(part.top(), static_cast<int>(std::floor(r.top())));
    const int y1 = std::min(part.bottom(), static_cast<int>(std::ceil(r.bottom())) - 1);
    if (x0 > x1) continue;
    // Centres within these lie beside the straight middle, where a row's cover is one.
    const int m0 = std::max(x0, static_cast<int>(std::ceil(ix0 - 0.5)));
    const int m1 = std::min(x1, static_cast<int>(std::floor(ix1 - 0.5)));
    for (int y = y0; y <= y1; ++y) {
      const double py = y + 0.5;
      const double qy = std::max({iy0 - py, py - iy1, 0.0});
      QRgb* row = rows[y];
      auto corner = [&](int from, int to) {
        for (int x = from; x <= to; ++x) {
          const double px = x + 0.5;
          const double qx = std::max({ix0 - px, px - ix1, 0.0});
          // Off the straight sides the outline runs across the line from the corner's centre.
          const double d = std::sqrt(qx * qx + qy * qy);
          const double share = d > 0 ? shareInside(radius - d, std::max(qx, qy) / d, std::min(qx, qy) / d)
                                     : shareInside(radius, 1, 0);
          if (const uint cover = coverOf(share)) blendOver(row[x], color, cover);
        }
      };
      if (m0 > m1) {
        corner(x0, x1);
        continue;
      }
      corner(x0, m0 - 1);
      if (const uint cover = coverOf(shareInside(radius - qy, 1, 0)); cover == 255)
        blendRun(row + m0, m1 - m0 + 1, color);
      else if (cover > 0)
        blendRun(row + m0, m1 - m0 + 1, byteMul(color, cover));
      corner(m1 + 1, x1);
    }
  }
}

// A pill filled straight into the image where the painter allows it: an anti-aliased
// fill, its view scaled alike both ways, the corners round. False where Qt must fill it.
bool blendPill(QPainter& c, const std::optional<QRegion>& strips, const QRectF& box, double radius,
               const QColor& color) {
  const QTransform& t = c.worldTransform();
  if (t.type() > QTransform::TxScale || !(t.m11() > 0) || std::abs(t.m11() - t.m22()) > 1e-9 * t.m11() ||
      !c.testRenderHint(QPainter::Antialiasing) || !(radius > 0) || radius > box.width() / 2 ||
      radius > box.height() / 2)
    return false;
  const Direct d = plainImage(c, strips);
  if (!d) return false;
  const double dpr = d.image->devicePixelRatioF();
  const QPointF from = t.map(box.topLeft()) * dpr, to = t.map(box.bottomRight()) * dpr;
  if (!withinReach(from) || !withinReach(to)) return false;
  blendRoundedRect(*d.image, d.parts, QRectF(from, to), radius * t.m11() * dpr, qPremultiply(color.rgba()));
  return true;
}

// A pill in `color`: straight into the image where it can be, else by Qt's fill.
void fillPill(QPainter& c, const std::optional<QRegion>& strips, const QRectF& box, double radius,
              const QColor& color) {
  if (blendPill(c, strips, box, radius, color)) return;
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  c.fillPath(path, color);
}

// The outline of an upright box through left..right and top..bottom (physical pixels) in
// `radius` with round corners, blended within `parts`: a pixel's cover is by its distance
// to the outline, as the rasteriser gives it, but the inside of the box is not visited, a
// row's cover along the top or bottom is worked out once, and the rows between, which
// reach only the sides, share one cover.
void blendBoxOutline(QImage& image, const std::vector<QRect>& parts, const QRectF& box, double radius, bool aa,
                     QRgb color) {
  const double outer = aa ? radius + 0.5 : radius;
  const double left = box.left(), right = box.right(), top = box.top(), bottom = box.bottom();
  const PixelRows rows(image);
  auto coverAt = [&](double px, double py) {
    const double dx = std::max(left - px, px - right), dy = std::max(top - py, py - bottom);
    // Outside a corner the nearest point is the corner; elsewhere it lies on a side.
    const double d = dx > 0 && dy > 0 ? std::sqrt(dx * dx + dy * dy) : std::abs(std::max(dx, dy));
    double c = aa ? outer - d : d < outer ? 1.0 : 0.0;
    c = c < 1 ? c : 1;
    c = c > 0 ? c : 0;
    return static_cast<uchar>(static_cast<int>(c * 255 + 0.5));
  };
  // Pixels whose centres lie within lo..hi across.
  auto first = [](double lo) { return static_cast<int>(std::ceil(lo - 0.5)); };
  auto last = [](double hi) { return static_cast<int>(std::floor(hi - 0.5)); };
  std::vector<uchar> cover, sides;
  for (const QRect& part : parts) {
    const int x0 = std::max(part.left(), first(left - outer)), x1 = std::min(part.right(), last(right + outer));
    const int y0 = std::max(part.top(), first(top - outer)), y1 = std::min(part.bottom(), last(bottom + outer));
    if (x0 > x1) continue;
    const size_t n = size_t(x1 - x0 + 1);
    // Across the rows between, the sides' cover depends on x alone; the rest stays 0.
    const bool apart = left + outer < right - outer;
    const int s0 = std::min(x1, last(left + outer)), s1 = std::max(x0, first(right - outer));
    sides.assign(n, 0);
    const double middle = (top + bottom) / 2;
    for (int x = x0; x <= x1; ++x)
      if (!apart || x <= s0 || x >= s1) sides[size_t(x - x0)] = coverAt(x + 0.5, middle);
    auto blend = [&](int y, const uchar* in, int from, int to) {
      if (from > to) return;
      // The same pixels two rows down, which the next rows reach.
      if (y + 2 <= part.bottom()) prefetchRow(rows[y + 2] + from, rows[y + 2] + to + 1);
      blendCoverRow(rows[y] + from, in + (from - x0), to - from + 1, color, nullptr);
    };
    // Between these the top's or bottom's cover is the same all along a row.
    const int m0 = std::max(x0, first(left + outer)), m1 = std::min(x1, last(right - outer));
    cover.resize(n);
    for (int y = y0; y <= y1; ++y) {
      const double py = y + 0.5;
      if (py >= top + outer && py <= bottom - outer) {
        if (!apart) {
          blend(y, sides.data(), x0, x1);
        } else {
          blend(y, sides.data(), x0, s0);
          blend(y, sides.data(), s1, x1);
        }
        continue;
      }
      if (m0 <= m1) {
        for (int x = x0; x < m0; ++x) cover[size_t(x - x0)] = coverAt(x + 0.5, py);
        std::memset(cover.data() + (m0 - x0), coverAt(m0 + 0.5, py), size_t(m1 - m0 + 1));
        for (int x = m1 + 1; x <= x1; ++x) cover[size_t(x - x0)] = coverAt(x + 0.5, py);
      } else {
        for (int x = x0; x <= x1; ++x) cover[size_t(x - x0)] = coverAt(x + 0.5, py);
      }
      blend(y, cover.data(), x0, x1);
    }
  }
}

// A closed outline through `corners` with round joins, as one shape: straight into the
// image when it can be.
bool blendOutline(QPainter& c, const std::optional<QRegion>& strips, const QTransform& local, const QPen& pen,
                  std::initializer_list<QPointF> corners, LineCover& scratch) {
  const Direct d = directTarget(c, local, strips);
  if (!d) return false;
  const double dpr = d.image->devicePixelRatioF();
  const double width = pen.widthF() * std::hypot(local.m11(), local.m12()) * dpr;
  if (!(width >= 2) || pen.style() != Qt::SolidLine || pen.joinStyle() != Qt::RoundJoin) return false;
  QPolygonF poly;
  for (const QPointF& p : corners) poly.push_back(local.map(p) * dpr);
  if (poly.isEmpty()) return false;
  poly.push_back(poly.front());
  for (const QPointF& p : poly)
    if (!withinReach(p)) return false;
  const bool aa = c.testRenderHint(QPainter::Antialiasing);
  const QRgb color = qPremultiply(pen.color().rgba());
  // Only the four corners of an upright box take the box's own path; a box of no size at
  // all leaves no mark, as a line of one point does.
  const QRectF box = poly.boundingRect();
  auto onCorner = [&](const QPointF& p) {
    return (p.x() == box.left() || p.x() == box.right()) && (p.y() == box.top() || p.y() == box.bottom());
  };
  if (corners.size() == 4 && local.type() <= QTransform::TxScale && !box.size().isNull() &&
      std::all_of(poly.begin(), poly.end(), onCorner)) {
    blendBoxOutline(*d.image, d.parts, box, width / 2, aa, color);
    return true;
  }
  const double half = width / 2 + 2;
  const QRect area = poly.boundingRect().adjusted(-half, -half, half, half).toAlignedRect();
  blendLine(d, area, poly, width / 2, aa, color, scratch);
  return true;
}

// The cover of a freehand line over a w x h area, its points and `width` in the area's
// pixels: where the line crosses itself it covers once. `out.bytes` is reused as it comes.
void coverLine(LineCover& out, const QPolygonF& poly, QSize size, double width, bool aa) {
  const int w = size.width(), h = size.height();
  out.width = w;
  out.bytes.assign(size_t(w) * size_t(h), 0);
  const double radius = width / 2;
  if (radius >= 1) {
    rasteriseLine(out.bytes, out.rows, w, h, poly, radius, aa);
    return;
  }
  // Hairlines keep Qt's own thin strokes; their cover is the alpha of an opaque stroke.
  out.rows.assign(size_t(h), {0, w - 1});
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return;
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing, aa);
    QPen pen(Qt::black);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    strokeFreehand(lp, poly, pen);
  }
  for (int y = 0; y < h; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    uchar* row = out.bytes.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) row[x] = static_cast<uchar>(qAlpha(in[x]));
  }
}

// Each cover m of a line in `rgb` at `alpha`, premultiplied.
void shadeTable(QRgb (&shade)[256], QRgb rgb, double alpha) {
  for (int m = 0; m < 256; ++m)
    shade[m] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), static_cast<int>(std::lround(m * alpha))));
}

// A line's cover as a layer of `size` to lay over a device that cannot be blended into.
QImage coverImage(const LineCover& cover, QSize size, QRgb rgb, double alpha) {
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return layer;
  QRgb shade[256];
  shadeTable(shade, rgb, alpha);
  layer.fill(Qt::transparent);
  const PixelRows out(layer);
  for (int y = 0; y < size.height(); ++y) {
    const auto [x0, x1] = cover.rows[size_t(y)];
    const uchar* in = cover.bytes.data() + size_t(y) * size_t(cover.width);
    for (int x = x0; x <= x1; ++x) out[y][x] = shade[in[x]];
  }
  return layer;
}

// A freehand line painted into a layer over `area`, its points, `width` and `area` all in
// the same pixels, in `rgb` at `alpha` throughout.
QImage freehandLayer(const QPolygonF& poly, const QRect& area, double width, QRgb rgb, double alpha, bool aa) {
  LineCover cover;
  coverLine(cover, poly.translated(-QPointF(area.topLeft())), area.size(), width, aa);
  return coverImage(cover, area.size(), rgb, alpha);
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
