#include "domain/utils/number_formatters.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "domain/utils/number_text.h"

namespace vp {

namespace {

// The magnitude at `decimals` places from its shortest round-trip decimal digits, cut, or
// rounded half away from zero when `round` is set, as plain text with exactly `decimals`
// places. Finite values below 1e21 only.
std::string decimalText(double magnitude, int decimals, bool round) {
  if (decimals < 0) decimals = 0;
  if (magnitude == 0) return decimals > 0 ? "0." + std::string(size_t(decimals), '0') : "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string_view sci(buf, size_t(res.ptr - buf));
  auto ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits.push_back(c);
  int exp = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
  int pointAt = exp + 1;  // digits before the decimal point
  std::string intPart, frac;
  if (pointAt <= 0) {
    intPart = "0";
    frac = std::string(size_t(-pointAt), '0') + digits;
  } else if (size_t(pointAt) >= digits.size()) {
    intPart = digits + std::string(size_t(pointAt) - digits.size(), '0');
  } else {
    intPart = digits.substr(0, size_t(pointAt));
    frac = digits.substr(size_t(pointAt));
  }
  const bool up = round && frac.size() > size_t(decimals) && frac[size_t(decimals)] >= '5';
  frac.resize(size_t(decimals), '0');
  if (up) {
    std::string all = intPart + frac;
    size_t i = all.size();
    while (i > 0 && all[i - 1] == '9') all[--i] = '0';
    if (i == 0) {
      all.insert(all.begin(), '1');
    } else {
      ++all[i - 1];
    }
    intPart = all.substr(0, all.size() - size_t(decimals));
    frac = all.substr(all.size() - size_t(decimals));
  }
  return decimals > 0 ? intPart + "." + frac : intPart;
}

// x cut toward zero, or rounded half away from zero, to `decimals` places.
double toDecimals(int decimals, double x, bool round) {
  if (!std::isfinite(x) || std::fabs(x) >= 1e21) return x;
  double v = parseDouble(decimalText(std::fabs(x), decimals, round)).value_or(0);
  return std::signbit(x) ? -v : v;
}

double truncDec(int decimals, double x) { return toDecimals(decimals, x, false); }
double roundDec(int decimals, double x) { return toDecimals(decimals, x, true); }

// Removes trailing zeros after a decimal point, then a bare point. Exponent forms are
// left alone ("1.5e+300" must not lose its exponent digits).
std::string stripZeros(std::string s) {
  if (s.find('.') == std::string::npos || s.find('e') != std::string::npos) return s;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.size() > 1 && s.back() == '.') s.pop_back();
  return s;
}

// Separators in the integer part; texts whose integer part is not all digits
// ("Infinity", "1e+300") stay as they are.
std::string addThousands(const std::string& text) {
  auto dot = text.find('.');
  std::string intPart = text.substr(0, dot);
  std::string rest = dot == std::string::npos ? "" : text.substr(dot);
  bool negative = !intPart.empty() && intPart[0] == '-';
  if (negative) intPart.erase(0, 1);
  if (intPart.empty() || intPart.find_first_not_of("0123456789") != std::string::npos) return text;
  std::string out;
  const size_t n = intPart.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(intPart[i]);
  }
  return (negative ? "-" : "") + out + rest;
}

std::string withAsset(std::string_view sign, const std::string& amount, std::string_view asset) {
  std::string out(sign);
  if (asset.empty()) return out + amount;
  if (auto icon = currencyIcon(asset)) return out + *icon + amount;
  return out + amount + " " + std::string(asset);
}

int priceMaxDecimals(double a) {
  if (a >= 1000) return 2;
  if (a >= 10) return 4;
  if (a >= 1) return 5;
  if (a >= 0.01) return 6;
  double d = 4 - std::floor(std::log(a) / 2.302585092994046);
  return d > 14 || !std::isfinite(d) ? 14 : static_cast<int>(d);
}

// The text of a truncated (or rounded) magnitude for the money forms; non-finite and
// exponent-sized values keep their number text.
std::string truncatedAmount(double a, int decimals, bool keepZeros, bool round = false) {
  if (!std::isfinite(a) || a >= 1e21) return shortestNumText(a);
  std::string t = decimalText(a, decimals, round);
  return keepZeros ? t : stripZeros(t);
}

std::string moneySign(double x) { return x >= 0 ? "+" : "-"; }  // NaN counts as negative

}  // namespace

std::string stripTrailingZeros(int decimals, double value) {
  if (decimals < 1) return fixedText(value, 0);
  return stripZeros(fixedText(value, decimals));
}

std::string formatNumber(double value) { return stripTrailingZeros(2, value); }

std::string formatNumberSeparated(int decimals, double value) {
  return addThousands(stripTrailingZeros(decimals, value));
}

std::string formatNumberSmart(double value, bool forceSign) {
  double a = std::fabs(value);
  std::string body = a >= 1 ? formatNumberSeparated(2, truncDec(2, a)) : formatNumberSeparated(8, a);
  if (value < 0) return "-" + body;
  if (value > 0 && forceSign) return "+" + body;
  return body;
}

std::string formatPriceSmart(double price) {
  if (price == 0) return "0";
  int decimals = std::isfinite(price) ? priceMaxDecimals(std::fabs(price)) : 2;
  return formatNumberSeparated(decimals, price);
}

std::string formatPnl(double value) { return stripTrailingZeros(2, truncDec(2, value)); }

std::string formatRAxisLabel(double value) { return formatNumber(value) + "R"; }

std::string formatMoneyFull(std::string_view asset, double value) {
  double a = std::fabs(value);
  return withAsset(moneySign(value), addThousands(truncatedAmount(a, 2, true, true)), asset);
}

std::string formatMoneyCalendar(std::string_view asset, double value) {
  // Settled to the cent first, so a total a hair below a whole amount reaches its tier.
  double a = roundDec(2, std::fabs(value));
  std::string amount;
  if (!std::isfinite(a)) amount = shortestNumText(a);
  else if (a < 1000) amount = truncatedAmount(a, 2, false);
  else if (a < 100000) amount = addThousands(truncatedAmount(a, 0, false));
  else if (a < 1000000) amount = truncatedAmount(a / 1000, 0, false) + "K";
  else amount = truncatedAmount(a / 1000000, 1, false) + "M";
  return withAsset(moneySign(value), amount, asset);
}

std::string formatMoneyAxis(double value, std::string_view asset, bool showSign) {
  std::string sign = value < 0 ? "-" : (showSign && value > 0 ? "+" : "");
  double a = roundDec(2, std::fabs(value));  // settled to the cent, as in formatMoneyCalendar
  std::string amount;
  if (!std::isfinite(a)) amount = shortestNumText(a);
  else if (a < 100) amount = truncatedAmount(a, 2, false);
  else if (a < 1000) amount = truncatedAmount(a, 0, false);
  else if (a < 1000000) amount = truncatedAmount(a / 1000, 1, false) + "K";
  else amount = truncatedAmount(a / 1000000, 1, false) + "M";
  return withAsset(sign, amount, asset);
}

std::optional<std::string> currencyIcon(std::string_view asset) {
  if (asset == "USD" || asset == "USDC") return "$";
  if (asset == "EUR") return "\u20AC";
  if (asset == "GBP") return "\u00A3";
  if (asset == "USDT") return "\u20AE";
  if (asset == "BTC") return "\u20BF";
  if (asset == "ETH") return "\u039E";
  return std::nullopt;
}

}  // namespace vp
