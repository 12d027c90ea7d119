#include "presentation/widgets/annotation/annotation_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

#include "domain/utils/time_utils.h"

namespace vp::annotation {
namespace {

constexpr int64_t kNow = 1'714'521'600'000;
const QMarginsF kTwelfths(800.0 / 12, 600.0 / 12, 800.0 / 12, 600.0 / 12);

QImage paintFrame(AnnotationPaintInputs in, QSize size = {800, 600}, double* effective = nullptr) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  AnnotationPainter painter(std::move(in));
  painter.paint(p, QSizeF(size));
  if (effective) *effective = painter.effectiveScale();
  return image;
}

int alphaAt(const QImage& img, double x, double y) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  if (ix < 0 || iy < 0 || ix >= img.width() || iy >= img.height()) return 0;
  return qAlpha(img.pixel(ix, iy));
}

bool anyPainted(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) return true;
  return false;
}

DrawingBase painterBase(const char* id, int64_t width = 4) {
  DrawingBase b;
  b.id = id;
  b.color = 0xFFFFFFFFu;
  b.lineWidth = width;
  return b;
}

class AnnotationPainterTest : public ::testing::Test {
 protected:
  void SetUp() override { setClockForTesting([] { return kNow; }); }
  void TearDown() override { setClockForTesting({}); }
};

TEST_F(AnnotationPainterTest, TheBoundaryIsDrawnOnlyWithInsetsAndRestartsItsDashesAtEachCorner) {
  EXPECT_FALSE(anyPainted(paintFrame({})));
  AnnotationPaintInputs in;
  in.screenshotInsets = kTwelfths;
  const QImage img = paintFrame(in);
  // The whole painted area at zoom 1: its sides run along the image edges.
  EXPECT_GT(alphaAt(img, 2, 0), 0);      // top side, first dash
  EXPECT_EQ(alphaAt(img, 10, 0), 0);     // its first gap (8 to 14)
  EXPECT_GT(alphaAt(img, 799, 2), 0);    // right side starts a dash at its corner
  EXPECT_GT(alphaAt(img, 797, 599), 0);  // bottom runs right to left
  EXPECT_EQ(alphaAt(img, 789, 599), 0);
}

TEST_F(AnnotationPainterTest, HorizontalLinesSpanTheScreenshotOrTheMarginsToo) {
  struct Case {
    const char* name;
    QMarginsF insets;
    std::optional<QSizeF> intrinsic;
    double y;        // item units
    double canvasY;  // where it lands
    double from, to; // painted x span on the canvas
  };
  const double left = 800.0 / 12;
  const Case cases[] = {
      // No insets: every height is inside and the line spans exactly the drawing width.
      {"no insets", {}, std::nullopt, 300, 300, 0, 800},
      // 1600 x 900 fits at 5/12, 62.5 px below the top inset.
      {"inside the image", kTwelfths, QSizeF(1600, 900), 450, 50 + 62.5 + 450 * 5.0 / 12, left, 800 - left},
      // Above the image it reaches 10 % of the image width beyond each side.
      {"in the margin", kTwelfths, QSizeF(1600, 900), -50, 50 + 62.5 - 50 * 5.0 / 12, 0, 800},
      {"drawing space margin", kTwelfths, std::nullopt, -20, 30, 0, 800},
  };
  for (const Case& c : cases) {
    AnnotationPaintInputs in;
    in.screenshotInsets = c.insets;
    in.intrinsicSize = c.intrinsic;
    in.drawings = {std::make_shared<HorizontalLine>(painterBase("h", 12), Offset{500, c.y})};
    const QImage img = paintFrame(in);
    const double inset = c.from + 3, outset = c.from - 3;
    EXPECT_GT(alphaAt(img, inset, c.canvasY), 200) << c.name;
    EXPECT_GT(alphaAt(img, c.to - 3, c.canvasY), 200) << c.name;
    if (c.from > 3) {
      EXPECT_EQ(alphaAt(img, outset, c.canvasY), 0) << c.name;
    }
    if (c.to < 797) {
      EXPECT_EQ(alphaAt(img, c.to + 3, c.canvasY), 0) << c.name;
    }
  }
  // A ray whose end has the start's x runs right; one with its end on the left runs left.
  AnnotationPaintInputs in;
  in.drawings = {std::make_shared<HorizontalRay>(painterBase("r"), Offset{400, 100}, Offset{400, 900}),
                 std::make_shared<HorizontalRay>(painterBase("l"), Offset{400, 200}, Offset{10, 200})};
  const QImage img = paintFrame(in);
  EXPECT_GT(alphaAt(img, 795, 100), 200);
  EXPECT_EQ(alphaAt(img, 390, 100), 0);
  EXPECT_GT(alphaAt(img, 3, 200), 200);
  EXPECT_EQ(alphaAt(img, 410, 200), 0);
}

TEST_F(AnnotationPainterTest, ArrowHeadsAreAQuarterOfTheShaftAtLeast2Point5WidthsAtMost90Percent) {
  struct Case {
    double d, width, head;
  };
  for (const Case& c : {Case{100, 4, 25}, Case{100, 20, 50}, Case{10, 20, 9}})
    EXPECT_DOUBLE_EQ(arrowHeadLength(c.d, c.width), c.head) << c.d << " " << c.width;
  // A 100-unit arrow of width 4: the wings end 25 back at 30 degrees.
  AnnotationPaintInputs in;
  in.drawings = {std::make_shared<ArrowDrawing>(painterBase("a"), Offset{100, 300}, Offset{200, 300})};
  const QImage img = paintFrame(in);
  const double wx = 200 - 25 * std::cos(M_PI / 6), wy = 25 * std::sin(M_PI / 6);
  EXPECT_GT(alphaAt(img, wx + 0.5, 300 - wy + 0.5), 100);
  EXPECT_GT(alphaAt(img, wx + 0.5, 300 + wy - 0.5), 100);
  EXPECT_EQ(alphaAt(img, 200 - 40 * std::cos(M_PI / 6), 300 - 40 * std::sin(M_PI / 6)), 0);
}

TEST_F(AnnotationPainterTest, StretchLabelsShowTheRatioWithTwoDecimalsInAPillOfTheClampedSize) {
  struct Case {
    double entry, stop, take;
    const char* ratio;
  };
  const Case cases[] = {
      {100, 110, 70, "3.00"},   {100, 90, 80, "0.00"},  // both on one side
      {100, 100, 70, "\u221E"}, {100, 100, 130, "0.00"}, {100, 130, 110, "0.00"},
      {100, 70, 145, "1.50"},
  };
  for (const Case& c : cases) {
    const StretchDrawing s(painterBase("s"), 0, c.entry, c.stop, c.take);
    EXPECT_EQ(stretchRatioText(s), c.ratio) << c.entry << " " << c.stop << " " << c.take;
  }
  EXPECT_EQ(stretchLabelFontSize(3), 8);
  EXPECT_EQ(stretchLabelFontSize(120), 80);
  EXPECT_EQ(stretchLabelFontSize(30), 30);

  for (const int64_t width : {int64_t{3}, int64_t{120}}) {
    AnnotationPaintInputs in;
    in.drawings = {std::make_shared<StretchDrawing>(painterBase("s", width), 100, 300, 310, 270, 100)};
    const QImage img = paintFrame(in);
    const double f = stretchLabelFontSize(width);
    const AnnotationTextMetrics m = measureAnnotationText(QStringLiteral("RR: 3.00"), f, 600);
    // The pill starts 4 right of the box and is W + F wide around the entry.
    const QRgb inside = img.pixel(static_cast<int>(150 + 4 + 0.2 * f), 300);
    EXPECT_GT(qBlue(inside), 200) << width;
    EXPECT_LT(qRed(inside), 120) << width;
    EXPECT_EQ(alphaAt(img, 150 + 4 + m.width + f + 3, 300), 0) << width;
    EXPECT_GT(alphaAt(img, 150 + 4 + m.width + f - 3, 300), 0) << width;
    EXPECT_NEAR(m.height, 1.2 * f, 1e-9);
  }
}

TEST_F(AnnotationPainterTest, LaserTrailsThinWithAgeAndFollowTheirStrokes) {
  // Count the painted rows across a horizontal trail at x.
  auto thickness = [](const QImage& img, int x) {
    int rows = 0;
    for (int y = 0; y < img.height(); ++y)
      if (qAlpha(img.pixel(x, y)) > 127) ++rows;
    return rows;
  };
  struct Case {
    int64_t age;
    int width;
    int rows;
  };
  for (const Case& c : {Case{0, 20, 20}, Case{400, 20, 10}, Case{799, 20, 1}}) {
    AnnotationPaintInputs in;
    in.laserColor = 0xFFFF0000u;
    in.laserWidth = c.width;
    in.laserPoints = {{{100, 300}, kNow - c.age, true}, {{300, 300}, kNow - c.age, false}};
    const QImage img = paintFrame(in);
    EXPECT_NEAR(thickness(img, 250), c.rows, 1) << c.age;  // the tail
    EXPECT_NEAR(thickness(img, 150), c.rows, 1) << c.age;  // the first segment
  }
  // Too old, or split by a start flag: nothing joins the points.
  AnnotationPaintInputs old;
  old.laserPoints = {{{100, 300}, kNow - 801, true}, {{300, 300}, kNow - 801, false}};
  EXPECT_FALSE(anyPainted(paintFrame(old)));
  AnnotationPaintInputs split;
  split.laserPoints = {{{100, 300}, kNow, true}, {{300, 300}, kNow, true}};
  EXPECT_FALSE(anyPainted(paintFrame(split)));
}

// A label's pill covers each pixel by its share inside, its round corners too: against
// the fill of the same pill at sixteen times the resolution, averaged down, within 4 levels
// (Qt's own fill flattens the corners into chords, 11 to 28 levels off here).
TEST_F(AnnotationPainterTest, LabelPillsCoverEachPixelByItsShareInsideCornersToo) {
  struct Case {
    int64_t width;  // the label's size follows the line width
    double zoom;
  };
  for (const Case& k : {Case{3, 1}, Case{3, 2.3}, Case{120, 0.7}}) {
    const auto held = std::make_shared<StretchDrawing>(painterBase("s", k.width), 100.37, 300.61, 310.2, 270.1, 100.3);
    const StretchDrawing& s = *held;
    AnnotationPaintInputs in;
    in.drawings = {held};
    const Offset offset{-40.2, -120.45};
    in.view = {k.zoom, offset};
    const QImage img = paintFrame(in);
    const double f = stretchLabelFontSize(k.width);
    const auto m = measureAnnotationText(QStringLiteral("RR: ") + QString::fromStdString(stretchRatioText(s)), f, 600);
    const QRectF pill(s.x + s.width / 2 + 4, s.entry - m.height / 2 - 0.25 * f, m.width + f, m.height + 0.5 * f);
    const QRectF onImage((pill.topLeft() + QPointF(offset.x, offset.y)) * k.zoom, pill.size() * k.zoom);
    const double radius = 0.4 * f * k.zoom;
    constexpr int kFine = 16;
    // Left of the text: the pill's rounded end and the rows above and below it.
    const QRect area(static_cast<int>(onImage.left()) - 1, static_cast<int>(onImage.top()) - 1,
                     static_cast<int>(radius) + 3, static_cast<int>(onImage.height()) + 3);
    QImage fine(area.size() * kFine, QImage::Format_ARGB32_Premultiplied);
    fine.fill(Qt::transparent);
    {
      QPainter p(&fine);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(kFine, kFine);
      p.translate(-QPointF(area.topLeft()));
      QPainterPath path;
      path.addRoundedRect(onImage, radius, radius);
      p.fillPath(path, QColor(0x3B, 0x82, 0xF6, 235));
    }
    int worst = 0;
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x) {
        int sum = 0;
        for (int j = 0; j < kFine; ++j)
          for (int i = 0; i < kFine; ++i) sum += qAlpha(fine.pixel(x * kFine + i, y * kFine + j));
        const int truth = (sum + kFine * kFine / 2) / (kFine * kFine);
        worst = std::max(worst, std::abs(alphaAt(img, area.left() + x, area.top() + y) - truth));
      }
    EXPECT_LE(worst, 4) << k.width << " at " << k.zoom;
  }
}

TEST_F(AnnotationPainterTest, PeerTrailsTakeTheLastPointsStyleAndAWidthOfZeroStillShows) {
  AnnotationController::Trails trails = {
      {"one", {{{100, 100}, kNow, 0xFF00FF00u, 8, true}}},  // a single point: nothing at all
      {"zero", {{{100, 300}, kNow, 0xFFFF0000u, 0, true}, {{600, 300}, kNow, 0xFFFF0000u, 0, false}}},
      {"named", {{{100, 450}, kNow, 0xFF999999u, 6, true}, {{400, 450}, kNow, 0xFF999999u, 6, false}}},
  };
  AnnotationController::Names names = {{"one", "Solo"}, {"zero", ""}, {"named", "Ann"}};
  AnnotationPaintInputs in;
  in.remoteLaserTrails = &trails;
  in.remoteLaserNames = &names;
  const QImage img = paintFrame(in);
  EXPECT_EQ(alphaAt(img, 114 + 5, 114 + 5), 0);  // no label for a one-point trail
  EXPECT_GT(alphaAt(img, 300, 300), 0);          // drawn at 0.25
  EXPECT_LT(alphaAt(img, 300, 300), 128);
  // The grey of luminance exactly 0.6 gets white text in its pill at (414, 464).
  int white = 0, black = 0;
  for (int y = 470; y < 495; ++y)
    for (int x = 420; x < 470; ++x) {
      const QRgb p = img.pixel(x, y);
      if (qRed(p) > 240 && qAlpha(p) == 255) ++white;
      if (qRed(p) < 40 && qAlpha(p) == 255) ++black;
    }
  EXPECT_GT(white, 10);
  EXPECT_EQ(black, 0);
  struct Case {
    Argb color;
    bool black;
  };
  for (const Case& c : {Case{0xFF999999u, false}, Case{0xFF9A9A9Au, true}, Case{0xFFFFFFFFu, true},
                        Case{0xFF4D9C76u, false}, Case{0x00FFFF00u, true}})
    EXPECT_EQ(peerLabelUsesBlackText(c.color), c.black) << std::hex << c.color;
}

TEST_F(AnnotationPainterTest, SelectionMarksKeepTheirScreenSizeAtEveryZoom) {
  for (const double zoom : {0.5, 2.0}) {
    AnnotationPaintInputs in;
    in.view = {zoom, {0, 0}};
    in.drawings = {std::make_shared<RectangleDrawing>(painterBase("r", 1), 200, 150, 100, 80)};
    in.selectedId = "r";
    double effective = 0;
    const QImage img = paintFrame(in, {800, 600}, &effective);
    EXPECT_DOUBLE_EQ(effective, zoom);
    // Left edge of the box on screen, and a row clear of the handles.
    const double edge = (200 - 50) * zoom, row = (150 - 20) * zoom;
    int frameX = -1;
    for (int x = static_cast<int>(edge) - 2; x > 0; --x) {
      const QRgb p = img.pixel(x, static_cast<int>(row));
      if (qAlpha(p) > 100 && qGreen(p) > qRed(p)) {
        frameX = x;
        break;
      }
    }
    EXPECT_NEAR(edge - frameX, 8.5, 1.5) << zoom;  // 8 px padding, 2 px stroke
    // A corner handle of radius 7 px at the padded corner.
    const double cx = edge - 8, cy = (150 - 40) * zoom - 8;
    EXPECT_GT(qGreen(img.pixel(static_cast<int>(cx + 5), static_cast<int>(cy))), 100) << zoom;
    EXPECT_EQ(qAlpha(img.pixel(static_cast<int>(cx + 9), static_cast<int>(cy - 9))), 0) << zoom;
  }
}

TEST_F(AnnotationPainterTest, SkipsWhatMustNotBePainted) {
  // The edited text, pencil-temp items and one-point strokes leave no mark, even selected.
  AnnotationPaintInputs in;
  in.drawings = {
      std::make_shared<TextDrawing>(painterBase("t"), "Hidden", Offset{90, 90}, 150, 100, 120, 30, 120, 30, 19),
      std::make_shared<PencilTemp>(painterBase("p"), std::vector<LaserPoint>{{{10, 10}, kNow, true}, {{90, 90}, kNow, false}}),
      std::make_shared<PencilPermanent>(painterBase("one"), std::vector<Offset>{{300, 300}}),
  };
  in.editingTextId = "t";
  in.selectedId = "t";
  EXPECT_FALSE(anyPainted(paintFrame(in)));
  in.editingTextId.reset();
  EXPECT_TRUE(anyPainted(paintFrame(in)));
}

TEST_F(AnnotationPainterTest, AStraightBoxModeStrokeShows) {
  // Drawn along one axis: a box of zero height, whose scale counts as 1.
  AnnotationPaintInputs in;
  in.drawings = {std::make_shared<PencilPermanent>(painterBase("s", 6), std::vector<Offset>{{-100, 0}, {100, 0}}, 400.0,
                                                   300.0, 200.0, 0.0, 200.0, 0.0)};
  const QImage img = paintFrame(in);
  EXPECT_GT(alphaAt(img, 400, 300), 200);
  EXPECT_GT(alphaAt(img, 310, 300), 200);
}

TEST_F(AnnotationPainterTest, ATranslucentFreehandLineCrossingItselfKeepsOneOpacity) {
  // An X of two passes through (400, 300); at half opacity the crossing must not darken.
  DrawingBase b = painterBase("x", 8);
  b.opacity = 50;
  AnnotationPaintInputs in;
  in.drawings = {std::make_shared<PencilPermanent>(
      b, std::vector<Offset>{{300, 200}, {500, 400}, {500, 200}, {300, 400}})};
  const QImage img = paintFrame(in);
  const int single = alphaAt(img, 350, 250);
  EXPECT_GT(single, 100);
  EXPECT_LT(single, 160);
  EXPECT_NEAR(alphaAt(img, 400, 300), single, 2);
  EXPECT_NEAR(alphaAt(img, 500, 300), single, 2);  // the turn, where two segments meet
}

TEST_F(AnnotationPainterTest, HugeOrBrokenStoredItemsArePaintedClampedOrSkipped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  AnnotationPaintInputs in;
  in.view = {0.1, {0, 0}};
  in.drawings = {
      // 10^12 wide: painted 1,000 wide, 100 px at zoom 0.1.
      std::make_shared<LineDrawing>(painterBase("w", 1'000'000'000'000), Offset{0, 3000}, Offset{8000, 3000}),
      std::make_shared<TextDrawing>(painterBase("f"), "Big", Offset{0, 0}, 50, 50, 100, 100, 100, 100, 1'000'000'000),
      std::make_shared<LineDrawing>(painterBase("far"), Offset{1e300, 1e300}, Offset{-1e300, 5}),
      std::make_shared<RectangleDrawing>(painterBase("nan"), nan, 10, 10, 10),
      std::make_shared<TextDrawing>(painterBase("zero"), "x", Offset{0, 0}, 50, 50, 10, 10, 0, 0, 19),
      std::make_shared<PencilPermanent>(painterBase("inf"), std::vector<Offset>{{0, 0}, {1e308, 1e308}}, 0.0, 0.0, 1e308,
                                        1e308, 1.0, 1.0),
      std::make_shared<StretchDrawing>(painterBase("s"), nan, 1, 2, 3),
  };
  in.selectedId = "nan";
  in.pointerPosition = {nan, nan};
  in.tool = DrawTool::eraser;
  const QImage img = paintFrame(in);
  EXPECT_GT(alphaAt(img, 400, 300 + 40), 200);
  EXPECT_EQ(alphaAt(img, 400, 300 + 60), 0);
  // A view that is itself broken paints nothing.
  in.view = {nan, {0, 0}};
  EXPECT_FALSE(anyPainted(paintFrame(in)));
  in.view = {0, {0, 0}};
  paintFrame(in);
}

TEST_F(AnnotationPainterTest, AnIntrinsicSizeWithoutAreaPaintsWithoutFit) {
  for (const QSizeF size : {QSizeF(0, 900), QSizeF(1600, 0)}) {
    AnnotationPaintInputs in;
    in.screenshotInsets = kTwelfths;
    in.intrinsicSize = size;
    in.view = {2, {0, 0}};
    double effective = 0;
    paintFrame(in, {800, 600}, &effective);
    EXPECT_DOUBLE_EQ(effective, 2);
  }
  AnnotationPaintInputs in;
  in.intrinsicSize = QSizeF(1600, 900);
  in.screenshotInsets = QMarginsF(400, 0, 400, 0);  // no width left
  double effective = 0;
  paintFrame(in, {800, 600}, &effective);
  EXPECT_DOUBLE_EQ(effective, 1);
}

TEST_F(AnnotationPainterTest, TextIsMeasuredLineByLineAt1Point2TimesItsSize) {
  const AnnotationTextMetrics one = measureAnnotationText(QStringLiteral("abc"), 30);
  const AnnotationTextMetrics two = measureAnnotationText(QStringLiteral("abc\nabcdef"), 30);
  EXPECT_NEAR(one.height, 36, 1e-9);
  EXPECT_NEAR(two.height, 72, 1e-9);
  EXPECT_GT(one.width, 20);
  EXPECT_GT(two.width, one.width * 1.5);
  // No width limit: a long line stays one line.
  EXPECT_NEAR(measureAnnotationText(QString(500, QLatin1Char('w')), 19).height, 1.2 * 19, 1e-9);
}


// Paints onto a dark, opaque shot, as the canvas does, with the outer painter's opacity.
QImage paintOnShot(const AnnotationPaintInputs& in, double opacity = 1.0) {
  QImage image(QSize(800, 600), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(20, 24, 30));
  QPainter p(&image);
  p.setOpacity(opacity);
  AnnotationPainter(in).paint(p, QSizeF(800, 600));
  return image;
}

int largestChannelDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      for (int shift : {0, 8, 16, 24})
        worst = std::max(worst, std::abs(int((pa[x] >> shift) & 0xFF) - int((pb[x] >> shift) & 0xFF)));
  }
  return worst;
}

DrawingPtr stroke(const char* id, int64_t opacity, double x0, double y0, bool boxed) {
  DrawingBase b = painterBase(id, 6);
  b.color = 0xFF3AA0FFu;
  b.opacity = opacity;
  std::vector<Offset> points;
  for (int k = 0; k < 120; ++k) points.push_back({x0 + 2.5 * k, y0 + 40 * std::sin(k / 6.0)});
  if (!boxed) return std::make_shared<PencilPermanent>(b, std::move(points));
  b.rotation = 0.3;
  for (auto& p : points) p = {p.x - x0 - 150, p.y - y0};
  return std::make_shared<PencilPermanent>(b, std::move(points), x0 + 150, y0, 330.0, 90.0, 300.0, 80.0);
}

// Every frame painted through a kept cache matches the same frame painted afresh, while
// the cache reuses what did not change: the whole frame, or the lines after a pan.
TEST_F(AnnotationPainterTest, KeptLayersPaintTheSameFramesAsPaintingAfresh) {
  DrawingBase rect = painterBase("rect", 3);
  rect.color = 0xFFEF4444u;
  rect.opacity = 70;
  DrawingBase text = painterBase("text");
  text.opacity = 90;
  const DrawingList scene = {
      stroke("a", 50, 100, 150, false),
      std::make_shared<RectangleDrawing>(rect, 300, 200, 180, 90),
      stroke("b", 100, 150, 260, true),
      std::make_shared<TextDrawing>(text, "Retest", Offset{250, 330}, 290, 342, 80, 24, 80, 24, 19),
      stroke("c", 35, 80, 400, true),
      std::make_shared<StretchDrawing>(painterBase("rr"), 600, 300, 360, 180),
  };
  auto cache = std::make_shared<AnnotationPaintCache>();
  struct Frame {
    const char* name;
    ViewTransform view;
    DrawingList drawings;
    std::optional<std::string> selected;
    double opacity;
    int sceneHits, strokeHits;  // the cache's counts once the frame is painted
  };
  const DrawingList added = [&] {
    DrawingList d = scene;
    d.push_back(stroke("d", 60, 120, 500, false));
    return d;
  }();
  const DrawingList removed(scene.begin() + 1, scene.end());
  const DrawingList flat = {scene[1], scene[3], scene[5],
                            std::make_shared<HorizontalLine>(painterBase("h", 5), Offset{0, 320})};
  const DrawingList edited = {
      scene[1], std::make_shared<TextDrawing>(text, "Retest failed", Offset{250, 330}, 290, 342, 80, 24, 80, 24, 19),
      std::make_shared<StretchDrawing>(painterBase("rr"), 600, 300, 330, 180), flat[3]};
  const Frame frames[] = {
      {"first", {1, {0, 0}}, scene, std::nullopt, 1, 0, 0},
      {"again", {1, {0, 0}}, scene, std::nullopt, 1, 1, 0},
      {"whole-pixel pan", {1, {12, -7}}, scene, std::nullopt, 1, 1, 3},
      {"zoom", {2, {-150.25, -100.5}}, scene, std::nullopt, 1, 1, 3},
      {"zoom again", {2, {-150.25, -100.5}}, scene, std::nullopt, 1, 2, 3},
      // The first frame of a view covers a line only where it shows: two of them cross the
      // edge here, and the first pan covers them anew, a little past the edge.
      {"zoomed whole-pixel pan", {2, {-140.25, -95.5}}, scene, std::nullopt, 1, 2, 4},
      {"and back", {2, {-150.25, -100.5}}, scene, std::nullopt, 1, 2, 7},
      {"selected", {2, {-150.25, -100.5}}, scene, std::string("b"), 1, 2, 10},
      {"added", {2, {-150.25, -100.5}}, added, std::string("b"), 1, 2, 13},
      {"removed", {2, {-150.25, -100.5}}, removed, std::nullopt, 1, 2, 15},
      {"half-pixel pan", {2, {-150.0, -100.5}}, removed, std::nullopt, 1, 2, 15},
      // Painted as it comes: the painter's own opacity would fall on the layers as a whole.
      {"outer opacity", {2, {-150.0, -100.5}}, removed, std::nullopt, 0.5, 2, 15},
      // The risk/reward box and the line come in with the uncovered strip.
      {"box off screen", {2, {-100, -150}}, flat, std::nullopt, 1, 2, 15},
      {"box pans in", {2, {-250, -150}}, flat, std::nullopt, 1, 2, 15},
      // Kept layouts are found by their text: an edited text and a new ratio show as edited.
      {"text edited", {2, {-250, -150}}, edited, std::nullopt, 1, 2, 15},
      {"text edited, panned", {2, {-251, -150}}, edited, std::nullopt, 1, 2, 15},
      // Items off the device are passed over, and come back whole when the view returns.
      {"far away", {1, {-5000, -5000}}, edited, std::nullopt, 1, 2, 15},
      {"back", {1, {0, 0}}, edited, std::nullopt, 1, 2, 15},
  };
  for (const Frame& f : frames) {
    AnnotationPaintInputs in;
    in.drawings = f.drawings;
    in.view = f.view;
    in.selectedId = f.selected;
    in.screenshotInsets = kTwelfths;
    const QImage fresh = paintOnShot(in, f.opacity);
    in.cache = cache;
    const QImage kept = paintOnShot(in, f.opacity);
    EXPECT_LE(largestChannelDifference(fresh, kept), 2) << f.name;
    EXPECT_EQ(cache->sceneHits(), f.sceneHits) << f.name;
    EXPECT_EQ(cache->strokeHits(), f.strokeHits) << f.name;
  }
  // The five whole-pixel pans moved the kept frame; lines no longer drawn are let go; the
  // texts of repeated frames came from their kept layouts.
  EXPECT_EQ(cache->sceneShifts(), 5);
  EXPECT_EQ(cache->strokeLayerCount(), 0u);
  EXPECT_GT(cache->textHits(), 0);
}


struct Likeness {
  int worst = 0;           // the largest difference of alpha
  int64_t apart = 0;       // pixels whose alpha differs by more than 24
  int64_t painted = 0;     // pixels painted in either
  double sumA = 0, sumB = 0;
};

Likeness compareAlpha(const QImage& a, const QImage& b) {
  Likeness l;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const int pa = qAlpha(a.pixel(x, y)), pb = qAlpha(b.pixel(x, y));
      l.sumA += pa, l.sumB += pb;
      if (pa || pb) ++l.painted;
      const int d = std::abs(pa - pb);
      l.worst = std::max(l.worst, d);
      if (d > 24) ++l.apart;
    }
  return l;
}

// Lines, arrows, rays, box outlines, risk/reward boxes and freehand lines are blended
// straight into a plain image by the painter's own rasteriser. Painted through a clip,
// the same items go through Qt's stroker instead: both must cover the same pixels alike,
// the rims within the difference of two anti-aliasing rules (a distance against an area;
// they part most where two rims share a pixel).
TEST_F(AnnotationPainterTest, ItemsBlendedStraightIntoTheImageMatchQtsOwnStroking) {
  auto item = [](const char* id, int64_t width, int64_t opacity) {
    DrawingBase b = painterBase(id, width);
    b.color = 0xFF3AA0FFu;
    b.opacity = opacity;
    return b;
  };
  std::vector<Offset> zigzag, scribble;
  for (int k = 0; k < 40; ++k) zigzag.push_back({100.0 + 12 * k, 300.0 + (k % 2 ? 40 : -40)});
  for (int k = 0; k < 300; ++k) scribble.push_back({400 + 120 * std::sin(k * 0.37), 300 + 90 * std::cos(k * 0.23)});
  // A loop crossing itself, its points a few pixels apart as a pointer leaves them.
  std::vector<Offset> loop;
  for (int k = 0; k < 400; ++k) loop.push_back({400 + 250 * std::sin(k * 0.0314), 300 + 180 * std::sin(k * 0.0471)});
  DrawingBase turned = item("box", 6, 100);
  turned.rotation = 0.4;
  struct Case {
    const char* name;
    DrawingPtr drawing;
    double zoom;
  };
  const Case cases[] = {
      {"line", std::make_shared<LineDrawing>(item("l", 5, 100), Offset{120, 130}, Offset{650, 420}), 1},
      {"thin translucent line", std::make_shared<LineDrawing>(item("l", 2, 45), Offset{80, 500}, Offset{700, 480}), 1},
      {"arrow", std::make_shared<ArrowDrawing>(item("a", 4, 70), Offset{200, 400}, Offset{500, 200}), 1.5},
      {"horizontal line", std::make_shared<HorizontalLine>(item("h", 7, 60), Offset{0, 250.3}), 1},
      {"ray", std::make_shared<HorizontalRay>(item("r", 3, 100), Offset{300, 200}, Offset{200, 200}), 2},
      {"turned box", std::make_shared<RectangleDrawing>(turned, 400, 300, 260, 140), 1},
      {"upright box", std::make_shared<RectangleDrawing>(item("ub", 9, 70), 400.3, 300.6, 260.5, 140.2), 1.7},
      {"narrow upright box", std::make_shared<RectangleDrawing>(item("nb", 6, 100), 400, 300, 5, 10), 2},
      {"risk/reward box", std::make_shared<StretchDrawing>(item("rr", 2, 100), 350.4, 300.6, 360.2, 180.7), 1.3},
  };
  for (const Case& k : cases) {
    AnnotationPaintInputs in;
    in.drawings = {k.drawing};
    in.view = {k.zoom, {-400 + 400 / k.zoom, -300 + 300 / k.zoom}};
    const QImage direct = paintFrame(in);
    QImage stroked(QSize(800, 600), QImage::Format_ARGB32_Premultiplied);
    stroked.fill(Qt::transparent);
    {
      QPainter p(&stroked);
      p.setClipRect(stroked.rect());
      AnnotationPainter(in).paint(p, QSizeF(800, 600));
    }
    const Likeness l = compareAlpha(direct, stroked);
    ASSERT_GT(l.painted, 500) << k.name;
    EXPECT_NEAR(l.sumA, l.sumB, 0.02 * l.sumB) << k.name;
    EXPECT_LE(l.worst, 128) << k.name;
    EXPECT_LE(l.apart, l.painted / 50) << k.name;
  }
  // Freehand lines always take the painter's own rasteriser; Qt strokes the same polyline
  // with round caps and joins, opaque into a layer laid on at the line's opacity.
  struct Line {
    const char* name;
    std::vector<Offset> points;
    int64_t width, opacity;
  };
  const Line lines[] = {
      {"zigzag", zigzag, 9, 100},
      {"translucent scribble", scribble, 14, 50},
      {"thin loop", loop, 3, 100},
      {"wide loop", loop, 24, 100},
  };
  for (const Line& k : lines) {
    AnnotationPaintInputs in;
    in.drawings = {std::make_shared<PencilPermanent>(item("f", k.width, k.opacity), k.points)};
    const QImage ours = paintFrame(in);
    QImage layer(QSize(800, 600), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      QPainter p(&layer);
      p.setRenderHint(QPainter::Antialiasing);
      QPen pen(QColor::fromRgb(0x3AA0FF));
      pen.setWidthF(double(k.width));
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      p.setPen(pen);
      QPolygonF poly;
      for (const Offset& o : k.points) poly.push_back({o.x, o.y});
      p.drawPolyline(poly);
    }
    QImage qts(QSize(800, 600), QImage::Format_ARGB32_Premultiplied);
    qts.fill(Qt::transparent);
    {
      QPainter p(&qts);
      p.setOpacity(double(k.opacity) / 100);
      p.drawImage(0, 0, layer);
    }
    const Likeness l = compareAlpha(ours, qts);
    ASSERT_GT(l.painted, 500) << k.name;
    EXPECT_NEAR(l.sumA, l.sumB, 0.02 * l.sumB) << k.name;
    EXPECT_LE(l.worst, 128) << k.name;
    EXPECT_LE(l.apart, l.painted / 50) << k.name;
  }
}

// A freehand line's cover: full inside, none past its rim, the rim half covered, round at
// its ends, and the same wherever the line is cut by the edge of the image.
TEST_F(AnnotationPainterTest, FreehandLinesCoverTheirWidthWithRoundEnds) {
  // 20 wide along the middle of row 300: its rims run through the middles of rows 290 and 310.
  AnnotationPaintInputs in;
  in.drawings = {std::make_shared<PencilPermanent>(painterBase("f", 20), std::vector<Offset>{{-50, 300.5}, {400, 300.5}})};
  const QImage img = paintFrame(in);
  EXPECT_EQ(alphaAt(img, 200, 300), 255);
  EXPECT_EQ(alphaAt(img, 200, 291), 255);
  EXPECT_NEAR(alphaAt(img, 200, 290), 128, 2);
  EXPECT_NEAR(alphaAt(img, 200, 310), 128, 2);
  EXPECT_EQ(alphaAt(img, 200, 289), 0);
  EXPECT_EQ(alphaAt(img, 200, 311), 0);
  EXPECT_EQ(alphaAt(img, 0, 300), 255);    // cut by the image's edge
  EXPECT_EQ(alphaAt(img, 409, 300), 255);  // the round end reaches 10 past the last point
  EXPECT_EQ(alphaAt(img, 411, 300), 0);
  EXPECT_EQ(alphaAt(img, 408, 292), 0);  // round, not square

  // A stored line of the largest width at a deep zoom covers the whole view, and its
  // thousands of points over it stay cheap.
  std::vector<Offset> wide;
  for (int k = 0; k < 3000; ++k) wide.push_back({400 + 30 * std::sin(k * 0.01), 300 + 20 * std::cos(k * 0.013)});
  in.drawings = {std::make_shared<PencilPermanent>(painterBase("w", 1'000'000), wide)};
  in.view = {10, {-360, -270}};
  const QImage covered = paintFrame(in);
  EXPECT_EQ(alphaAt(covered, 0, 0), 255);
  EXPECT_EQ(alphaAt(covered, 799, 599), 255);
}

// An upright box's outline is laid on row by row; turned by a hair (10^-7, a shift of
// far less than a level's worth at its corners), the same box goes through the line
// rasteriser. Both give each pixel its cover by the distance to the
// outline, so they agree within a level: narrow boxes whose sides meet, thin and wide
// pens, boxes cut by the image's edges, and a box of no size, which leaves no mark.
TEST_F(AnnotationPainterTest, UprightBoxOutlinesCoverAsTheLineRasteriserDoes) {
  struct Case {
    const char* name;
    double cx, cy, w, h;
    int64_t width;
    double zoom;
  };
  const Case cases[] = {
      {"box", 400.3, 300.6, 260.5, 140.2, 5, 1.3},   {"wide pen", 380, 290, 120, 80, 40, 1},
      {"thin pen", 400.5, 300.25, 200, 100, 1, 2.1}, {"sides meet", 400, 300, 5, 60, 9, 1.5},
      {"flat", 400, 300.4, 300, 0, 6, 1},            {"cut by the edges", 60, 40, 300, 200, 7, 1.7},
      {"no size", 400, 300, 0, 0, 8, 1},
  };
  for (const Case& k : cases) {
    auto paintBox = [&](double rotation) {
      DrawingBase b = painterBase("b", k.width);
      b.color = 0xFF3AA0FFu;
      b.opacity = 70;
      b.rotation = rotation;
      AnnotationPaintInputs in;
      in.drawings = {std::make_shared<RectangleDrawing>(b, k.cx, k.cy, k.w, k.h)};
      in.view = {k.zoom, {-400 + 400 / k.zoom, -300 + 300 / k.zoom}};
      return paintFrame(in);
    };
    const QImage upright = paintBox(0), turned = paintBox(1e-7);
    EXPECT_LE(largestChannelDifference(upright, turned), 1) << k.name;
    EXPECT_EQ(anyPainted(upright), std::string(k.name) != "no size") << k.name;
  }
}

// On a device of two pixels a point, the straight blending lands where Qt strokes, at the
// device's own resolution.
TEST_F(AnnotationPainterTest, ItemsBlendedStraightKeepTheDevicesPixelRatio) {
  DrawingBase b = painterBase("l", 3);
  b.color = 0xFFEF4444u;
  b.opacity = 80;
  std::vector<Offset> loop;
  for (int k = 0; k < 200; ++k) loop.push_back({400 + 200 * std::sin(k * 0.0314), 300 + 150 * std::sin(k * 0.0471)});
  AnnotationPaintInputs in;
  in.drawings = {std::make_shared<LineDrawing>(b, Offset{100, 100}, Offset{700, 450}),
                 std::make_shared<RectangleDrawing>(b, 300, 400, 200, 90),
                 std::make_shared<PencilPermanent>(painterBase("f", 5), loop)};
  auto paint = [&](bool clipped) {
    QImage image(QSize(1600, 1200), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (clipped) p.setClipRect(QRect(0, 0, 800, 600));
    AnnotationPainter(in).paint(p, QSizeF(800, 600));
    return image;
  };
  const QImage direct = paint(false), stroked = paint(true);
  const Likeness l = compareAlpha(direct, stroked);
  EXPECT_GT(l.painted, 5000);
  EXPECT_NEAR(l.sumA, l.sumB, 0.02 * l.sumB);
  EXPECT_LE(l.apart, l.painted / 50);
  // A 3-unit line is 6 pixels wide here: full across its middle, not a blurred 3.
  EXPECT_EQ(qAlpha(direct.pixel(2 * 400, 2 * (100 + 350.0 * 300 / 600))), 204);
}

// Pans one after another wrap the kept frame around its edges in every direction, so the
// strips a pan uncovers fall across its seams; each frame still matches painting afresh,
// and a line met in several pieces of one frame counts as kept once.
TEST_F(AnnotationPainterTest, PansThatWrapTheKeptFramePaintTheSameFrames) {
  DrawingBase text = painterBase("text");
  text.opacity = 90;
  const DrawingList scene = {
      stroke("a", 50, 100, 150, false),
      std::make_shared<RectangleDrawing>(painterBase("rect", 3), 300, 200, 180, 90),
      stroke("b", 100, 150, 260, true),
      std::make_shared<TextDrawing>(text, "Retest", Offset{250, 330}, 290, 342, 80, 24, 80, 24, 19),
      stroke("c", 35, 80, 400, true),
      std::make_shared<StretchDrawing>(painterBase("rr"), 600, 300, 360, 180),
      std::make_shared<HorizontalLine>(painterBase("h", 5), Offset{0, 320}),
  };
  auto cache = std::make_shared<AnnotationPaintCache>();
  struct Frame {
    Offset offset;
    int sceneHits, sceneShifts, strokeHits;  // what the frame adds
  };
  const Frame frames[] = {
      {{0, 0}, 0, 0, 0},      {{-13, 0}, 0, 1, 3},    {{-13, -9}, 0, 1, 3},  {{-20, -4}, 0, 1, 3},
      {{1, -21}, 0, 1, 3},    {{-29, 9}, 0, 1, 3},    {{-29, 9}, 1, 0, 0},   {{-24, 14}, 0, 1, 3},
      {{-24, 14}, 1, 0, 0},   {{0, 0}, 0, 1, 3},      {{-0.5, 0}, 0, 0, 0},  {{-3.5, 2}, 0, 1, 3},
  };
  int64_t hits = 0, shifts = 0, strokes = 0;
  for (const Frame& f : frames) {
    AnnotationPaintInputs in;
    in.drawings = scene;
    in.view = {1, f.offset};
    in.screenshotInsets = kTwelfths;
    const QImage fresh = paintOnShot(in);
    in.cache = cache;
    const QImage kept = paintOnShot(in);
    const std::string name = std::to_string(f.offset.x) + ", " + std::to_string(f.offset.y);
    EXPECT_LE(largestChannelDifference(fresh, kept), 2) << name;
    EXPECT_EQ(cache->sceneHits() - hits, f.sceneHits) << name;
    EXPECT_EQ(cache->sceneShifts() - shifts, f.sceneShifts) << name;
    EXPECT_EQ(cache->strokeHits() - strokes, f.strokeHits) << name;
    hits = cache->sceneHits(), shifts = cache->sceneShifts(), strokes = cache->strokeHits();
  }
}

}  // namespace
}  // namespace vp::annotation


#include "support/screens_dir.h"
#include "support/scribble.h"

namespace vp::annotation {
namespace {

QImage paintOver(const AnnotationPaintInputs& in, const QImage& under) {
  QImage image = under.copy();
  QPainter p(&image);
  AnnotationPainter(in).paint(p, QSizeF(image.size()));
  return image;
}

using test::scribble;

// A line passing over itself again and again keeps the one opacity it has where it
// crosses nothing, whatever the zoom.
TEST_F(AnnotationPainterTest, AScribbleOverlappingItselfNeverDoublesItsOpacity) {
  DrawingBase b = painterBase("s", 12);
  b.opacity = 50;
  AnnotationPaintInputs in;
  in.drawings = {std::make_shared<PencilPermanent>(b, scribble(3, {400, 300}, 2000, 3))};
  for (const double zoom : {0.5, 1.0, 2.0}) {
    in.view = {zoom, {-400 + 400 / zoom, -300 + 300 / zoom}};
    const QImage img = paintFrame(in);
    int most = 0;
    int64_t full = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const int a = qAlpha(img.pixel(x, y));
        most = std::max(most, a);
        full += a == 128;
      }
    EXPECT_EQ(most, 128) << zoom;  // half of 255, rounded
    EXPECT_GT(full, 500) << zoom;
  }
}

// Runs of pixels are blended several at a time. Over a background that differs from pixel
// to pixel, each pixel must still come out as the same item laid over it alone:
// item + background x (255 - item's alpha) / 255, rounded as the raster engine rounds.
TEST_F(AnnotationPainterTest, BlendedRunsLayEachPixelOverItsOwnBackground) {
  QImage under(QSize(803, 600), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < under.height(); ++y)
    for (int x = 0; x < under.width(); ++x)
      under.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x + 3 * y) & 255));
  QImage clear(under.size(), QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  auto mul = [](uint x, uint a) {
    const uint t = x * a + 0x80;
    return (t + (t >> 8)) >> 8;
  };
  DrawingBase wide = painterBase("h", 9);
  wide.color = 0xFF3AA0FFu;
  wide.opacity = 60;
  DrawingBase line = painterBase("f", 14);
  line.color = 0xFFFACC15u;
  line.opacity = 70;
  struct Case {
    const char* name;
    DrawingPtr item;
    std::vector<int> rows;  // the rows laid over once, or all of them when empty
  };
  const Case cases[] = {
      {"level line", std::make_shared<HorizontalLine>(wide, Offset{0, 300.3}), {}},
      {"freehand line", std::make_shared<PencilPermanent>(line, scribble(5, {400, 300}, 400, 6)), {}},
      // Between its level lines each zone is one layer.
      {"risk/reward zones", std::make_shared<StretchDrawing>(painterBase("rr"), 300.5, 300, 360, 180, 333), {330, 240}},
  };
  for (const Case& k : cases) {
    AnnotationPaintInputs in;
    in.drawings = {k.item};
    const QImage alone = paintOver(in, clear), over = paintOver(in, under);
    std::vector<int> rows = k.rows;
    if (rows.empty())
      for (int y = 0; y < under.height(); ++y) rows.push_back(y);
    int64_t painted = 0, wrong = 0;
    for (const int y : rows)
      for (int x = 0; x < under.width(); ++x) {
        const QRgb s = alone.pixel(x, y), d = under.pixel(x, y), got = over.pixel(x, y);
        if (qAlpha(s) == 0) continue;
        ++painted;
        const uint keep = 255 - uint(qAlpha(s));
        const QRgb want = qRgba(qRed(s) + mul(qRed(d), keep), qGreen(s) + mul(qGreen(d), keep),
                                qBlue(s) + mul(qBlue(d), keep), qAlpha(s) + mul(qAlpha(d), keep));
        wrong += got != want;
      }
    EXPECT_GT(painted, 500) << k.name;
    EXPECT_EQ(wrong, 0) << k.name;
  }
}

// Scribbles as a hand leaves them, of several widths and opacities, at three zooms over a
// dark shot, for review of their rims.
TEST_F(AnnotationPainterTest, ScreensOfScribblesAtThreeZooms) {
  DrawingList lines;
  const Argb colors[] = {0xFFA8A5FFu, 0xFFFACC15u, 0xFF38BDF8u, 0xFFF472B6u, 0xFF34D399u, 0xFFFB923Cu};
  for (int i = 0; i < 6; ++i) {
    DrawingBase b = painterBase("s", 2 + i);
    b.id = "s" + std::to_string(i);
    b.color = colors[i];
    b.opacity = 40 + 12 * i;
    lines.push_back(std::make_shared<PencilPermanent>(
        b, scribble(11 + i, {180.0 + 220 * (i % 3), 200.0 + 220 * (i / 3)}, 400, 3.1)));
  }
  lines.push_back(std::make_shared<LineDrawing>(painterBase("l", 5), Offset{90, 520}, Offset{700, 470}));
  struct Shot {
    double zoom;
    const char* file;
  };
  for (const Shot& s : {Shot{0.5, "annotation_scribbles_zoom_0_5.png"}, Shot{1, "annotation_scribbles_zoom_1.png"},
                        Shot{2, "annotation_scribbles_zoom_2.png"}}) {
    AnnotationPaintInputs in;
    in.drawings = lines;
    in.view = {s.zoom, {-400 + 400 / s.zoom, -300 + 300 / s.zoom}};
    const QImage img = paintOnShot(in);
    EXPECT_TRUE(img.save(test::screensDir() + "/" + s.file)) << s.file;
  }
}


// Qt fills glyphs of 64 device pixels and more as outlines; the painter lays such a text on
// from the font's glyph images instead. A turn of a ten-millionth of a radian leaves a text
// where it was but takes Qt's outlines, so it shows what the glyph images must match: the
// same ink in the same place.
TEST_F(AnnotationPainterTest, LargeTextsLaidOnFromGlyphImagesMatchQtsOutlines) {
  struct Case {
    const char* name;
    int64_t fontSize;
    double zoom, dpr;
    int64_t opacity;
  };
  const Case cases[] = {
      {"just past the size", 34, 2, 1, 100},
      {"large, translucent", 150, 1, 1, 60},
      {"at a pixel ratio of 2", 20, 2, 2, 100},
  };
  for (const Case& k : cases) {
    auto paint = [&](double rotation) {
      DrawingBase b = painterBase("t");
      b.color = 0xFFE8A040u;
      b.opacity = k.opacity;
      b.rotation = rotation;
      AnnotationPaintInputs in;
      in.drawings = {std::make_shared<TextDrawing>(b, "Retest ok", Offset{100, 200}, 250, 230, 300, 60, 300, 60,
                                                   k.fontSize)};
      in.view = {k.zoom, {-60, -120}};
      QImage image(QSize(800, 600) * k.dpr, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(k.dpr);
      image.fill(Qt::transparent);
      QPainter p(&image);
      AnnotationPainter(in).paint(p, QSizeF(800, 600));
      return image;
    };
    const QImage images = paint(0), outlines = paint(1e-7);
    if (k.fontSize == 150) {
      // For review: the glyph images above, Qt's outlines below, over a dark shot.
      QImage review(800, 600, QImage::Format_ARGB32_Premultiplied);
      review.fill(QColor(20, 24, 30));
      QPainter p(&review);
      p.drawImage(QPoint(0, 0), images, QRect(0, 0, 800, 300));
      p.drawImage(QPoint(0, 300), outlines, QRect(0, 0, 800, 300));
      p.end();
      EXPECT_TRUE(review.save(test::screensDir() + "/annotation_large_text_glyph_images.png"));
    }
    const Likeness l = compareAlpha(images, outlines);
    ASSERT_GT(l.painted, 2000) << k.name;
    EXPECT_NEAR(l.sumA, l.sumB, 0.01 * l.sumB) << k.name;
    // No pixel is far off, as it would be with a glyph out of place by a pixel.
    EXPECT_LE(l.worst, 160) << k.name;
    // The ink sits where the outlines put it: across to a quarter pixel, down on the
    // baseline's whole pixel, as Qt places its own glyph images.
    auto centre = [](const QImage& img) {
      double sx = 0, sy = 0, sum = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const int a = qAlpha(img.pixel(x, y));
          sx += a * x, sy += a * y, sum += a;
        }
      return QPointF(sx / sum, sy / sum);
    };
    const QPointF a = centre(images), b = centre(outlines);
    EXPECT_NEAR(a.x(), b.x(), 0.2) << k.name;
    EXPECT_NEAR(a.y(), b.y(), 0.5) << k.name;
  }
}


// A text is passed over only when neither its box nor its laid-out lines can show: a
// peer's box may be far smaller than its text, which then reaches in from outside.
TEST_F(AnnotationPainterTest, TextsReachingInFromOutsideTheViewShow) {
  struct Case {
    const char* name;
    std::string text;
    double cx, cy;
    QRect shows;  // a part of the canvas the text must reach
  };
  const std::string longLine(60, 'W');
  const Case cases[] = {
      {"a long line from the left", longLine, -400, 300, QRect(0, 280, 120, 40)},
      {"lines from above", "a\nb\nc\nd\ne\nf\ng\nhhhh", 60, -100, QRect(40, 0, 80, 60)},
      {"a long line from below, turned", longLine, 400, 900, QRect(300, 400, 200, 200)},
  };
  for (const Case& k : cases) {
    DrawingBase b = painterBase("t");
    if (k.cy > 600) b.rotation = -std::acos(-1.0) / 2;  // reads upwards
    AnnotationPaintInputs in;
    in.drawings = {std::make_shared<TextDrawing>(b, k.text, Offset{k.cx, k.cy}, k.cx, k.cy, 10, 10, 10, 10, 19)};
    const QImage img = paintFrame(in);
    EXPECT_TRUE(anyPainted(img.copy(k.shows))) << k.name;
  }
}

}  // namespace
}  // namespace vp::annotation
