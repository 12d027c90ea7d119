/*
 * Keeps a fixed commission table and answers lookups by product root and plan. The rates are
 * written as groups of roots that share one price, then flattened into an ordered map the first
 * time the table is asked for. rateFor reads that same map, so a lookup for "ES" under monthly
 * gives 2.58, while an unknown root gives no value rather than zero.
 */
#include "services/import/ninjatrader_rates.h"

#include <initializer_list>

namespace vp {

namespace {

// An initializer_list does not own its elements, so a group is only good inside the block that
// declares it. The map built from the groups copies the roots into its own strings.
struct RateGroup {
  NinjaTraderRate rate;
  std::initializer_list<const char*> roots;
};

}  // namespace

// The switch has no default, so a compiler can warn when a plan is added. A value outside the enum
// falls through to the skip text.
std::string toString(NinjaTraderPlan plan) {
  switch (plan) {
    case NinjaTraderPlan::free: return "NinjaTraderPlan.free";
    case NinjaTraderPlan::monthly: return "NinjaTraderPlan.monthly";
    case NinjaTraderPlan::lifetime: return "NinjaTraderPlan.lifetime";
    case NinjaTraderPlan::skip: break;
  }
  return "NinjaTraderPlan.skip";
}

const std::map<std::string, NinjaTraderRate, std::less<>>& kNinjaTraderRates() {
  // A function-local static is built once, even with concurrent first calls, and the returned
  // reference stays valid until program exit.
  static const std::map<std::string, NinjaTraderRate, std::less<>> table = [] {
    // Numbers are positional: free, monthly, lifetime. Reordering the fields of NinjaTraderRate
    // would silently reassign them.
    const RateGroup groups[] = {
        {{2.83, 2.53, 2.13}, {"EMD"}},
        {{2.88, 2.58, 2.18}, {"ES", "NQ", "RTY", "YM"}},
        {{0.95, 0.85, 0.65}, {"MES", "MNQ", "M2K", "MYM"}},
        {{8.00, 7.70, 7.30}, {"BTC"}},
        {{1.60, 1.50, 1.30}, {"MBT"}},
        {{0.80, 0.70, 0.50}, {"MET"}},
        {{0.51, 0.46, 0.36}, {"BIT", "NET"}},
        {{0.41, 0.36, 0.26},
         {"EC6E", "ECBTC", "ECCL", "ECES", "ECGC", "ECHG", "ECNG", "ECNQ", "ECRTY", "ECSI", "ECYM"}},
        {{2.30, 2.00, 1.60}, {"ZN"}},
        {{0.90, 0.80, 0.60}, {"10YR", "30YR", "5YR", "2YR"}},
        {{2.37, 2.07, 1.67}, {"ZB"}},
        {{2.15, 1.85, 1.45}, {"ZF", "ZT"}},
        {{3.60, 3.30, 2.90}, {"GF", "HE", "LE", "ZC", "ZL", "ZM", "ZO", "ZR", "ZS", "ZW", "CC", "CT", "KC", "SB"}},
        {{2.53, 2.23, 1.83}, {"XC"}},
        {{3.10, 2.80, 2.40}, {"6A", "6B", "6C", "6E", "6J", "6M", "6N", "6S", "GC", "HG", "SI", "NG"}},
        {{0.84, 0.74, 0.54}, {"M6A", "M6B", "MICD", "M6E"}},
        {{2.35, 2.05, 1.65}, {"E7", "J7"}},
        {{2.50, 2.20, 1.80}, {"QO", "QI"}},
        {{1.20, 1.10, 0.90}, {"MGC", "MHG"}},
        {{3.00, 2.70, 2.30}, {"CL", "HO", "RB"}},
        {{2.70, 2.40, 2.00}, {"QM"}},
        {{1.10, 1.00, 0.80}, {"MCL"}},
        {{2.00, 1.70, 1.30}, {"QG"}},
        {{2.97, 2.67, 2.27}, {"FDAX"}},
        {{1.86, 1.56, 1.16}, {"FDXM"}},
        {{0.75, 0.65, 0.45}, {"FDXS"}},
        {{2.06, 1.76, 1.36}, {"FESX"}},
        {{0.71, 0.61, 0.41}, {"FSXE"}},
        {{1.85, 1.55, 1.15}, {"FGBL", "FGBM", "FGBS"}},
        {{2.85, 2.55, 2.15}, {"DX"}},
        {{0.41, 0.41, 0.41}, {"SPK"}},
    };
    std::map<std::string, NinjaTraderRate, std::less<>> out;
    // emplace never overwrites, so a root listed in two groups would keep the rate of the earlier
    // one.
    for (const RateGroup& g : groups)
      for (const char* root : g.roots) out.emplace(root, g.rate);
    return out;
  }();
  return table;
}

std::optional<double> rateFor(std::string_view symbol, NinjaTraderPlan plan) {
  if (plan == NinjaTraderPlan::skip) return std::nullopt;
  const auto& table = kNinjaTraderRates();
  // std::less<> lets find compare a string_view directly, without building a std::string.
  auto it = table.find(symbol);
  if (it == table.end()) return std::nullopt;
  switch (plan) {
    case NinjaTraderPlan::free: return it->second.free;
    case NinjaTraderPlan::monthly: return it->second.monthly;
    case NinjaTraderPlan::lifetime: return it->second.lifetime;
    case NinjaTraderPlan::skip: break;
  }
  return std::nullopt;
}

}  // namespace vp
