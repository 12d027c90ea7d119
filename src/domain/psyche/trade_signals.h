#pragma once
// Turns closed trades into the flat behavioural signals every psyche analysis reads.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/psyche/psyche_types.h"
#include "domain/utils/time_utils.h"

namespace vp {

// One signal per trade with an exit time, by exit time, ties by trade id.
std::vector<TradeSignal> buildSignals(const PsycheInput& input);
ExitReasonClass classifyExitReason(const std::optional<std::string>& text);

// Wall clock of an instant in the display zone (null: the machine's zone). Every hour
// and day the psyche engine groups by goes through here.
DateTimeFields psycheLocalTime(int64_t epochMs, const date::time_zone* displayZone);
// "2024-3-7": year, month and day of the instant in the display zone, unpadded.
std::string psycheDayKey(int64_t epochMs, const date::time_zone* displayZone);

namespace psyche_detail {

// (target capture %, stop use %) from the optional price columns.
std::pair<std::optional<double>, std::optional<double>> _priceRatios(const PsycheInput& input,
                                                                     const TradeStats& trade);
bool _marketConditionIsExternal(const std::optional<std::string>& text);
// Whole seconds between two instants, truncated toward zero, in minutes.
double minutesBetween(int64_t fromMs, int64_t toMs);

}  // namespace psyche_detail
}  // namespace vp
