/*
 * Compares gaussianBlurred with a slow reference blur, pixel for pixel and without tolerance. The
 * input is seeded noise, so a failure comes back the same on each run. The reference turns sigma
 * into three box widths and applies each of them along the rows and then along the columns. A
 * second test blurs a view into a larger image, where the line length and the device pixel ratio
 * also have to be respected.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "presentation/utils/gaussian_blur.h"

namespace vp {
namespace {

// The blur written the plain way: three box averages per direction, each output pixel
// summed from its own window (edges repeat), widths as the blur chooses them.
std::array<int, 3> widthsFor(double sigma) {
  // For sigma 4, ideal is the root of 65, about 8.06, so lower becomes 8 and then 7. mIdeal is -48
  // / -32 = 1.5, which rounds to 2, and the widths are 7, 7 and 9.
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  // An odd width has a middle pixel, so the box reaches equally far to both sides.
  if (lower % 2 == 0) --lower;
  lower = std::max(lower, 1);
  const double mIdeal = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4);
  const int m = static_cast<int>(std::lround(mIdeal));
  std::array<int, 3> out{};
  for (int i = 0; i < 3; ++i) out[static_cast<size_t>(i)] = i < m ? lower : lower + 2;
  return out;
}

QImage reference(QImage a, double sigma) {
  const int w = a.width(), h = a.height();
  for (int width : widthsFor(sigma)) {
    const int r = (width - 1) / 2;
    // A width of 1 would average a pixel with itself. Sigma 0.6 gives the widths 1, 1 and 3, so
    // only the last one does anything.
    if (r <= 0) continue;
    for (int dir = 0; dir < 2; ++dir) {
      // Results go to a copy, because neighbours still have to read the values from before this
      // pass.
      QImage b = a.copy();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (int k = -r; k <= r; ++k) {
              const int px = dir == 0 ? std::clamp(x + k, 0, w - 1) : x;
              const int py = dir == 0 ? y : std::clamp(y + k, 0, h - 1);
              sum += a.constScanLine(py)[px * 4 + c];
            }
            // Adding half the width rounds to the nearest value: a sum of 11 over width 7 gives 14
            // / 7 = 2. The comparison is exact, so the rounding in each pass matters.
            b.scanLine(y)[x * 4 + c] = static_cast<uint8_t>((sum + width / 2) / width);
          }
      a = b;
    }
  }
  return a;
}

// Premultiplied noise, so every channel and edge takes part.
QImage noise(int w, int h, unsigned seed) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 gen(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // In a premultiplied image no colour may exceed its alpha, hence the remainder by alpha + 1.
      const int alpha = static_cast<int>(gen() % 256);
      img.setPixel(x, y, qRgba(static_cast<int>(gen() % (alpha + 1)), static_cast<int>(gen() % (alpha + 1)),
                               static_cast<int>(gen() % (alpha + 1)), alpha));
    }
  return img;
}

TEST(GaussianBlur, MatchesThePlainBoxAveragesForOddSizesAndRadii) {
  // Some images are smaller than the box, such as 7x3 with a radius of up to 4, so a window can
  // run over both edges at once.
  const struct {
    int w, h;
    double sigma;
  } cases[] = {{1, 1, 4}, {7, 3, 4}, {40, 25, 4}, {33, 61, 2.5}, {5, 90, 12}, {64, 64, 0.6}};
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sigma " << c.sigma);
    const QImage source = noise(c.w, c.h, seed++);
    const QImage blurred = gaussianBlurred(source, c.sigma);
    ASSERT_EQ(blurred.size(), source.size());
    EXPECT_EQ(blurred, reference(source, c.sigma));
  }
}

TEST(GaussianBlur, RowsWiderThanTheImageLeaveTheirPaddingAndRatioAlone) {
  // A sub-image keeps the bytes per line of its parent.
  QImage parent = noise(50, 20, 9);
  // The view starts four pixels into each row and borrows the parent's memory, so the parent has
  // to outlive it. A row shows 30 pixels but steps 200 bytes, not 120.
  QImage view(parent.bits() + 4 * 4, 30, 20, parent.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
  view.setDevicePixelRatio(2);
  const QImage blurred = gaussianBlurred(view, 2);
  EXPECT_DOUBLE_EQ(blurred.devicePixelRatio(), 2);
  QImage plain = view.copy();
  plain.setDevicePixelRatio(1);
  QImage expected = reference(plain, 4);  // sigma in device pixels
  QImage got = blurred.copy();
  got.setDevicePixelRatio(1);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace vp
