#pragma once
// Totals of money amounts. A plain double sum of a few thousand amounts with cents drifts
// away from the decimal total (20,000 trades summed to …975.3699605 for …975.37), enough to
// lose a cent when shown. Neumaier's compensated sum carries the low-order part every
// addition drops, so the total stays within a rounding of the exact sum of its terms,
// whatever their order and signs. NaN and infinities come out as a plain sum gives them.
#include <cmath>

namespace vp {

class CompensatedSum {
 public:
  // Forced inline: the summary adds a dozen of these per trade in one large loop body.
  [[gnu::always_inline]] CompensatedSum& operator+=(double x) {
    const double t = _sum + x;
    if (std::fabs(_sum) >= std::fabs(x)) {
      _carry += (_sum - t) + x;
    } else {
      _carry += (x - t) + _sum;
    }
    _sum = t;
    return *this;
  }
  double value() const { return std::isfinite(_sum) ? _sum + _carry : _sum; }

 private:
  double _sum = 0;
  double _carry = 0;
};

// The compensated sum of valueOf(item) over a range.
template <typename Range, typename ValueOf>
double compensatedSum(const Range& items, ValueOf valueOf) {
  CompensatedSum sum;
  for (const auto& item : items) sum += valueOf(item);
  return sum.value();
}

}  // namespace vp
