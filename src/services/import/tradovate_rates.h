#pragma once
// Tradovate's per-contract, per-side commissions by product root and commission plan.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vp {

// The user's commission plan, in this order.
enum class TradovatePlan { skip, free, monthly, lifetime };

// Per-side amounts of the plans free, monthly and lifetime.
struct TradovateRate {
  double free = 0.0;
  double monthly = 0.0;
  double lifetime = 0.0;
  bool operator==(const TradovateRate&) const = default;
};

// Product root (upper case) -> rate; built on first use, never changed.
const std::map<std::string, TradovateRate, std::less<>>& kTradovateRates();

// The per-side rate of the root under the plan; nullopt for `skip` and for a text that
// is not exactly a key of the table (a full contract such as ESZ4, lower case).
std::optional<double> rateFor(std::string_view root, TradovatePlan plan);

}  // namespace vp

namespace vp {

// "TradovatePlan.lifetime"
std::string toString(TradovatePlan plan);

}  // namespace vp
