#include "domain/utils/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vp {

namespace {

std::string_view trimAscii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::string shortestNumText(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return "0";  // -0 too, as String(-0) gives "0"
  // Shortest round-trip digits in scientific form, then laid out as JS does.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  auto ePos = sci.find('e');
  std::string mant = sci.substr(0, ePos);
  int exp = std::atoi(sci.c_str() + ePos + 1);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits.push_back(c);
  int k = static_cast<int>(digits.size());
  int n = exp + 1;  // position of the decimal point relative to the digits
  std::string out;
  if (k <= n && n <= 21) {
    out = digits + std::string(n - k, '0');
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, n) + "." + digits.substr(n);
  } else if (-6 < n && n <= 0) {
    out = "0." + std::string(-n, '0') + digits;
  } else {
    int e = n - 1;
    out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += e >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(e));
  }
  return neg ? "-" + out : out;
}

// Written straight into its string: a back-fill or an import formats a few numbers a row.
std::string doubleText(double x) {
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

std::string fixedText(double x, int digits) {
  if (digits < 0) digits = 0;
  if (digits > 100) digits = 100;
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (std::fabs(x) >= 1e21) return shortestNumText(x);
  // The exact binary value: 1100 places hold every double's expansion, so a trailing
  // 5 followed by zeros is a true tie.
  // to_chars, not printf: the digits must not follow the machine's locale.
  std::vector<char> buf(1500);
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x), std::chars_format::fixed, 1100);
  std::string exact(buf.data(), res.ptr);
  auto dot = exact.find('.');
  std::string intPart = exact.substr(0, dot);
  std::string frac = exact.substr(dot + 1);
  std::string kept = intPart + frac.substr(0, static_cast<size_t>(digits));
  bool roundUp = frac[static_cast<size_t>(digits)] >= '5';
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0) {
      if (kept[i] == '9') {
        kept[i] = '0';
        --i;
      } else {
        ++kept[i];
        break;
      }
    }
    if (i < 0) kept.insert(kept.begin(), '1');
  }
  size_t intLen = kept.size() - static_cast<size_t>(digits);
  std::string out = kept.substr(0, intLen);
  if (digits > 0) out += "." + kept.substr(intLen);
  bool allZero = out.find_first_not_of("0.") == std::string::npos;
  // JS keeps the sign of a negative value that rounds to zero ("-0.00"), but not of -0.
  if (x < 0 && !(allZero && x == 0)) out = "-" + out;
  return out;
}

std::string intText(long long x) { return std::to_string(x); }

std::optional<double> parseDouble(std::string_view text) {
  text = trimAscii(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<long long> parseInt(std::string_view text) {
  text = trimAscii(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace vp
