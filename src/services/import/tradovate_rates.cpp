/*
 * Answers what one contract costs per side for a product root and a commission plan, from a fixed
 * table built into the program. The rates are written as groups of roots that share the same three
 * amounts; the first look-up spreads them into a map with one entry per root, which later look-ups
 * share. A missing rate is an empty optional, never a zero amount.
 */
#include "services/import/tradovate_rates.h"

#include <initializer_list>

namespace vp {

namespace {

// The order of the amounts matters: free, monthly, lifetime, as in the struct. Swapped values
// would still compile.
TradovateRate _r(double free, double monthly, double lifetime) { return TradovateRate{free, monthly, lifetime}; }

// Used only while the table is being built. An initializer_list does not own its elements, so a
// group must not be kept beyond the array it is written in; the map holds its own copies of the
// roots.
struct TradovateRatesRateGroup {
  TradovateRate rate;
  std::initializer_list<const char*> roots;
};

}  // namespace

const std::map<std::string, TradovateRate, std::less<>>& kTradovateRates() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const std::map<std::string, TradovateRate, std::less<>> table = [] {
    const TradovateRatesRateGroup groups[] = {
        {_r(0.43, 0.38, 0.28), {"B5", "TEC"}},
        {_r(0.46, 0.41, 0.31), {"LB5", "LTEC", "OIL"}},
        {_r(0.51, 0.46, 0.36), {"BIT", "ET"}},
        {_r(2.88, 2.58, 2.18), {"YM", "ES", "NQ", "RTY"}},
        {_r(0.95, 0.85, 0.65), {"MYM", "MES", "MNQ", "M2K"}},
        {_r(2.83, 2.53, 2.13), {"EMD"}},
        {_r(3.35, 3.05, 2.65), {"NIY"}},
        {_r(3.65, 3.35, 2.95), {"NKD"}},
        {_r(9.00, 8.70, 8.30), {"BTC"}},
        {_r(7.00, 6.70, 6.30), {"ETH"}},
        {_r(1.75, 1.65, 1.45), {"MBT"}},
        {_r(0.70, 0.60, 0.40), {"MET"}},
        {_r(3.05, 2.75, 2.35), {"FDAX"}},
        {_r(1.81, 1.51, 1.11), {"FDXM"}},
        {_r(2.09, 1.79, 1.39), {"FESX"}},
        {_r(2.04, 1.74, 1.34), {"FVS"}},
        {_r(1.73, 1.43, 1.03), {"FXXP"}},
        {_r(0.78, 0.68, 0.48), {"FDXS"}},
        {_r(0.74, 0.64, 0.44), {"FSXE"}},
        {_r(2.66, 2.36, 1.96), {"MME", "MFS"}},
        {_r(0.37, 0.37, 0.37), {"SPK"}},
        {_r(2.15, 1.85, 1.45), {"ZF", "ZT"}},
        {_r(2.45, 2.15, 1.75), {"UB"}},
        {_r(2.30, 2.00, 1.60), {"ZN", "TN"}},
        {_r(2.37, 2.07, 1.67), {"ZB", "TWE"}},
        {_r(2.75, 2.45, 2.05), {"GE"}},
        {_r(2.46, 2.16, 1.76), {"ZQ"}},
        {_r(0.90, 0.80, 0.60), {"10Y", "2YY", "30Y", "5YY"}},
        {_r(1.79, 1.49, 1.09), {"FGBX", "FGBS", "FGBM", "FGBL"}},
        {_r(3.10, 2.80, 2.40),
         {"GC", "HG", "SI", "PL", "PA", "NG", "6M", "6A", "6B", "6J", "6C", "6S", "6E", "6N", "6L"}},
        {_r(1.20, 1.10, 0.90), {"MGC", "MHG"}},
        {_r(1.60, 1.50, 1.30), {"SIL"}},
        {_r(2.50, 2.20, 1.80), {"QC", "QI", "QO"}},
        {_r(2.00, 1.70, 1.30), {"YG", "YI", "QG"}},
        {_r(2.70, 2.40, 2.00), {"QH", "QM"}},
        {_r(3.00, 2.70, 2.30), {"BZ", "HO", "RB", "CL"}},
        {_r(1.10, 1.00, 0.80), {"MCL"}},
        {_r(3.60, 3.30, 2.90),
         {"ZR", "ZO", "ZS", "ZL", "ZC", "ZW", "ZM", "GF", "HE", "LE", "SB", "KC", "CC", "CT", "OJ", "LBS"}},
        {_r(2.53, 2.23, 1.83), {"XW", "XC", "XK"}},
        {_r(2.35, 2.05, 1.65), {"J7", "E7"}},
        {_r(0.84, 0.74, 0.54), {"M6A", "M6E", "MSF", "MCD", "M6B", "MJY"}},
        {_r(2.85, 2.55, 2.15), {"DX"}},
    };
    std::map<std::string, TradovateRate, std::less<>> out;
    // emplace keeps an existing entry, so a root listed in two groups would keep the rate of the
    // first one.
    for (const TradovateRatesRateGroup& g : groups)
      for (const char* root : g.roots) out.emplace(root, g.rate);
    return out;
  }();
  return table;
}

std::optional<double> rateFor(std::string_view root, TradovatePlan plan) {
  if (plan == TradovatePlan::skip) return std::nullopt;
  const auto& table = kTradovateRates();
  // The map's std::less<> comparator lets a string_view be looked up without building a
  // std::string.
  auto it = table.find(root);
  if (it == table.end()) return std::nullopt;
  // For "ES" this gives 2.88 on free, 2.58 on monthly and 2.18 on lifetime.
  switch (plan) {
    case TradovatePlan::free: return it->second.free;
    case TradovatePlan::monthly: return it->second.monthly;
    case TradovatePlan::lifetime: return it->second.lifetime;
    // Already answered at the top; the case is listed so that the switch names every plan.
    case TradovatePlan::skip: break;
  }
  return std::nullopt;
}

}  // namespace vp

namespace vp {

std::string toString(TradovatePlan plan) {
  switch (plan) {
    case TradovatePlan::free: return "TradovatePlan.free";
    case TradovatePlan::monthly: return "TradovatePlan.monthly";
    case TradovatePlan::lifetime: return "TradovatePlan.lifetime";
    case TradovatePlan::skip: break;
  }
  // Serves skip, and would also serve a value outside the enumerators.
  return "TradovatePlan.skip";
}

}  // namespace vp
