#include "presentation/screens/prop_calc/prop_calc_texts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "domain/utils/number_formatters.h"

namespace vp {

namespace {

constexpr const char* kPropCalcTextsDash = "\u2014";

std::string money(const std::optional<std::string>& currency, double x, bool plus) {
  if (!std::isfinite(x)) return kPropCalcTextsDash;
  const std::string sign = x < 0 ? "-" : (plus && x > 0 ? "+" : "");
  const std::string amount = formatNumberSeparated(0, std::abs(x));
  if (currency) {
    if (auto symbol = currencyIcon(*currency)) return sign + *symbol + amount;
    if (!currency->empty()) return sign + amount + " " + *currency;
  }
  return sign + "$" + amount;
}

}  // namespace

std::string propMoney(const std::optional<std::string>& currency, double x) { return money(currency, x, false); }

std::string propSignedMoney(const std::optional<std::string>& currency, double x) {
  return money(currency, x, true);
}

std::string propSignedR(double x) {
  if (!std::isfinite(x)) return kPropCalcTextsDash;
  const std::string sign = x > 0 ? "+" : (x < 0 ? "-" : "");
  return sign + stripTrailingZeros(2, std::abs(x));
}

std::string propPercentSmart(double probability) {
  const double x = probability * 100;
  if (!(x >= 0.0001)) return "<0.0001%";
  char buf[64];
  std::snprintf(buf, sizeof buf, x >= 0.01 ? "%.2f%%" : "%.4f%%", x);
  return buf;
}

std::string propFieldText(double value, int decimals) {
  if (std::isfinite(value) && value == std::floor(value)) return stripTrailingZeros(0, value);
  return stripTrailingZeros(decimals, value);
}

std::optional<double> parsePropField(const std::string& text) {
  int digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return std::nullopt;
  }
  if (digits == 0 || points > 1) return std::nullopt;
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Only very long numbers get here: a leading run of non-zero digits is huge, else tiny.
    const auto firstNonZero = text.find_first_not_of("0.");
    const auto point = text.find('.');
    const bool huge = firstNonZero != std::string::npos && (point == std::string::npos || firstNonZero < point);
    return huge ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace vp
