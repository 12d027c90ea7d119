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

}  // namespace vp::psyche_detail
