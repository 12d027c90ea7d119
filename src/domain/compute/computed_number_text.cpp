#include "domain/compute/computed_number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vp {

std::string computedNumberText(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";

  // "d.ddde+XX": at most 17 digits.
  char sci[32];
  const char* end = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific).ptr;
  char digits[20];
  int k = 0;
  const char* p = sci;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[k++] = *p;
  ++p;  // 'e'
  const bool negativeExponent = *p == '-';
  int exponent = 0;
  std::from_chars(p + 1, end, exponent);
  if (negativeExponent) exponent = -exponent;
  const int n = exponent + 1;  // where the point falls, counted in digits

  char out[48];
  int o = 0;
  if (x < 0) out[o++] = '-';
  auto put = [&](const char* s, int len) {
    std::memcpy(out + o, s, static_cast<size_t>(len));
    o += len;
  };
  auto zeros = [&](int count) {
    std::memset(out + o, '0', static_cast<size_t>(count));
    o += count;
  };
  if (k <= n && n <= 21) {
    // A whole number below 1e21: the digits, their zeros and ".0".
    put(digits, k);
    zeros(n - k);
    put(".0", 2);
  } else if (0 < n && n <= 21) {
    put(digits, n);
    out[o++] = '.';
    put(digits + n, k - n);
  } else if (-6 < n && n <= 0) {
    put("0.", 2);
    zeros(-n);
    put(digits, k);
  } else {
    out[o++] = digits[0];
    if (k > 1) {
      out[o++] = '.';
      put(digits + 1, k - 1);
    }
    const int e = n - 1;
    out[o++] = 'e';
    out[o++] = e >= 0 ? '+' : '-';
    o = static_cast<int>(std::to_chars(out + o, out + sizeof out, e >= 0 ? e : -e).ptr - out);
  }
  return std::string(out, static_cast<size_t>(o));
}

}  // namespace vp
