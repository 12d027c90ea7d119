// The painter's own rasteriser for freehand lines, checked pixel by pixel against the
// cover the line's distance gives: a pixel whose centre lies d from the nearest segment of
// a line of radius r is covered by r + 1/2 - d, clamped to 0..1.
#include "presentation/widgets/annotation/annotation_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "support/scribble.h"

namespace vp::annotation {
namespace {

DrawingBase opaqueWhite(int64_t width) {
  DrawingBase b;
  b.id = "f";
  b.color = 0xFFFFFFFFu;
  b.lineWidth = width;
  return b;
}

double distanceToSegment(double px, double py, const Offset& a, const Offset& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// How many pixels the painted line and its distance's cover part by more than one level,
// and how many it covers at all.
struct Parting {
  int64_t painted = 0, apart = 0;
  int worst = 0;
};
Parting compareWithDistance(const QImage& img, const std::vector<Offset>& points, double radius) {
  std::vector<std::pair<Offset, Offset>> segments;
  for (size_t k = 1; k < points.size(); ++k)
    if (points[k].x != points[k - 1].x || points[k].y != points[k - 1].y)
      segments.push_back({points[k - 1], points[k]});
  Parting p;
  const double outer = radius + 0.5;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      double d = INFINITY;
      for (const auto& [a, b] : segments) {
        // Far segments are passed over cheaply by their bounding boxes.
        if (x + 0.5 < std::min(a.x, b.x) - outer || x + 0.5 > std::max(a.x, b.x) + outer ||
            y + 0.5 < std::min(a.y, b.y) - outer || y + 0.5 > std::max(a.y, b.y) + outer)
          continue;
        d = std::min(d, distanceToSegment(x + 0.5, y + 0.5, a, b));
      }
      const int want = static_cast<int>(std::clamp(outer - d, 0.0, 1.0) * 255 + 0.5);
      const int got = qAlpha(img.pixel(x, y));
      p.painted += got > 0;
      const int apart = std::abs(got - want);
      p.worst = std::max(p.worst, apart);
      p.apart += apart > 1;
    }
  return p;
}


TEST(AnnotationRasterTest, FreehandLinesCoverEachPixelByItsDistanceToTheLine) {
  std::vector<Offset> zigzag, loop, level, edges;
  for (int k = 0; k < 30; ++k) zigzag.push_back({20.0 + 9.3 * k, 150.0 + (k % 2 ? 37.4 : -41.1)});
  for (int k = 0; k < 400; ++k) loop.push_back({160 + 120 * std::sin(k * 0.0314), 150 + 110 * std::sin(k * 0.0471)});
  // Level and upright pieces, repeated points and a return along the same path.
  level = {{30.5, 60.5}, {250.5, 60.5}, {250.5, 60.5}, {250.5, 220.25}, {40.2, 220.25}, {250.5, 220.25}, {251, 100}};
  // In and out of the image past each of its sides.
  edges = {{-40, 20}, {100, 80}, {360, 10}, {250, 150}, {400, 330}, {150, 200}, {-30, 320}, {60, 140}};
  struct Case {
    const char* name;
    std::vector<Offset> points;
    int64_t width;
  };
  const Case cases[] = {
      {"dense scribble", test::scribble(3, {160, 150}, 1500, 4), 12},
      {"wide scribble", test::scribble(8, {160, 150}, 600, 7), 31},
      {"thin scribble", test::scribble(9, {160, 150}, 800, 3), 2},
      {"sharp zigzag", zigzag, 9},
      {"loop crossing itself", loop, 5},
      {"level and upright pieces", level, 7},
      {"cut by every edge", edges, 15},
  };
  for (const Case& k : cases) {
    AnnotationPaintInputs in;
    in.drawings = {std::make_shared<PencilPermanent>(opaqueWhite(k.width), k.points)};
    QImage img(QSize(320, 300), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      AnnotationPainter(in).paint(p, QSizeF(img.size()));
    }
    const Parting p = compareWithDistance(img, k.points, double(k.width) / 2);
    EXPECT_GT(p.painted, 300) << k.name;
    EXPECT_EQ(p.apart, 0) << k.name << " worst " << p.worst;
  }
}

}  // namespace
}  // namespace vp::annotation
