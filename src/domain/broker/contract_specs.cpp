#include "domain/broker/contract_specs.h"

#include <array>

#include "domain/utils/unicode.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

struct FuturesRoot {
  std::string_view root;
  double multiplier;  // dollars per point of price
  double tickSize;    // smallest price step, in the root's price unit
};

// Grains quote in cents per bushel (soybean oil in cents per pound): their multipliers
// are dollars per cent, so their ticks are in cents too (a quarter cent of corn is
// worth 12.50, a hundredth of a cent of soybean oil 6.00).
constexpr std::array<FuturesRoot, 39> kRoots{{
    {"ES", 50, 0.25},          {"MES", 5, 0.25},         {"NQ", 20, 0.25},
    {"MNQ", 2, 0.25},          {"RTY", 50, 0.1},         {"M2K", 5, 0.1},
    {"YM", 5, 1},              {"MYM", 0.5, 1},          {"6E", 125000, 0.00005},
    {"M6E", 12500, 0.0001},    {"6B", 62500, 0.0001},    {"M6B", 6250, 0.0001},
    {"6J", 12500000, 0.0000005}, {"6A", 100000, 0.0001}, {"M6A", 10000, 0.0001},
    {"6C", 100000, 0.0001},    {"M6C", 10000, 0.0001},   {"6S", 125000, 0.0001},
    {"6N", 100000, 0.0001},    {"GC", 100, 0.1},         {"MGC", 10, 0.1},
    {"SI", 5000, 0.005},       {"SIL", 1000, 0.005},     {"HG", 25000, 0.0005},
    {"MHG", 2500, 0.0005},     {"CL", 1000, 0.01},       {"MCL", 100, 0.01},
    {"NG", 10000, 0.001},      {"RB", 42000, 0.0001},    {"HO", 42000, 0.0001},
    {"ZC", 50, 0.25},          {"ZS", 50, 0.25},         {"ZW", 50, 0.25},
    {"ZL", 600, 0.01},         {"ZM", 100, 0.1},         {"ZN", 1000, 0.015625},
    {"ZB", 1000, 0.03125},     {"ZF", 1000, 0.0078125},  {"ZT", 2000, 0.0078125},
}};

const FuturesRoot* findRoot(std::string_view symbol) {
  std::string s = toUpperUtf8(trimUtf8(symbol));
  // The brokers that write futures as "/CLZ4" (and their roots as "/CL").
  if (s.size() > 1 && s.front() == '/') s.erase(0, 1);
  std::string root = stripFuturesExpiry(s);
  for (const auto& r : kRoots)
    if (r.root == root) return &r;
  return nullptr;
}

bool isUpperAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isMonthCode(char c) { return std::string_view("FGHJKMNQUVXZ").find(c) != std::string_view::npos; }

// One to six upper-case letters, six digits, C or P, one or more digits.
bool isOptionSymbol(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z') ++i;
  if (i < 1 || i > 6) return false;
  for (int k = 0; k < 6; ++k, ++i)
    if (i >= s.size() || !isDigit(s[i])) return false;
  if (i >= s.size() || (s[i] != 'C' && s[i] != 'P')) return false;
  ++i;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (!isDigit(s[i])) return false;
  return true;
}

}  // namespace

std::string stripFuturesExpiry(std::string_view symbol) {
  std::string s = trimUtf8(symbol);
  const size_t n = s.size();
  // The shortest root that leaves one month code and one or two year digits: the month
  // code sits third or second from the end.
  for (size_t r = n >= 3 ? n - 3 : 1; r + 2 <= n; ++r) {
    if (r < 1) continue;
    bool rootOk = true;
    for (size_t k = 0; k < r && rootOk; ++k) rootOk = isUpperAlnum(s[k]);
    if (!rootOk || !isMonthCode(s[r])) continue;
    bool digitsOk = true;
    for (size_t k = r + 1; k < n; ++k) digitsOk = digitsOk && isDigit(s[k]);
    if (digitsOk) return s.substr(0, r);
  }
  return s;
}

std::optional<double> symbolMultiplier(std::string_view symbol,
                                       std::optional<std::string_view> assetClass) {
  std::string s = toUpperUtf8(trimUtf8(symbol));
  if (s.empty()) return std::nullopt;
  if (assetClass && *assetClass == "Options") return 100.0;
  if (isOptionSymbol(s)) return 100.0;
  if (const FuturesRoot* r = findRoot(s)) return r->multiplier;
  return std::nullopt;
}

std::optional<double> futuresTickDollarValue(std::string_view symbol) {
  if (const FuturesRoot* r = findRoot(symbol)) return r->tickSize * r->multiplier;
  return std::nullopt;
}

bool isUsFuturesSymbol(std::string_view symbol) { return findRoot(symbol) != nullptr; }

}  // namespace vp
