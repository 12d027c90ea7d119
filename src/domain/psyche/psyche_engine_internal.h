#pragma once
// The engine's private steps over the time of day and the trader's state: energy bars,
// the four tilt findings, and the composure and focus scales built from them. Internal
// to the psyche engine; tests include it to reach each step on its own.
#include <optional>
#include <string>
#include <vector>

#include "domain/psyche/psyche_types.h"

namespace vp::psyche_detail {

struct FatigueRun {
  int count = 0;              // trades of the trailing losing hours
  std::optional<int> hour;    // earliest hour of that run
  bool detected = false;
  bool operator==(const FatigueRun&) const = default;
};

// Mean net R per hour of entry, ascending by hour; hours without trades are left out.
std::vector<EnergyBar> _energy(const std::vector<TradeSignal>& signals);
FatigueRun _detectFatigue(const std::vector<EnergyBar>& bars);
// "09:00" on the 24-hour clock, else "9:00 AM".
std::string _hh(int hour, bool use24HourClock);
// Always four findings: fatigue, serial, loss trigger, missed move.
std::vector<TiltFinding> _tilt(const std::vector<TradeSignal>& signals, const std::vector<EnergyBar>& bars,
                               bool use24HourClock);
ScaleResult _composure(const std::vector<TiltFinding>& findings);
ScaleResult _focus(const std::vector<EnergyBar>& bars);

// The three core scales, the edge score and the recommendations. Days are read in
// `displayZone` (null: the machine's zone).
ScaleResult _discipline(const std::vector<TradeSignal>& signals);
ScaleResult _fearGreed(const std::vector<TradeSignal>& signals);
ScaleComponent sizingComp(std::string label, const std::vector<double>& sizeChanges);
ScaleResult _stability(const std::vector<TradeSignal>& signals, const date::time_zone* displayZone = nullptr);
std::optional<double> _edgeScore(const std::vector<TradeSignal>& signals, const ScaleResult& discipline,
                                 const ScaleResult& composure, const ScaleResult& stability,
                                 std::optional<double> fearGreedBalance, const ScaleResult& focus);
// At most four texts, in candidate order.
std::vector<std::string> _recommendations(const ScaleResult& fearGreed, const ScaleResult& stability,
                                          const std::vector<TiltFinding>& tilt, const ScaleResult& discipline);
ScaleResult _emptyScale(std::string key);

}  // namespace vp::psyche_detail
