#pragma once
// Turns closed trades into the flat behavioural signals every psyche analysis reads.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/psyche/psyche_types.h"
#include "domain/utils/time_utils.h"

namespace vp {

// One signal per trade with an exit time, by exit time, ties by trade id.
std::vector<TradeSignal> buildSignals(const PsycheInput& input);
// The input's by-id cells laid out by trade position (see PsycheInput::cells).
std::shared_ptr<const PsycheCells> psycheCellsByPosition(const PsycheInput& input);
ExitReasonClass classifyExitReason(const std::optional<std::string>& text);

// Wall clock of an instant in the display zone (null: the machine's zone). Every hour
// and day the psyche engine groups by goes through here.
DateTimeFields psycheLocalTime(int64_t epochMs, const date::time_zone* displayZone);
// "2024-3-7": year, month and day of the instant in the display zone, unpadded.
std::string psycheDayKey(int64_t epochMs, const date::time_zone* displayZone);

// psycheLocalTime and psycheDayKey over many instants in one zone. The zone's offset
// period is looked up again only when an instant leaves the last one, and the day key is
// rebuilt only when the day changes: both are the same as the free functions give.
class PsycheLocalClock {
 public:
  explicit PsycheLocalClock(const date::time_zone* displayZone);
  DateTimeFields at(int64_t epochMs);
  const std::string& dayKey(int64_t epochMs);
  // Local days since 1970-01-01: equal exactly when the day keys are.
  int64_t dayNumber(int64_t epochMs);

 private:
  int64_t _offsetMs(int64_t epochMs);
  const date::time_zone* _zone;
  int64_t _periodBeginS = 0, _periodEndS = 0, _periodOffsetMs = 0;  // [begin, end) in epoch seconds
  bool _hasPeriod = false;
  int64_t _keyDay = 0;  // local days since the epoch of _key
  std::string _key;
};

namespace psyche_detail {

// (target capture %, stop use %) from the optional price columns.
std::pair<std::optional<double>, std::optional<double>> _priceRatios(const PsycheInput& input,
                                                                     const TradeStats& trade);
bool _marketConditionIsExternal(const std::optional<std::string>& text);
// Whole seconds between two instants, truncated toward zero, in minutes.
double minutesBetween(int64_t fromMs, int64_t toMs);

}  // namespace psyche_detail
}  // namespace vp
