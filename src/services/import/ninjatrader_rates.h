#pragma once
// NinjaTrader's commission plans, passed to its position history importer as chosen.

namespace vp {

// The user's commission plan, in this order; skip applies no commission from a plan.
enum class NinjaTraderPlan { skip, free, monthly, lifetime };

}  // namespace vp
