#include "presentation/utils/gaussian_blur.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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

// One running box average of radius `r` along `lines` lines of `len` pixels of 4 bytes;
// `along` and `across` are the byte steps between pixels of a line and between lines.
void boxPass(const uint8_t* in, uint8_t* out, int lines, int len, ptrdiff_t along, ptrdiff_t across, int r) {
  if (r <= 0 || len <= 0) return;
  const int window = 2 * r + 1;
  for (int l = 0; l < lines; ++l) {
    const uint8_t* s = in + l * across;
    uint8_t* d = out + l * across;
    int acc[4] = {0, 0, 0, 0};
    for (int k = -r; k <= r; ++k) {
      const uint8_t* px = s + std::clamp(k, 0, len - 1) * along;
      for (int c = 0; c < 4; ++c) acc[c] += px[c];
    }
    for (int i = 0; i < len; ++i) {
      uint8_t* q = d + i * along;
      for (int c = 0; c < 4; ++c) q[c] = static_cast<uint8_t>((acc[c] + window / 2) / window);
      const uint8_t* add = s + std::min(i + r + 1, len - 1) * along;
      const uint8_t* sub = s + std::max(i - r, 0) * along;
      for (int c = 0; c < 4; ++c) acc[c] += add[c] - sub[c];
    }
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
  const ptrdiff_t bpl = a.bytesPerLine();
  for (int width : boxWidths(deviceSigma)) {
    const int r = (width - 1) / 2;
    if (r <= 0) continue;
    boxPass(a.constBits(), b.bits(), h, w, 4, bpl, r);
    boxPass(b.constBits(), a.bits(), w, h, bpl, 4, r);
  }
  return a;
}

QPixmap blurredPixmap(const QPixmap& source, double sigma) {
  if (source.isNull() || sigma <= 0) return source;
  return QPixmap::fromImage(gaussianBlurred(source.toImage(), sigma));
}

}  // namespace vp
