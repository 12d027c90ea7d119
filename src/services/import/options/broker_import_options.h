#pragma once
// The per-broker import options the user sets once for every later import: a zone for
// statements that write wall-clock times with no zone, and a commission plan for the two
// position-history files that may lack commissions. Immutable records; preferences hold
// them as text.
#include <optional>
#include <string>
#include <string_view>

#include "services/import/ninjatrader_rates.h"
#include "services/import/tradovate_rates.h"

namespace vp {

// An argument of copyWith that may be left out or given as an explicit none:
// `{}` keeps the old value, `std::nullopt` clears it, a text sets it.
struct ZoneChange {
  ZoneChange() = default;
  ZoneChange(std::nullopt_t) : given(true) {}
  ZoneChange(std::optional<std::string> zone) : given(true), value(std::move(zone)) {}
  ZoneChange(std::string zone) : given(true), value(std::move(zone)) {}
  ZoneChange(const char* zone) : given(true), value(std::string(zone)) {}
  bool given = false;
  std::optional<std::string> value;
};

// Stored ids and labels of both plan enums (same four values in the same order).
struct TradovatePlanX {
  // Exactly "free", "monthly" or "lifetime"; anything else, none included, is skip.
  static TradovatePlan fromId(std::optional<std::string_view> id);
  static std::string_view id(TradovatePlan plan);
  static std::string_view label(TradovatePlan plan);
};
struct NinjaTraderPlanX {
  static NinjaTraderPlan fromId(std::optional<std::string_view> id);
  static std::string_view id(NinjaTraderPlan plan);
  static std::string_view label(NinjaTraderPlan plan);
};

template <class Plan>
struct PlanImportOptions {
  Plan plan = Plan::skip;
  std::optional<std::string> timezoneId;  // none: automatic

  PlanImportOptions copyWith(std::optional<Plan> newPlan = std::nullopt, ZoneChange newZone = {}) const {
    PlanImportOptions next = *this;
    if (newPlan) next.plan = *newPlan;
    if (newZone.given) next.timezoneId = newZone.value;
    return next;
  }
  bool operator==(const PlanImportOptions&) const = default;
};

// One zone only; the tag keeps the brokers' records apart as types.
template <class Tag>
struct ZoneImportOptions {
  std::optional<std::string> timezoneId;  // none: automatic

  ZoneImportOptions copyWith(ZoneChange newZone = {}) const {
    ZoneImportOptions next = *this;
    if (newZone.given) next.timezoneId = newZone.value;
    return next;
  }
  bool operator==(const ZoneImportOptions&) const = default;
};

using TradovateImportOptions = PlanImportOptions<TradovatePlan>;
using NinjaTraderImportOptions = PlanImportOptions<NinjaTraderPlan>;
using LightspeedImportOptions = ZoneImportOptions<struct LightspeedTag>;
using OandaImportOptions = ZoneImportOptions<struct OandaTag>;
using TradingViewImportOptions = ZoneImportOptions<struct TradingViewTag>;
using WebullImportOptions = ZoneImportOptions<struct WebullTag>;
using WallClockImportOptions = ZoneImportOptions<struct WallClockTag>;

}  // namespace vp
