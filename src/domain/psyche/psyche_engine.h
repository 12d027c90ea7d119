#pragma once
// The one entry of the behavioural analysis: closed trades in, an immutable profile out.
// The same input always gives the same profile; nothing is kept between calls.
#include <optional>
#include <string>
#include <vector>

#include "domain/psyche/archetype_scoring.h"
#include "domain/psyche/psyche_types.h"

namespace vp {

// How much of the data could be classified.
struct PsycheHonesty {
  int totalTrades = 0;    // signals
  int psychTagged = 0;    // signals with `psychFlag`
  int techTagged = 0;     // mechanical exits or `externalFlag`
  int classified = 0;     // either
  bool highConfidence = false;  // at least 100 signals

  // All counts 0: the placeholder of comparison blocks without trades.
  static PsycheHonesty zero() { return {}; }
  bool operator==(const PsycheHonesty&) const = default;
};

struct Recommendation {
  int rank = 0;  // 1-based
  std::string text;
  bool operator==(const Recommendation&) const = default;
};

struct PsycheProfile {
  std::optional<double> edgeScore;
  ScaleResult discipline;
  ScaleResult fearGreed;
  ScaleResult stability;
  std::optional<ScaleResult> composure;
  std::optional<ScaleResult> focus;
  std::vector<TiltFinding> tilt;
  std::vector<EnergyBar> energy;
  std::vector<Recommendation> recommendations;
  PsycheHonesty honesty;
  std::optional<HeadVsHands> headVsHands;
  bool insufficient = true;
  std::optional<ArchetypeResult> archetypes;
  std::vector<CognitiveTrap> traps;
  std::optional<EmotionalProfile> emotional;
  std::optional<ConfidenceCycle> cycle;
  bool operator==(const PsycheProfile&) const = default;
};

class PsycheEngine {
 public:
  static PsycheProfile analyze(const PsycheInput& input);
  // 100 at a score of 50, 0 at 0 or 100; none for none.
  static std::optional<double> fearGreedBalance(std::optional<double> fearGreedScore);
};

}  // namespace vp
