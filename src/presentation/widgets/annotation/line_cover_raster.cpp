#include "presentation/widgets/annotation/line_cover_raster.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vp::annotation {
namespace {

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

}  // namespace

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

void blendMask(QImage& image, QPoint origin, const std::vector<uchar>& mask,
               const std::vector<std::pair<int, int>>& rows, int w, QRgb color, const QRect& part,
               const QRgb* shade) {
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

bool withinReach(const QPointF& p) { return std::abs(p.x()) < kDirectReach && std::abs(p.y()) < kDirectReach; }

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

void fillPill(QPainter& c, const std::optional<QRegion>& strips, const QRectF& box, double radius,
              const QColor& color) {
  if (blendPill(c, strips, box, radius, color)) return;
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  c.fillPath(path, color);
}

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

void shadeTable(QRgb (&shade)[256], QRgb rgb, double alpha) {
  for (int m = 0; m < 256; ++m)
    shade[m] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), static_cast<int>(std::lround(m * alpha))));
}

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

QImage freehandLayer(const QPolygonF& poly, const QRect& area, double width, QRgb rgb, double alpha, bool aa) {
  LineCover cover;
  coverLine(cover, poly.translated(-QPointF(area.topLeft())), area.size(), width, aa);
  return coverImage(cover, area.size(), rgb, alpha);
}

}  // namespace vp::annotation
