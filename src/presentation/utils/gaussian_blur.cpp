#include "presentation/utils/gaussian_blur.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vp {

namespace {

// Widths of three box filters whose chain has the variance of a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma) {
  constexpr int n = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  lower = std::max(lower, 1);
  const int upper = lower + 2;
  const double mIdeal = (12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
  const int m = static_cast<int>(std::lround(mIdeal));
  std::array<int, 3> out{};
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = i < m ? lower : upper;
  return out;
}

// One running box average of radius `r` along each of the `h` rows of `w` pixels of 4
// bytes, edges repeating their outermost pixel. Each picture has its own row stride.
// Every rounded average of a window of `window` bytes, by its sum: a look-up instead of a
// division for each byte written.
std::vector<uint8_t> averagesOf(int window) {
  std::vector<uint8_t> out(static_cast<size_t>(255 * window + 1));
  for (size_t sum = 0; sum < out.size(); ++sum)
    out[sum] = static_cast<uint8_t>((static_cast<int>(sum) + window / 2) / window);
  return out;
}

void boxPassRows(const uint8_t* in, ptrdiff_t inBpl, uint8_t* out, ptrdiff_t outBpl, int w, int h, int r,
                 const uint8_t* average) {
  if (r <= 0 || w <= 0) return;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = in + y * inBpl;
    uint8_t* d = out + y * outBpl;
    int acc[4] = {0, 0, 0, 0};
    for (int k = -r; k <= r; ++k) {
      const uint8_t* px = s + std::clamp(k, 0, w - 1) * 4;
      for (int c = 0; c < 4; ++c) acc[c] += px[c];
    }
    for (int i = 0; i < w; ++i) {
      uint8_t* q = d + i * 4;
      for (int c = 0; c < 4; ++c) q[c] = average[acc[c]];
      const uint8_t* add = s + std::min(i + r + 1, w - 1) * 4;
      const uint8_t* sub = s + std::max(i - r, 0) * 4;
      for (int c = 0; c < 4; ++c) acc[c] += add[c] - sub[c];
    }
  }
}

// The same average down each column, worked out a whole row at a time: walking a column
// pixel by pixel misses the cache on every step of a large picture.
void boxPassColumns(const uint8_t* in, ptrdiff_t inBpl, uint8_t* out, ptrdiff_t outBpl, int w, int h, int r,
                    const uint8_t* average) {
  if (r <= 0 || h <= 0) return;
  const int n = w * 4;
  std::vector<int> acc(static_cast<size_t>(n), 0);
  for (int k = -r; k <= r; ++k) {
    const uint8_t* row = in + std::clamp(k, 0, h - 1) * inBpl;
    for (int x = 0; x < n; ++x) acc[static_cast<size_t>(x)] += row[x];
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* d = out + y * outBpl;
    for (int x = 0; x < n; ++x) d[x] = average[acc[static_cast<size_t>(x)]];
    const uint8_t* add = in + std::min(y + r + 1, h - 1) * inBpl;
    const uint8_t* sub = in + std::max(y - r, 0) * inBpl;
    for (int x = 0; x < n; ++x) acc[static_cast<size_t>(x)] += add[x] - sub[x];
  }
}

}  // namespace

QImage gaussianBlurred(const QImage& source, double sigma) {
  if (source.isNull() || source.width() == 0 || source.height() == 0) return source;
  QImage a = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  a.setDevicePixelRatio(source.devicePixelRatio());
  const double deviceSigma = sigma * source.devicePixelRatio();
  if (!(deviceSigma > 0) || !std::isfinite(deviceSigma)) return a;
  QImage b(a.size(), QImage::Format_ARGB32_Premultiplied);
  b.setDevicePixelRatio(a.devicePixelRatio());
  const int w = a.width(), h = a.height();
  // Its own pixels from here on (a copy of a compatible source shares them until written),
  // so its stride cannot change between the passes.
  a.bits();
  for (int width : boxWidths(deviceSigma)) {
    const int r = (width - 1) / 2;
    if (r <= 0) continue;
    const std::vector<uint8_t> average = averagesOf(width);
    boxPassRows(a.constBits(), a.bytesPerLine(), b.bits(), b.bytesPerLine(), w, h, r, average.data());
    boxPassColumns(b.constBits(), b.bytesPerLine(), a.bits(), a.bytesPerLine(), w, h, r, average.data());
  }
  return a;
}

QPixmap blurredPixmap(const QPixmap& source, double sigma) {
  if (source.isNull() || sigma <= 0) return source;
  return QPixmap::fromImage(gaussianBlurred(source.toImage(), sigma));
}

}  // namespace vp
