/*
 * Translates commission plans between enum values, stored ids and display labels. The work sits in
 * three templates shared by both brokers' plan enums, and the public functions only pick the enum
 * type, so a change to an id or label reaches both brokers at once.
 */
#include "services/import/options/broker_import_options.h"

namespace vp {

namespace {

// Plan must have the enumerators free, monthly, lifetime and skip. The match is case-sensitive and
// untrimmed: "Monthly" gives skip.
template <class Plan>
Plan planFromId(std::optional<std::string_view> id) {
  if (!id) return Plan::skip;
  if (*id == "free") return Plan::free;
  if (*id == "monthly") return Plan::monthly;
  if (*id == "lifetime") return Plan::lifetime;
  return Plan::skip;
}

// Ids must stay in step with planFromId, or a stored plan would read back as skip.
template <class Plan>
std::string_view planId(Plan plan) {
  switch (plan) {
    case Plan::free: return "free";
    case Plan::monthly: return "monthly";
    case Plan::lifetime: return "lifetime";
    case Plan::skip: break;
  }
  return "skip";
}

template <class Plan>
std::string_view planLabel(Plan plan) {
  switch (plan) {
    case Plan::free: return "Free";
    case Plan::monthly: return "Monthly";
    case Plan::lifetime: return "Lifetime";
    case Plan::skip: break;
  }
  return "Don't apply";
}

}  // namespace

TradovatePlan TradovatePlanX::fromId(std::optional<std::string_view> id) { return planFromId<TradovatePlan>(id); }
std::string_view TradovatePlanX::id(TradovatePlan plan) { return planId(plan); }
std::string_view TradovatePlanX::label(TradovatePlan plan) { return planLabel(plan); }
NinjaTraderPlan NinjaTraderPlanX::fromId(std::optional<std::string_view> id) {
  return planFromId<NinjaTraderPlan>(id);
}
std::string_view NinjaTraderPlanX::id(NinjaTraderPlan plan) { return planId(plan); }
std::string_view NinjaTraderPlanX::label(NinjaTraderPlan plan) { return planLabel(plan); }

}  // namespace vp
