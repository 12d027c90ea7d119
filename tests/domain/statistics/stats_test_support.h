/*
 * Supplies the trade builder, the date-to-epoch helpers and the zone guard that the statistics
 * tests share. utcMs does not depend on the machine zone, while localMs uses the zone in force at
 * the moment of the call, so a test that needs fixed local times has to create its LocalZoneGuard
 * first.
 */
#pragma once
// Builders shared by the statistics tests.
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/trade_stats.h"
#include "domain/utils/time_utils.h"

namespace vp::test {

inline TradeStats trade(std::string id, std::optional<double> r = std::nullopt,
                        std::optional<std::string> result = std::nullopt) {
  TradeStats t;
  t.tradeId = std::move(id);
  t.rValueNet = r;
  t.tradeResult = std::move(result);
  return t;
}

inline int64_t utcMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  DateTimeFields f;
  f.year = y;
  f.month = mo;
  f.day = d;
  f.hour = h;
  f.minute = mi;
  f.second = s;
  return epochMsFromUtcFields(f);
}

inline int64_t localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  DateTimeFields f;
  f.year = y;
  f.month = mo;
  f.day = d;
  f.hour = h;
  f.minute = mi;
  f.second = s;
  f.millisecond = ms;
  return epochMsFromFields(f, localZone());
}

// Pins the machine zone for the lifetime of the guard.
class LocalZoneGuard {
 public:
  explicit LocalZoneGuard(const char* name) { setLocalZoneForTesting(findZone(name).zone); }
  // Resets to null rather than to the zone that was set before, so guards must not be nested.
  ~LocalZoneGuard() { setLocalZoneForTesting(nullptr); }
  LocalZoneGuard(const LocalZoneGuard&) = delete;
  LocalZoneGuard& operator=(const LocalZoneGuard&) = delete;
};

}  // namespace vp::test
