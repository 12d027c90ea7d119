#pragma once
// NinjaTrader's per-contract, per-side commissions by product root and commission plan,
// used when a position history report carries no commissions of its own.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vp {

// The user's commission plan, in this order; skip applies no commission from a plan.
enum class NinjaTraderPlan { skip, free, monthly, lifetime };

// "NinjaTraderPlan.monthly"
std::string toString(NinjaTraderPlan plan);

// Per-side amounts of the plans free, monthly and lifetime.
struct NinjaTraderRate {
  double free = 0.0;
  double monthly = 0.0;
  double lifetime = 0.0;
  bool operator==(const NinjaTraderRate&) const = default;
};

// Product root -> rate (86 roots); built on first use, never changed.
const std::map<std::string, NinjaTraderRate, std::less<>>& kNinjaTraderRates();

// The per-side rate of the symbol under the plan; nullopt for `skip` and for a text that
// is not exactly a key of the table (a contract with its expiry such as ESZ4, lower
// case, surrounding blanks).
std::optional<double> rateFor(std::string_view symbol, NinjaTraderPlan plan);

}  // namespace vp
