#pragma once
// The private steps of the archetype scoring, its narratives and the other reads.
// Internal to the psyche engine; tests include it to reach each step on its own.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/psyche/archetype_aggregates.h"
#include "domain/psyche/archetype_scoring.h"

namespace vp::psyche_detail {

// A component of label "", the weight, and value x 100 (none when the value is none).
ScaleComponent _c(std::optional<double> value, double weight);
// None for a missing fraction or fewer than 3 eligible signals, else fraction / full
// scale within 0..1.
std::optional<double> _ratio(std::optional<double> fraction, int eligible, double fullScale);

std::optional<double> _avenger(const Agg& agg);
std::optional<double> _coward(const Agg& agg);
std::optional<double> _stubborn(const Agg& agg);
std::optional<double> _gambler(const Agg& agg);
std::optional<double> _overconfident(const Agg& agg);
std::optional<double> _fomo(const Agg& agg);
std::optional<double> _nightHunter(const Agg& agg);
// `highestOther`: the highest score of the seven others, 0 when none has one.
std::optional<double> _systematic(const Agg& agg, std::optional<double> disciplineScore, double highestOther);
bool _hasIntent(ArchetypeId id, const Agg& agg);
// (title, text) of an ordered pair, the reversed pair when the pair itself is absent.
std::optional<std::pair<std::string, std::string>> _combo(ArchetypeId a, ArchetypeId b);

// Scores in scoring order (systematic last); none = not scored.
using ArchetypeScores = std::vector<std::pair<ArchetypeId, std::optional<double>>>;
// The scored archetypes with their confirmation and confidence, highest first.
std::vector<ArchetypeScore> _rank(const ArchetypeScores& scored, const Agg& agg);
// Primary, secondary, combination and texts from a ranking.
ArchetypeResult _assemble(const std::vector<ArchetypeScore>& ranked, const Agg& agg);

std::string _describe(const ArchetypeScore& score, const Agg& agg);
std::vector<std::string> _traits(ArchetypeId id, const Agg& agg);
// x x 100 rounded half away from zero, then "%".
std::string _pct(double x);

// ArchetypeScoring::archetypes and ::traps over an aggregate the caller built once for both.
ArchetypeResult _archetypesOf(const Agg& agg, std::optional<double> disciplineScore);
std::vector<CognitiveTrap> _trapsOf(const Agg& agg);

CognitiveTrap _trap(std::string id, std::string title, TrapSeverity severity, bool detected, std::string detail);
// Pearson correlation of each net R with the next; none below 10 values or for a zero
// denominator.
std::optional<double> _lag1Corr(const std::vector<TradeSignal>& signals);

using EmotionField = std::optional<std::string> TradeSignal::*;
std::vector<EmotionStat> _emotionPerf(const std::vector<TradeSignal>& signals, EmotionField field);
std::optional<std::string> _emotionInsight(const std::vector<EmotionStat>& stats);
// "+1.5R", "−3.2R" (U+2212).
std::string _fmtNetR(double x);
std::string _capFirst(const std::string& text);

}  // namespace vp::psyche_detail
