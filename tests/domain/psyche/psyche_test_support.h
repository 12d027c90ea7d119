#pragma once
// Small builders shared by the psyche tests: closed trades at minute offsets from one
// fixed instant, and input wrappers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/psyche/psyche_types.h"

namespace vp::psyche_test {

// 2024-03-07 00:00 UTC.
constexpr int64_t kBase = 1709769600000;
constexpr int64_t kMinute = 60'000;

inline TradeStats closed(std::string id, int64_t entryMinute, int64_t exitMinute, std::optional<std::string> result,
                         std::optional<double> netR = std::nullopt) {
  TradeStats t;
  t.tradeId = std::move(id);
  t.entryTime = kBase + entryMinute * kMinute;
  t.exitTime = kBase + exitMinute * kMinute;
  t.tradeResult = std::move(result);
  t.rValueNet = netR;
  return t;
}

inline PsycheInput inputOf(std::vector<TradeStats> trades) {
  PsycheInput in;
  in.trades = std::make_shared<const std::vector<TradeStats>>(std::move(trades));
  in.displayZone = nullptr;
  return in;
}

}  // namespace vp::psyche_test
