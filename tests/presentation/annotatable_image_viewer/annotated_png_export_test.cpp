/*
 * Checks how drawings are exported on top of a shot. The first test feeds drawing lists to
 * exportRectFor and compares the picture rectangle it returns. The second runs renderAnnotatedPng
 * on PNG bytes built in memory, decodes the result again and probes single pixels to tell shot,
 * grown strip and drawing apart. The last gives it bytes that don't decode and expects an error
 * text instead of an image.
 */
#include "presentation/widgets/annotatable_image_viewer/annotated_png_export.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cmath>
#include <limits>
#include <numbers>

namespace vp::annotation {
namespace {

// Opaque red, so a painted pixel stands out from the default shot colour, whose red is only 20.
DrawingBase exportBase(const std::string& id) {
  DrawingBase b;
  b.id = id;
  b.color = 0xFFFF0000u;
  return b;
}

DrawingPtr arrow(Offset s, Offset e) { return std::make_shared<ArrowDrawing>(exportBase("a"), s, e); }
DrawingPtr rect(double cx, double cy, double w, double h, double rotation = 0) {
  DrawingBase b = exportBase("r");
  b.rotation = rotation;
  return std::make_shared<RectangleDrawing>(b, cx, cy, w, h);
}

// The buffer writes straight into `out`, so the encoded bytes are complete once save returns and
// no file is touched.
QByteArray png(int w, int h, QColor fill = QColor(20, 40, 60)) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return out;
}

TEST(AnnotatedPngExport, PictureRectGrowsOnlyWhereDrawingsReachOutAndStopsAtHalfTheShot) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A stroke drawn in box mode: points relative to its centre (500, 300), well inside.
  auto boxed = std::make_shared<PencilPermanent>(exportBase("p"), std::vector<Offset>{{-40, -20}, {40, 20}}, 500.0, 300.0,
                                                 80.0, 40.0, 80.0, 40.0);
  // The same stroke boxed at the left edge, its points reaching 40 px past it.
  auto boxedOut = std::make_shared<PencilPermanent>(exportBase("q"), std::vector<Offset>{{-40, -20}, {40, 20}}, 0.0, 300.0,
                                                    80.0, 40.0, 80.0, 40.0);
  // Each `want` contains the whole 1000 x 600 shot and grows by at most 500 sideways and 300 up or
  // down. For example, the rectangle at x 990 reaches 990 + 50 = 1040, and turned a quarter only
  // 990 + 25 = 1015.
  struct Case {
    const char* name;
    DrawingList drawings;
    QRectF want;
  } cases[] = {
      {"no drawings", {}, {0, 0, 1000, 600}},
      {"all inside", {rect(500, 300, 100, 50)}, {0, 0, 1000, 600}},
      {"arrow end left of the shot", {arrow({100, 20}, {-50, 20})}, {-50, 0, 1050, 600}},
      {"rectangle over the right edge", {rect(990, 300, 100, 50)}, {0, 0, 1040, 600}},
      {"the same turned a quarter", {rect(990, 300, 100, 50, std::numbers::pi / 2)}, {0, 0, 1015, 600}},
      {"horizontal line at the left edge counts its anchor only",
       {std::make_shared<HorizontalLine>(exportBase("h"), Offset{0, 300})},
       {0, 0, 1000, 600}},
      {"stretch over its full width and levels",
       {std::make_shared<StretchDrawing>(exportBase("s"), 980, 300, 360, -60, 100)},
       {0, -60, 1030, 660}},
      {"item far away is clipped to half the shot", {arrow({1e7, 1e7}, {1e7, 1e7})}, {0, 0, 1500, 900}},
      {"far on every side", {arrow({-1e9, -1e9}, {1e9, 1e9})}, {-500, -300, 2000, 1200}},
      {"non-finite points count for nothing", {arrow({nan, inf}, {-inf, 5})}, {0, 0, 1000, 600}},
      {"boxed stroke inside keeps the exact size", {boxed}, {0, 0, 1000, 600}},
      {"boxed stroke past the edge grows by its placed points", {boxedOut}, {-40, 0, 1040, 600}},
  };
  for (const Case& c : cases) {
    const QRectF r = exportRectFor(1000, 600, c.drawings);
    // The comparison allows a few units in the last place, which absorbs the rounding of the
    // quarter turn's sine and cosine.
    EXPECT_DOUBLE_EQ(r.left(), c.want.left()) << c.name;
    EXPECT_DOUBLE_EQ(r.top(), c.want.top()) << c.name;
    EXPECT_DOUBLE_EQ(r.width(), c.want.width()) << c.name;
    EXPECT_DOUBLE_EQ(r.height(), c.want.height()) << c.name;
  }
  EXPECT_TRUE(bboxOfDrawings({}).isNull());
}

TEST(AnnotatedPngExport, PngKeepsTheShotsPixelsAndLeavesTheGrownStripTransparent) {
  const AnnotatedPngResult r = renderAnnotatedPng(png(1000, 600), {arrow({100, 20}, {-50, 20})}, kDefaultColor, 4);
  // Later lines dereference the image, so a failure has to stop the test here, with the error text
  // in the message.
  ASSERT_TRUE(r.image) << r.error.toStdString();
  EXPECT_EQ(r.image->width, 1050);
  EXPECT_EQ(r.image->height, 600);
  EXPECT_TRUE(r.image->grown);
  const QImage out = QImage::fromData(r.image->png);
  ASSERT_EQ(out.size(), QSize(1050, 600));
  EXPECT_TRUE(out.hasAlphaChannel());
  // The arrow reaches 50 px left of the shot, so columns 0 to 49 are the strip; y 300 is far below
  // the arrow at y 20.
  EXPECT_EQ(qAlpha(out.pixel(10, 300)), 0) << "strip without drawing";
  EXPECT_EQ(out.pixelColor(50, 300), QColor(20, 40, 60)) << "the shot starts 50 px in";
  EXPECT_EQ(out.pixelColor(1049, 599), QColor(20, 40, 60));
  // Picture x 10 is x -40 in the shot's coordinates, on the arrow between -50 and 100.
  EXPECT_GT(qAlpha(out.pixel(10, 20)), 0) << "the arrow is painted over the strip";
  EXPECT_GT(out.pixelColor(120, 20).red(), 200) << "the arrow is painted over the shot";

  // A drawing wholly inside leaves the size alone, and `grown` stays false.
  const AnnotatedPngResult same = renderAnnotatedPng(png(1000, 600), {rect(500, 300, 100, 50)}, kDefaultColor, 4);
  ASSERT_TRUE(same.image);
  EXPECT_EQ(QImage::fromData(same.image->png).size(), QSize(1000, 600));
  EXPECT_FALSE(same.image->grown);

  const AnnotatedPngResult tiny = renderAnnotatedPng(png(1, 1), {}, kDefaultColor, 4);
  ASSERT_TRUE(tiny.image);
  EXPECT_EQ(tiny.image->width, 1);

  EXPECT_EQ(annotatedPngFileName(1714521600000, false), "notes-1714521600000.png");
  EXPECT_EQ(annotatedPngFileName(1714521600000, true), "notes-1714521600000-full.png");
}

TEST(AnnotatedPngExport, UndecodableOrEmptyBytesFailWithAReason) {
  // The third input is cut at 30 bytes: the PNG signature is there, but the 33 bytes of signature
  // and header chunk are not complete.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("not an image at all"), png(8, 8).left(30)}) {
    const AnnotatedPngResult r = renderAnnotatedPng(bytes, {rect(1, 1, 2, 2)}, kDefaultColor, 4);
    EXPECT_FALSE(r.image);
    EXPECT_FALSE(r.error.isEmpty());
  }
}

}  // namespace
}  // namespace vp::annotation
