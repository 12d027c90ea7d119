#pragma once
// Reads of a trader's behaviour over one chronological signal list: the eight
// archetypes with their narratives, the cognitive traps, the emotional profile and the
// confidence cycle. Pure static functions; nothing is kept between calls.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/psyche/psyche_types.h"

namespace vp {

enum class ArchetypeId { avenger, coward, stubborn, gambler, overconfident, systematic, fomo, nightHunter };
// "The Avenger", ...
std::string_view archetypeName(ArchetypeId id);
// The hero's subtitle: "Trades the state, not the market", ...
std::string_view archetypeTagline(ArchetypeId id);
// "ArchetypeId.avenger", ...
std::string_view archetypeIdText(ArchetypeId id);

struct ArchetypeScore {
  ArchetypeId id = ArchetypeId::avenger;
  double score = 0;  // 0-100, not rounded
  bool confirmed = false;
  PsyConfidence confidence = PsyConfidence::insufficient;
  bool operator==(const ArchetypeScore&) const = default;
};

struct ArchetypeResult {
  std::optional<ArchetypeScore> primary;  // none only in the empty result
  std::optional<ArchetypeScore> secondary;
  std::optional<std::string> comboTitle;
  std::optional<std::string> comboBody;
  std::string description;
  std::optional<std::string> secondaryDescription;
  std::vector<std::string> traits;

  static ArchetypeResult empty() { return {}; }
  bool operator==(const ArchetypeResult&) const = default;
};

// Ranking order of the traps, most severe first; `insufficient` is "not detected".
enum class TrapSeverity { critical, high, medium, insufficient };
// "Critical", "High", "Moderate", "Insufficient".
std::string_view trapSeverityLabel(TrapSeverity severity);

struct CognitiveTrap {
  std::string id;
  std::string title;
  TrapSeverity severity = TrapSeverity::insufficient;
  std::string detail;
  bool detected = false;
  bool operator==(const CognitiveTrap&) const = default;
};

struct EmotionStat {
  std::string emotion;  // normalised tag
  double share = 0;     // % of the field's tag occurrences
  int count = 0;
  std::optional<double> winPct{};
  std::optional<double> avgR{};
  std::optional<double> netR{};
  bool operator==(const EmotionStat&) const = default;
};

struct EmotionalProfile {
  std::vector<EmotionStat> before;  // at most 6
  std::vector<EmotionStat> after;   // at most 6
  std::optional<std::string> euphoriaNote;
  std::optional<std::string> insight;
  bool abstained() const { return before.empty() && after.empty(); }
  bool operator==(const EmotionalProfile&) const = default;
};

enum class ConfidenceCyclePhase { streakWarm, overheated, recovering, steady, unknown };

struct ConfidenceCycle {
  ConfidenceCyclePhase phase = ConfidenceCyclePhase::unknown;
  std::string text;
  bool operator==(const ConfidenceCycle&) const = default;
};

class ArchetypeScoring {
 public:
  // Days and hours are read in `displayZone` (null: the machine's zone).
  static ArchetypeResult archetypes(const std::vector<TradeSignal>& signalList, std::optional<double> disciplineScore,
                                    const date::time_zone* displayZone = nullptr);
  // 0 to 3 detected traps, most severe first.
  static std::vector<CognitiveTrap> traps(const std::vector<TradeSignal>& signalList,
                                          const date::time_zone* displayZone = nullptr);
  static EmotionalProfile emotional(const std::vector<TradeSignal>& signalList);
  static ConfidenceCycle cycle(const std::vector<TradeSignal>& signalList);
};

}  // namespace vp
