#pragma once
// The aggregate the archetype scorers, their narratives and the trap tests read: counts,
// fractions and means over one chronological signal list. Internal to the psyche
// engine; tests include it to reach each member.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "domain/psyche/psyche_types.h"

namespace vp {

// The tags of a mistake or emotion cell (a JSON list, or text split on ";", "," and
// "|"), lower-cased with blanks, "_", "-", quotes and brackets removed; never fails.
std::vector<std::string> _expandTags(const std::optional<std::string>& text);

namespace psyche_detail {

// `_expandTags` once per distinct cell text: a journal repeats the same few mistake and
// emotion cells across thousands of trades. The lists it hands out live as long as it.
class TagExpansionMemo {
 public:
  const std::vector<std::string>& of(const std::optional<std::string>& text);
  // Whether the expansion of any text seen so far passes `test`.
  template <class Test>
  bool any(Test test) const {
    for (const auto& [text, tags] : _byText)
      if (test(tags)) return true;
    return false;
  }

 private:
  std::unordered_map<std::string, std::vector<std::string>> _byText;
};

using SignalRefs = std::vector<const TradeSignal*>;
using Needles = std::vector<std::string_view>;

// Members are computed on first read and kept; only the pair scans run in the
// constructor, so that their eligibility counters are filled before anyone reads them.
class Agg {
 public:
  // `signals` is not owned and must outlive the aggregate (one scoring call).
  // Days are read in `displayZone` (null: the machine's zone).
  explicit Agg(const std::vector<TradeSignal>& signals, const date::time_zone* displayZone = nullptr);
  Agg(std::vector<TradeSignal>&&, const date::time_zone* = nullptr) = delete;  // would dangle
  Agg(const Agg&) = delete;
  Agg& operator=(const Agg&) = delete;

  const std::vector<TradeSignal>& signals;

  // Basic sets and means.
  int n() const { return static_cast<int>(signals.size()); }
  const SignalRefs& _wins() const;
  const SignalRefs& _losses() const;
  const std::vector<double>& _winRs() const;
  const std::vector<double>& _lossRs() const;
  const std::vector<double>& _risks() const;
  std::optional<double> cvSize() const;
  const std::vector<double>& _gaps() const;
  std::optional<double> cvTimeBetween() const;
  int winners() const { return static_cast<int>(_wins().size()); }
  int losers() const { return static_cast<int>(_losses().size()); }
  int decided() const { return winners() + losers(); }
  std::optional<double> wr() const;
  std::optional<double> avgWinnerR() const { return _meanOrNull(_winRs()); }
  std::optional<double> avgLoserR() const { return _meanOrNull(_lossRs()); }

  // Behaviour after a stop-out.
  int fastReentryElig = 0;
  int sizeUpAfterLossElig = 0;
  std::optional<double> fastReentryAfterLossFrac() const { return _fastReentryAfterLossFrac; }
  std::optional<double> sizeUpAfterLossFrac() const { return _sizeUpAfterLossFrac; }
  std::optional<double> revengeTagFrac() const;
  std::optional<double> pnlDegradesAfterLoss() const;

  // Exits, targets and reward.
  int winnersWithTarget() const;
  std::optional<double> cutWinnersFrac() const;
  std::optional<double> fomoPriceFrac() const;
  std::optional<double> _plannedRrMean() const;
  std::optional<double> highWrLowRr() const;
  std::optional<double> avgWinnerLtLoser() const;
  std::optional<double> reliefTagFrac() const;

  // Stops and holding.
  int losersWithStop() const;
  std::optional<double> heldBeyondStopFrac() const;
  int stopComparable() const;
  std::optional<double> stopMovedFrac() const;
  std::optional<double> _holdWin() const;
  std::optional<double> _holdLoss() const;
  std::optional<double> holdRatio() const;
  std::optional<double> holdLosersLongerMet() const;
  bool maxLossOver3R() const;

  // Activity and setups; both lists keep first-seen order.
  const std::vector<std::pair<std::string, int>>& _perDay() const;
  std::optional<double> _meanDaily() const;
  std::optional<double> highDailyCountMet() const;
  const std::vector<std::pair<std::string, SignalRefs>>& _bySetup() const;
  int distinctSetups() const { return static_cast<int>(_bySetup().size()); }
  std::optional<double> manySetupsMet() const;
  std::optional<double> noEdgePerSetup() const;

  // Win streaks.
  int sizeUpAfterWinStreakElig = 0;
  std::optional<double> sizeUpAfterWinStreakFrac() const { return _sizeUpAfterWinStreakFrac; }
  std::optional<int> bigLossAfterStreak() const { return _bigLossAfterStreak; }
  std::optional<double> disciplineDropInStreak() const;

  // Late entries.
  int fomoTagElig() const { return n(); }
  double fomoTagFrac() const;

  // Sessions and time of day.
  int _sessioned() const;
  std::optional<double> outsideSessionFrac() const;
  std::optional<double> sessionWrGap() const;
  std::optional<double> intradayDecayMet() const;

  // Direction.
  int _long() const;
  int _dir() const;

  // Tests over tags, emotions and sessions.
  static bool _isOutside(const TradeSignal& s);
  static bool _tagHit(const TradeSignal& s, const Needles& needles);
  static bool _emotionHit(const std::optional<std::string>& text, const Needles& needles);
  // The expanded tags of a signal of this list, expanded once per aggregate.
  const std::vector<std::string>& mistakeTagsOf(const TradeSignal& s) const;
  const std::vector<std::string>& emotionBeforeTagsOf(const TradeSignal& s) const;
  const std::vector<std::string>& emotionAfterTagsOf(const TradeSignal& s) const;
  bool tagAny(const Needles& needles) const;
  bool emotionBeforeAny(const Needles& needles) const;
  bool emotionAfterAny(const Needles& needles) const;

  static double _mean(const std::vector<double>& values);
  static std::optional<double> _meanOrNull(const std::vector<double>& values);
  static std::optional<double> _meanOrNull(const std::vector<std::optional<double>>& values);

 private:
  std::optional<double> _sessionWrGap() const;
  std::optional<double> _intradayDecay() const;

  const date::time_zone* _zone;
  std::optional<double> _fastReentryAfterLossFrac;
  std::optional<double> _sizeUpAfterLossFrac;
  std::optional<double> _sizeUpAfterWinStreakFrac;
  std::optional<int> _bigLossAfterStreak;

  mutable std::optional<SignalRefs> _winsCache, _lossesCache;
  mutable std::optional<std::vector<double>> _winRsCache, _lossRsCache, _risksCache, _gapsCache;
  mutable std::optional<std::optional<double>> _cvSizeCache, _cvTimeBetweenCache, _revengeCache, _degradeCache,
      _cutWinnersCache, _fomoPriceCache, _plannedRrCache, _highWrLowRrCache, _winnerLtLoserCache, _reliefCache,
      _heldBeyondCache, _stopMovedCache, _holdWinCache, _holdLossCache, _meanDailyCache, _noEdgeCache,
      _disciplineDropCache, _outsideCache, _sessionGapCache, _decayCache;
  mutable std::optional<int> _winnersWithTargetCache, _losersWithStopCache, _stopComparableCache, _sessionedCache,
      _longCache, _dirCache;
  mutable std::optional<double> _fomoTagCache;
  using TagLists = std::vector<const std::vector<std::string>*>;  // by signal, into _tagMemo
  const std::vector<std::string>& _tagsOf(const TradeSignal& s, std::optional<TagLists>& cache,
                                          std::optional<std::string> TradeSignal::*field, TagExpansionMemo& memo) const;
  bool _anyTags(std::optional<TagLists>& cache, std::optional<std::string> TradeSignal::*field, TagExpansionMemo& memo,
                const Needles& needles) const;
  mutable std::optional<TagLists> _mistakeTagsCache, _beforeTagsCache, _afterTagsCache;
  mutable TagExpansionMemo _mistakeMemo, _beforeMemo, _afterMemo;  // one per field, so `any` reads one column
  // Per signal: bit 0 a non-blank session, bit 1 outside the main sessions.
  const std::vector<unsigned char>& _sessionKinds() const;
  mutable std::optional<std::vector<unsigned char>> _sessionKindsCache;
  mutable std::optional<std::vector<std::pair<std::string, int>>> _perDayCache;
  mutable std::optional<std::vector<std::pair<std::string, SignalRefs>>> _bySetupCache;
};

}  // namespace psyche_detail
}  // namespace vp
