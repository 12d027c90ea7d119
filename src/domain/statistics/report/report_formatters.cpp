#include "domain/statistics/report/report_formatters.h"

#include <cmath>

#include "domain/utils/number_formatters.h"

namespace vp {

namespace {
const char* kDash = "\xE2\x80\x94";
}

std::string fmtMoney(const std::optional<std::string>& currency, double value) {
  if (value == 0) return kDash;
  return formatMoneyFull(currency.value_or(std::string()), value);
}

std::string fmtNum(double value) {
  if (value == 0) return kDash;
  if (std::isinf(value)) return value > 0 ? "\xE2\x88\x9E" : "-\xE2\x88\x9E";
  return stripTrailingZeros(2, value);
}

std::string fmtPct(double value) {
  if (value == 0) return kDash;
  return stripTrailingZeros(1, value) + "%";
}

std::string fmtRAbs(double value) {
  if (value == 0) return kDash;
  return stripTrailingZeros(2, value) + "R";
}

std::string fmtR(double value) {
  if (value == 0) return kDash;
  return (value > 0 ? "+" : "") + stripTrailingZeros(2, value) + "R";
}

std::string fmtCount(long long n) { return n == 0 ? kDash : std::to_string(n); }

}  // namespace vp
